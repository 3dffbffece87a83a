#include "core/RegularFile.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN

std::wstring nativePath(const QString &path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// Symbolic links, junctions and mount points name another place; other reparse points (files
// kept in the cloud, deduplicated files) are the file's own data.
bool namesAnotherPlace(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
           ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            IsReparseTagNameSurrogate(tag.ReparseTag));
}

// `isLink` says whether a reparse point names another place.
template <class IsLink> FileKind kindOfAttributes(DWORD attributes, Links links, IsLink isLink) {
    if (links == Links::Refuse && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLink())
        return FileKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return FileKind::Special;
    return FileKind::Regular;
}

FileKind kindOf(HANDLE handle, Links links, BY_HANDLE_FILE_INFORMATION *info) {
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, info))
        return FileKind::Special;
    return kindOfAttributes(info->dwFileAttributes, links,
                            [handle] { return namesAnotherPlace(handle); });
}

// A handle to what `path` names itself when links are refused (never what a link leads to);
// a directory opens too, so that it can be told from a file.
HANDLE openHandle(const QString &path, DWORD access, bool ownEntry) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (ownEntry)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return CreateFileW(nativePath(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// A reading handle to the regular file at `path`, or INVALID_HANDLE_VALUE with `found` saying
// what was there instead.
HANDLE openRegularHandle(const QString &path, Links links, FileKind *found, DWORD *error) {
    HANDLE handle = openHandle(path, GENERIC_READ, links == Links::Refuse);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        *found = fileKind(path, links);
        return handle;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    *found = kindOf(handle, links, &info);
    if (*found == FileKind::Regular && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A file kept in the cloud is read through its filter, which the reparse-point handle
        // bypasses: open it again normally and make sure it is still the same file.
        CloseHandle(handle);
        handle = openHandle(path, GENERIC_READ, false);
        BY_HANDLE_FILE_INFORMATION reopened{};
        if (handle == INVALID_HANDLE_VALUE) {
            *error = GetLastError();
            *found = FileKind::Unreadable;
            return handle;
        }
        if (kindOf(handle, Links::Follow, &reopened) != FileKind::Regular ||
            !sameFile(info, reopened))
            *found = FileKind::Link;
    }
    if (*found != FileKind::Regular) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

#else

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISLNK(mode))
        return FileKind::Link;
    return FileKind::Special;
}

#endif

} // namespace

FileKind fileKind(const QString &path, Links links) {
    if (path.isEmpty())
        return FileKind::Missing;
#ifdef Q_OS_WIN
    HANDLE handle = openHandle(path, FILE_READ_ATTRIBUTES, links == Links::Refuse);
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        const FileKind kind = kindOf(handle, links, &info);
        CloseHandle(handle);
        return kind;
    }
    // Not openable even for its attributes (held by another program, no access): its
    // attributes still tell what it is.
    const DWORD attributes = GetFileAttributesW(nativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::Missing;
    return kindOfAttributes(attributes, links, [] { return true; });
#else
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    const int result = links == Links::Refuse ? ::lstat(native.constData(), &status)
                                              : ::stat(native.constData(), &status);
    return result == 0 ? kindOf(status.st_mode) : FileKind::Missing;
#endif
}

FileKind openRegularFile(QFile &file, const QString &path, Links links, QIODevice::OpenMode mode,
                         QString *error) {
    if (path.isEmpty())
        return FileKind::Missing;
    int descriptor = -1;
#ifdef Q_OS_WIN
    FileKind found = FileKind::Missing;
    DWORD code = 0;
    HANDLE handle = openRegularHandle(path, links, &found, &code);
    if (handle == INVALID_HANDLE_VALUE) {
        if (found == FileKind::Regular)
            found = FileKind::Unreadable;
        if (found == FileKind::Unreadable && error)
            *error = qt_error_string(int(code));
        return found;
    }
    descriptor = _open_osfhandle(intptr_t(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        if (error)
            *error = qt_error_string(errno);
        return FileKind::Unreadable;
    }
#else
    // Non-blocking, so that a FIFO put in the file's place cannot hold the open; not following
    // a link when links are refused, so that one put there is not read.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    const QByteArray native = QFile::encodeName(path);
    do
        descriptor = ::open(native.constData(), flags);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        const int code = errno;
        const FileKind found = fileKind(path, links);
        if (found != FileKind::Regular)
            return found;
        if (error)
            *error = qt_error_string(code);
        return FileKind::Unreadable;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return kindOf(status.st_mode);
    }
    // Reads of a regular file never wait anyway; clear the flag so nothing sees it.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
#endif
    file.close();
    if (!file.open(descriptor, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (error)
            *error = file.errorString();
#ifdef Q_OS_WIN
        _close(descriptor);
#else
        ::close(descriptor);
#endif
        return FileKind::Unreadable;
    }
    return FileKind::Regular;
}
