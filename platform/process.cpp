#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace {

// How long an ended program's group has to leave after the request to
// end before it is killed.
constexpr int END_GRACE_MS = 300;
constexpr int END_CHECK_MS = 1;

StartStatus startFailure(int error) { return error == ENOENT || error == ENOTDIR ? StartStatus::NotFound : StartStatus::CannotStart; }

// True when the program has ended, without reaping it: until it is
// reaped its process id, and so its group's, cannot be taken by another.
bool exitedUnreaped(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

void reap(ChildProcess& child) {
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.status = status;
    child.ended = true;
}

void sleepMs(int ms) {
    timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace

long long monotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

StartStatus startProcess(ChildProcess& child, const char* path, char* const argv[], const char* folder, int& error) {
    child = {0, -1, -1, false, 0};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = errno;
        return StartStatus::CannotStart;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder);
    // Nothing else of this program's open files reaches the step.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A group of its own, and the signals a terminal would send left at
    // their defaults whatever this program set for itself.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int result = posix_spawn(&pid, path, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    if (result != 0) {
        close(fds[0]);
        error = result;
        return startFailure(result);
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    child.pid = pid;
    child.outFd = fds[0];
    // Something to wait on once the program has closed its output but not
    // yet ended; without it a round waits its whole time instead.
    child.endFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return StartStatus::Started;
}

int readProcessOutput(ChildProcess& child, char* buffer, size_t size, int waitMs) {
    // A descriptor of -1 is one poll passes over.
    pollfd p[2] = {{child.outFd, POLLIN, 0}, {child.ended ? -1 : child.endFd, POLLIN, 0}};
    int ready = poll(p, 2, waitMs);
    if (child.outFd < 0) return -1;
    if (ready <= 0 || p[0].revents == 0) return 0;
    ssize_t n = read(child.outFd, buffer, size);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    close(child.outFd);
    child.outFd = -1;
    return -1;
}

bool processEnded(ChildProcess& child) {
    if (child.pid <= 0 || child.ended) return true;
    if (!exitedUnreaped(child.pid)) return false;
    kill(-child.pid, SIGKILL);
    reap(child);
    return true;
}

void endProcessGroup(ChildProcess& child) {
    if (child.pid <= 0 || child.ended) return;
    kill(-child.pid, SIGTERM);
    for (int waited = 0; waited < END_GRACE_MS && !exitedUnreaped(child.pid); waited += END_CHECK_MS)
        sleepMs(END_CHECK_MS);
    kill(-child.pid, SIGKILL);
    reap(child);
}

void closeProcess(ChildProcess& child) {
    if (child.outFd >= 0) close(child.outFd);
    if (child.endFd >= 0) close(child.endFd);
    child.outFd = -1;
    child.endFd = -1;
}

StartStatus startDetached(const char* path, char* const argv[], const char* folder, int& error) {
    // The middle process starts the program in a new session and leaves at
    // once, so the program is nobody's child here and needs no waiting
    // for. The exec's failure comes back through a pipe that a successful
    // exec closes.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = errno;
        return StartStatus::CannotStart;
    }
    pid_t middle = fork();
    if (middle < 0) {
        error = errno;
        close(fds[0]);
        close(fds[1]);
        return StartStatus::CannotStart;
    }
    if (middle == 0) {
        // Only calls that are safe after a fork from here on.
        if (setsid() < 0) _exit(1);
        pid_t program = fork();
        if (program != 0) _exit(program < 0 ? 1 : 0);
        int failure = 0;
        close_range(3, static_cast<unsigned>(fds[1]) - 1, 0);
        close_range(static_cast<unsigned>(fds[1]) + 1, ~0u, 0);
        int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(folder) != 0) {
            failure = errno;
        } else {
            struct sigaction dfl{};
            dfl.sa_handler = SIG_DFL;
            const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
            for (int sig : signals) sigaction(sig, &dfl, nullptr);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(path, argv, environ);
            failure = errno;
        }
        ssize_t unused = write(fds[1], &failure, sizeof failure);
        (void)unused;
        _exit(127);
    }
    close(fds[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int failure = 0;
    ssize_t n;
    while ((n = read(fds[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        error = failure;
        return startFailure(failure);
    }
    // No word from the program's exec: it either ran, or the middle
    // process could not start it at all.
    if (n == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return StartStatus::Started;
    error = ECHILD;
    return StartStatus::CannotStart;
}
