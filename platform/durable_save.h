// The write seam every save goes through. A save never touches its target
// until the new bytes are safely on disk: they go to a fresh file beside
// it, are flushed and synced, and only then renamed over it; the folder is
// synced after the rename, so a save that reported no failure survives a
// power cut.
#pragma once
#include <cstddef>

// Each step a save takes on the file system. `fileSink` starts as the real
// one; tests swap single members to fail after some bytes, on flush, on
// sync or on rename, and put `kStdioSink` back afterwards.
struct FileSink {
    // Creates `path`, which must not exist yet, with the usual permission
    // bits (0666 masked by the umask); null when it cannot.
    void* (*create)(const char* path);
    // Gives the new file the permission bits of the file it replaces.
    bool (*setMode)(void* file, unsigned mode);
    // True only when all `size` bytes were taken.
    bool (*write)(void* file, const void* data, size_t size);
    bool (*flush)(void* file);
    bool (*sync)(void* file);
    // Closes in every case; false when the close reported an error.
    bool (*close)(void* file);
    bool (*rename)(const char* from, const char* to);
    bool (*remove)(const char* path);
    // Makes a rename in folder `dir` durable.
    bool (*syncDir)(const char* dir);
};

extern const FileSink kStdioSink;
extern FileSink fileSink;

// Replaces `path` with exactly `size` bytes of `data` through `fileSink`.
// A symbolic link stays as it is: the file it leads to is replaced, the
// new bytes written beside that file. An existing file keeps its
// permission bits; one without any write permission (or that this process
// may not write) is not replaced, and neither is anything but a regular
// file: a folder, a device, a FIFO or a socket, named or led to by links.
// Returns true once the new bytes have replaced the file. On a failure
// returns false, leaves no temporary file behind and leaves an existing
// file as it was.
bool saveReplacing(const char* path, const void* data, size_t size);
// Whether a save to `path`, which exists, would replace it: through its
// links a regular file that neither its mode nor this process's rights
// protect against writes.
bool mayReplace(const char* path);

// After saveReplacing returned true: false when only the folder's sync
// failed, so that the file holds the new bytes but they may not survive a
// power cut ("saved; not confirmed on disk"), true otherwise.
bool lastSaveConfirmed();

// The temporary file of a save to `target` is `target` with ".tmp", the
// process id, "-" and a number appended, never one that is there already.
// Whether `name` (a file name without its folder) is one a save to a
// .brx or .map file left behind (also the older ".tmp" and a number
// alone); `saved` then gets the name it was to replace.
bool isSaveTempName(const char* name, char* saved, size_t savedSize);
