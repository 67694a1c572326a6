// Starting the programs a user configures (a map compiler, the game) and
// watching them, without a shell: the program's path and its words go to
// the kernel as they are. Only this file starts processes.
#pragma once
#include <cstddef>

// One running program in a process group of its own, so that ending it
// ends everything it started too. Its standard output and error both go
// into one pipe read without blocking; its standard input is /dev/null.
struct ChildProcess {
    int pid;      // 0 when none was started
    int outFd;    // the pipe's read end, -1 once closed
    int endFd;    // readable once the program has ended; -1 when none
    bool ended;   // reaped; `status` holds what waitpid gave
    int status;
};

enum class StartStatus { Started, NotFound, CannotStart };

// Starts `path` (a path, not looked up on PATH) with `argv` (null ended,
// argv[0] the program as the user named it) in `folder`. `error` gets
// errno of a failed start.
StartStatus startProcess(ChildProcess& child, const char* path, char* const argv[], const char* folder, int& error);

// Waits at most `waitMs` for output or the program's end, then reads
// what is there into `buffer`. Returns the bytes read, 0 when nothing
// came, -1 once the pipe is closed and empty.
int readProcessOutput(ChildProcess& child, char* buffer, size_t size, int waitMs);

// True once the program has ended; then it is reaped and `status` holds
// its wait status. Whatever it started and left running in its group is
// ended with it, so a build never leaves a process behind.
bool processEnded(ChildProcess& child);

// Ends the program and its whole group: a request to end, a short grace,
// then a kill; reaps it. Returns at once for a program already ended.
void endProcessGroup(ChildProcess& child);

// Closes the pipe and the end's descriptor; the record is then free for
// another start.
void closeProcess(ChildProcess& child);

// Starts `path` detached in `folder`: in a session of its own, with
// /dev/null for its input and output, never waited for; it goes on after
// this program ends. Returns whether the program could be started (its
// exec succeeded), with errno of a failure in `error`.
StartStatus startDetached(const char* path, char* const argv[], const char* folder, int& error);

// A clock for elapsed times and time limits, in milliseconds.
long long monotonicMs();
