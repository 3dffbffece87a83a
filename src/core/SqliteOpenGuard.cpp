/*
 * Replaces the "open" call of SQLite's default VFS with one that opens without waiting, then
 * checks what was opened.
 */
#include "core/SqliteOpenGuard.h"

#include <mutex>
#include <sqlite3.h>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32

using OpenCall = int (*)(const char *, int, int);

// Written once, before the first guarded open can run.
sqlite3_syscall_ptr systemOpen = nullptr;

// Directories pass because SQLite opens them to sync a journal's entry; among character devices
// only the exact path /dev/urandom does.
bool mayRead(const char *path, const struct stat &status) {
    return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) ||
           (S_ISCHR(status.st_mode) && std::strcmp(path, "/dev/urandom") == 0);
}

int guardedOpen(const char *path, int flags, int mode) {
    const int descriptor = reinterpret_cast<OpenCall>(systemOpen)(path, flags | O_NONBLOCK, mode);
    if (descriptor < 0)
        return descriptor;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !mayRead(path, status)) {
        ::close(descriptor);
        // Set after close(), which may change errno itself.
        errno = ENXIO;
        return -1;
    }
    // A caller that asked for O_NONBLOCK keeps it.
    if (!(flags & O_NONBLOCK))
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

#endif

} // namespace

void guardSqliteOpens() {
#ifndef _WIN32
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
        // The version comes first: the system-call members exist only from version 3 on.
        if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall)
            return;
        // Saved before the replacement, because guardedOpen() calls through it.
        systemOpen = vfs->xGetSystemCall(vfs, "open");
        if (systemOpen)
            vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&guardedOpen));
    });
#endif
}
