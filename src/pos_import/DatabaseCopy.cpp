#include "pos_import/DatabaseCopy.h"

#include "core/TemporaryFolders.h"
#include "pos_import/DatabaseHash.h"
#include "service/Failure.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Each step copies this much; the digest follows step by step.
constexpr qint64 stepBytes = qint64(16) << 20;

// The system's own reason, as SQLite's text was when SQLite made the copy.
Failure copyFailure(const QString &reason) {
    return Failure::program(reason);
}

#ifdef _WIN32

// SQLite's locks sit on the page at 1 GB, which it never uses for data: the pending byte, the
// reserved byte and the shared range after them. While this reading holds its shared lock a
// writer may hold the first two exclusively, and Windows then refuses to read them.
constexpr qint64 lockFirst = 0x40000000;
constexpr qint64 lockEnd = lockFirst + 2 + 510;

QString systemText(DWORD code) {
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString result =
        text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("erro %1").arg(code);
    LocalFree(text);
    return result;
}

struct NativeFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~NativeFile() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

std::wstring nativePath(const QString &path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

bool readAt(HANDLE file, char *into, qint64 offset, DWORD length) {
    while (length > 0) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(file, into, length, &got, &at) || got == 0)
            return false;
        into += got;
        offset += got;
        length -= got;
    }
    return true;
}

// The bytes of [offset, offset + length) that a writer's lock keeps from being read come out
// as zeros, which is what SQLite leaves on a page it never writes.
void readAroundLocks(HANDLE file, char *into, qint64 offset, qint64 length) {
    const qint64 end = offset + length;
    for (qint64 at = offset; at < end;) {
        const bool locked = at >= lockFirst && at < lockEnd;
        const qint64 next =
            locked ? std::min(end, lockEnd) : std::min(end, at < lockFirst ? lockFirst : end);
        char *part = into + (at - offset);
        if (!readAt(file, part, at, DWORD(next - at))) {
            if (!locked || GetLastError() != ERROR_LOCK_VIOLATION)
                throw copyFailure(systemText(GetLastError()));
            for (qint64 byte = at; byte < next; ++byte)
                if (!readAt(file, part + (byte - at), byte, 1))
                    part[byte - at] = 0;
        }
        at = next;
    }
}

void copyFile(const QString &from, const QString &to, const std::function<void(qint64)> &done) {
    NativeFile source;
    source.handle = CreateFileW(nativePath(from).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (source.handle == INVALID_HANDLE_VALUE)
        throw copyFailure(systemText(GetLastError()));
    NativeFile target;
    target.handle = CreateFileW(nativePath(to).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (target.handle == INVALID_HANDLE_VALUE)
        throw copyFailure(systemText(GetLastError()));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(source.handle, &size))
        throw copyFailure(systemText(GetLastError()));

    std::vector<char> block(
        std::size_t(std::min<qint64>(stepBytes, std::max<qint64>(size.QuadPart, 1))));
    for (qint64 offset = 0; offset < size.QuadPart;) {
        const qint64 length = std::min<qint64>(qint64(block.size()), size.QuadPart - offset);
        if (!readAt(source.handle, block.data(), offset, DWORD(length))) {
            const bool nearLocks = offset < lockEnd && offset + length > lockFirst;
            if (!nearLocks || GetLastError() != ERROR_LOCK_VIOLATION)
                throw copyFailure(systemText(GetLastError()));
            readAroundLocks(source.handle, block.data(), offset, length);
        }
        DWORD written = 0;
        if (!WriteFile(target.handle, block.data(), DWORD(length), &written, nullptr) ||
            written != DWORD(length))
            throw copyFailure(systemText(GetLastError()));
        offset += length;
        done(offset);
    }
}

#else

QString systemText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

struct NativeFile {
    int fd = -1;
    ~NativeFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Copies [offset, end) in the kernel where it can, else through a buffer; `done` hears each
// step's end.
void copyRange(int from, int to, qint64 offset, qint64 end, bool &inKernel,
               std::vector<char> &buffer, const std::function<void(qint64)> &done) {
    while (offset < end) {
        const std::size_t length = std::size_t(std::min(stepBytes, end - offset));
        ssize_t moved = -1;
#ifdef __linux__
        if (inKernel) {
            loff_t in = offset, out = offset;
            moved = ::copy_file_range(from, &in, to, &out, length, 0);
            if (moved < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                              errno == EOPNOTSUPP || errno == EBADF || errno == EPERM))
                inKernel = false;
            else if (moved < 0 && errno != EINTR)
                throw copyFailure(systemText(errno));
        }
#else
        inKernel = false;
#endif
        if (!inKernel) {
            if (buffer.empty())
                buffer.resize(std::size_t(stepBytes));
            moved = ::pread(from, buffer.data(), length, offset);
            if (moved < 0 && errno != EINTR)
                throw copyFailure(systemText(errno));
            for (ssize_t put = 0; put < moved;) {
                const ssize_t wrote =
                    ::pwrite(to, buffer.data() + put, std::size_t(moved - put), offset + put);
                if (wrote < 0 && errno != EINTR)
                    throw copyFailure(systemText(errno));
                put += std::max<ssize_t>(wrote, 0);
            }
        }
        if (moved == 0)
            throw copyFailure(QStringLiteral("o arquivo ficou menor durante a copia"));
        if (moved > 0) {
            offset += moved;
            done(offset);
        }
    }
}

void copyFile(const QString &from, const QString &to, const std::function<void(qint64)> &done) {
    NativeFile source;
    // Without blocking, and a regular file only: the path may have been swapped for a FIFO
    // since it was checked (O_NONBLOCK does nothing to a regular file's reads).
    source.fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source.fd < 0)
        throw copyFailure(systemText(errno));
    struct stat status {};
    if (::fstat(source.fd, &status) != 0)
        throw copyFailure(systemText(errno));
    if (!S_ISREG(status.st_mode))
        throw copyFailure(QStringLiteral("o caminho nao e um arquivo comum"));
    NativeFile target;
    target.fd =
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (target.fd < 0)
        throw copyFailure(systemText(errno));
    const qint64 size = status.st_size;
    // The copy has its full size from the start, holes and all, so that the digest can read
    // any part that is done; the holes of a sparse file stay holes.
    if (::ftruncate(target.fd, size) != 0)
        throw copyFailure(systemText(errno));

    bool inKernel = true;
    std::vector<char> buffer;
    for (qint64 offset = 0; offset < size;) {
        qint64 data = offset, hole = size;
#ifdef SEEK_DATA
        data = ::lseek(source.fd, offset, SEEK_DATA);
        if (data < 0) // only holes are left (ENXIO), or the system cannot tell
            data = errno == ENXIO ? size : offset;
        hole = data < size ? ::lseek(source.fd, data, SEEK_HOLE) : size;
        if (hole < 0 || hole > size)
            hole = size;
#endif
        if (data > offset)
            done(data);
        copyRange(source.fd, target.fd, data, hole, inKernel, buffer, done);
        offset = hole;
    }
}

#endif

// SHA-256 of a file that another thread is writing from its start: reads what is written,
// as far as the writer says, until it says it is done.
class DigestFollower {
public:
    void written(qint64 bytes) {
        {
            const std::lock_guard lock(m_mutex);
            m_written = bytes;
        }
        m_changed.notify_one();
    }
    void finish(bool failed) {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
            m_failed = failed;
        }
        m_changed.notify_one();
    }

    // On the digest's thread. Empty text when the copy failed or could not be read back.
    void run(const QString &path) {
        try {
            Sha256Digest digest;
            QFile file(path);
            std::vector<char> block(std::size_t(1) << 20);
            qint64 read = 0;
            for (;;) {
                qint64 available = 0;
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return m_finished || m_written > read; });
                    if (m_failed)
                        return;
                    available = m_written - read;
                    if (available == 0)
                        break;
                }
                if (!file.isOpen() && !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                    m_error = file.errorString();
                    return;
                }
                while (available > 0) {
                    const qint64 got =
                        file.read(block.data(), std::min<qint64>(available, qint64(block.size())));
                    if (got <= 0) {
                        m_error = file.errorString();
                        return;
                    }
                    digest.add(block.data(), std::size_t(got));
                    available -= got;
                    read += got;
                }
            }
            m_hex = digest.hex();
        } catch (const Failure &failure) {
            m_error = failure.displayText(); // no digest on this machine
        }
    }

    QString hex() const { return m_hex; }
    QString error() const { return m_error; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_written = 0;
    bool m_finished = false;
    bool m_failed = false;
    QString m_hex;
    QString m_error;
};

} // namespace

// The copy's digest, on a thread of its own that may still read the copy after make().
struct DatabaseCopy::Digest {
    DigestFollower follower;
    std::thread thread;
    std::mutex joining;

    // Waits for the thread, once, whoever asks first.
    DigestFollower &done() {
        const std::lock_guard lock(joining);
        if (thread.joinable())
            thread.join();
        return follower;
    }
};

DatabaseCopy::DatabaseCopy(QString folder, QString path)
    : m_folder(std::move(folder))
    , m_path(std::move(path)) {}

std::unique_ptr<DatabaseCopy> DatabaseCopy::make(const QString &source,
                                                 const std::function<void()> &copied) {
    const TemporaryFolderKind &kind = temporary_folders::caxtorCopy();
    QString error;
    const QString folder = temporary_folders::create(kind, &error);
    if (folder.isEmpty())
        throw Failure::program(
            QStringLiteral("Nao foi possivel criar a pasta temporaria da copia da base: %1")
                .arg(error));
    // From here on, whatever was written goes with the object.
    std::unique_ptr<DatabaseCopy> copy(
        new DatabaseCopy(folder, folder + u'/' + kind.files.constFirst()));

    copy->m_digest = std::make_unique<Digest>();
    DigestFollower &digest = copy->m_digest->follower;
    copy->m_digest->thread = std::thread([&digest, path = copy->m_path] { digest.run(path); });
    try {
        copyFile(source, copy->m_path, [&digest](qint64 bytes) { digest.written(bytes); });
        digest.finish(false);
        if (copied)
            copied(); // from here on only the copy is read
    } catch (...) {
        digest.finish(true);
        throw; // the destructor waits for the digest's thread before removing the copy
    }
    return copy;
}

QString DatabaseCopy::sha256() const {
    return m_digest->done().hex();
}

QString DatabaseCopy::digestError() const {
    return m_digest->done().error();
}

DatabaseCopy::~DatabaseCopy() {
    if (m_digest)
        m_digest->done(); // it reads the copy
    for (const QString &name : temporary_folders::caxtorCopy().files)
        QFile::remove(m_folder + u'/' + name);
    QDir().rmdir(m_folder);
}

bool roomForDatabaseCopy(qint64 size, qint64 available) {
    // What a whole import writes in the folder: the copy, and SQLite's temporary tables of
    // keys beside it (the products' order, the sales' and entries' keys, an automatic index
    // of the barcodes), which measured up to a tenth of the file; a fifth is reserved for them.
    // Then 256 MB left over.
    const qint64 needed = size + size / 5 + (qint64(256) << 20);
    return available < 0 || available >= needed;
}

qint64 freeBytesIn(const QString &folder) {
    const QStorageInfo storage(folder);
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}
