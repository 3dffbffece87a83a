#include "backoffice_import/PackageArchive.h"

#include "core/RegularFile.h"
#include "service/Failure.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <zip.h>
// Input buffers stay const: a shared dictionary is never detached (copied) to be read.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Deflating yields to the event loop's thread, so the window keeps drawing while every core
// packs; when nothing else wants the processor the threads still run at full speed.
void lowerThreadPriority() {
#ifdef Q_OS_WIN
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(Q_OS_LINUX)
    // A thread id names one thread here, not the whole process.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
}

// Beyond this many deflating threads the package came no sooner to the upload, which takes
// longer than the packing, and every thread ran slower: with all 15 cores of a machine busy the
// same work took up to 13 % more processor time than on one thread, 8 threads 2 % more, 4 none
// measurable. Cores that share hardware threads lose more still.
constexpr int maxThreads = 4;

// Deflate looks back at most this far, so a piece primed with it compresses as if the stream
// had never been cut.
constexpr qsizetype dictionarySize = 32768;

Failure readFailure(const QString &path, const QString &reason) {
    return Failure::program(QStringLiteral("Nao foi possivel ler o arquivo %1: %2")
                                .arg(QDir::toNativeSeparators(path), reason));
}

// Why a file found to be a plain file of the folder is no longer one when it is opened.
QString refusalReason(FileKind kind) {
    switch (kind) {
    case FileKind::Missing:
        return QStringLiteral("arquivo nao encontrado");
    case FileKind::Link:
        return QStringLiteral("e um atalho (link) para outro lugar");
    default:
        return QStringLiteral("nao e um arquivo comum");
    }
}

Failure writeFailure(const QString &path, const QString &reason) {
    return Failure::program(QStringLiteral("Nao foi possivel gravar o pacote %1: %2")
                                .arg(QDir::toNativeSeparators(path), reason));
}

Bytef *bytes(QByteArray &array) {
    return reinterpret_cast<Bytef *>(array.data());
}

const Bytef *constBytes(const QByteArray &array) {
    return reinterpret_cast<const Bytef *>(array.constData());
}

// One piece of one file: read in file order, deflated by whichever thread takes it.
struct Piece {
    // Index of the file in the list given to the pipeline; the consuming entry asserts that it
    // matches its own.
    int entry = 0;
    // The last piece of its file ends the Deflate stream; the others end on a byte boundary
    // (sync flush), so the pieces of a file concatenate into one valid stream.
    bool last = false;
    // Up to dictionarySize bytes that precede this piece in the same file; empty for a file's
    // first piece.
    QByteArray dictionary;
    QByteArray input;
    QByteArray output;
    // Checksum of this piece's uncompressed bytes alone; the entry combines the pieces into the
    // checksum of the file.
    uLong crc = 0;
    // Uncompressed length, kept separately because the input is released after deflating and
    // combining checksums still needs it.
    qint64 length = 0;
};

// Wraps one zlib stream that a worker reuses for all its pieces. Copying is forbidden because two
// copies would release the same internal state.
class Deflater {
public:
    explicit Deflater(int level) {
        // Negative window bits select raw Deflate without the zlib header and trailer, which is
        // the form a zip entry stores.
        if (deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Failure::program(QStringLiteral("Nao foi possivel iniciar a compactacao."));
    }
    ~Deflater() { deflateEnd(&m_stream); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    void deflatePiece(Piece &piece) {
        // The reset drops everything from the previous piece, which may belong to another file.
        // The dictionary has to be set after it and before the first deflate() call.
        deflateReset(&m_stream);
        if (!piece.dictionary.isEmpty())
            deflateSetDictionary(&m_stream, constBytes(piece.dictionary),
                                 uInt(piece.dictionary.size()));
        const uLong inputSize = uLong(piece.input.size());
        // A sync flush adds an empty stored block beyond the bound of a finished stream.
        piece.output.resize(qsizetype(deflateBound(&m_stream, inputSize) + 64));
        m_stream.next_in = constBytes(piece.input);
        m_stream.avail_in = uInt(inputSize);
        m_stream.next_out = bytes(piece.output);
        m_stream.avail_out = uInt(piece.output.size());
        const int flush = piece.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            const int result = deflate(&m_stream, flush);
            if (result == Z_STREAM_END)
                break;
            // Z_BUF_ERROR only means that no progress was possible with the current buffers, so
            // the loop goes on to enlarge the output.
            if (result != Z_OK && result != Z_BUF_ERROR)
                throw Failure::program(QStringLiteral("Falha ao compactar: %1")
                                           .arg(QString::fromLatin1(m_stream.msg)));
            // A sync flush is complete only when the input is consumed and output room remains; a
            // full buffer may still have flushed bytes pending.
            if (flush == Z_SYNC_FLUSH && m_stream.avail_in == 0 && m_stream.avail_out > 0)
                break;
            // Resizing can move the buffer, so the write position is rebuilt from an offset. A
            // full buffer of 1000 bytes grows to 2000, with used at 1000 and 1000 bytes available
            // again.
            const qsizetype used = piece.output.size() - qsizetype(m_stream.avail_out);
            piece.output.resize(piece.output.size() * 2);
            m_stream.next_out = bytes(piece.output) + used;
            m_stream.avail_out = uInt(piece.output.size() - used);
        }
        piece.output.truncate(qsizetype(m_stream.total_out));
        piece.crc = crc32_z(0, constBytes(piece.input), std::size_t(piece.input.size()));
        piece.length = piece.input.size();
        // Freed here so that pieces waiting for the writer hold only their compressed bytes.
        piece.input = QByteArray();
        piece.dictionary = QByteArray();
    }

private:
    z_stream m_stream{};
};

// Reads the files in order, piece by piece, and lets a few threads deflate the pieces; the
// archive writer takes them back in order. Only a window of pieces is in flight, so memory does
// not grow with the files.
class PiecePipeline {
public:
    // A piece size below 1 is raised to 1, since empty reads would never advance through a file.
    // The window allows two pieces per thread plus two: 4 threads give 10.
    PiecePipeline(const QStringList &files, const PackageArchiveOptions &options, int threads)
        : m_files(files)
        , m_pieceSize(std::max<qint64>(options.pieceSize, 1))
        , m_level(options.level)
        , m_window(2 * qint64(threads) + 2) {}

    // The threads use the members of this object, so they have to be joined before any member is
    // destroyed.
    ~PiecePipeline() { stopAndJoin(); }
    PiecePipeline(const PiecePipeline &) = delete;
    PiecePipeline &operator=(const PiecePipeline &) = delete;

    void start(int threads) {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    // Can be called repeatedly: the thread list is emptied, so the destructor's call after an
    // explicit one joins nothing. Pieces already being deflated are finished first.
    void stopAndJoin() {
        {
            // Setting the flag under the lock prevents a thread from checking its condition,
            // missing the notification and then sleeping forever.
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    // The next deflated piece in file order; false when the pipeline stopped on a failure.
    bool next(Piece &piece) {
        // Waits for exactly the piece numbered m_taken, even if later ones are ready. It must not
        // be called after the final piece of the last file, because then only a stop would end the
        // wait.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || m_done.count(m_taken) > 0; });
        // Looked up again after the wait because a stop also wakes it; a piece that was finished
        // before the stop is still delivered.
        const auto found = m_done.find(m_taken);
        if (found == m_done.end())
            return false;
        piece = std::move(found->second);
        m_done.erase(found);
        ++m_taken;
        lock.unlock();
        // Taking a piece frees a place in the window, so workers waiting to read may continue.
        m_changed.notify_all();
        return true;
    }

    // Null when no worker failed, which tells the caller that the error came from the archive
    // writer itself.
    std::exception_ptr failure() {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    // Body of each worker: read a piece, deflate it, hand it over, until everything is read or the
    // pipeline stops. Exceptions are kept for the caller, since one leaving a thread would end the
    // program.
    void work() {
        lowerThreadPriority();
        try {
            Deflater deflater(m_level);
            for (;;) {
                Piece piece;
                qint64 sequence = 0;
                {
                    std::unique_lock lock(m_mutex);
                    // Counts pieces being deflated as well as those waiting for the writer. With a
                    // window of 10, 13 issued and 3 taken, the worker waits until another is
                    // taken.
                    m_changed.wait(lock, [&] {
                        return m_stopped || m_allRead || m_issued - m_taken < m_window;
                    });
                    if (m_stopped || m_allRead || !readPiece(piece))
                        return;
                    // Numbered in the same locked section as the read, so sequence order equals
                    // file order whichever thread finishes first.
                    sequence = m_issued++;
                }
                // Runs without the lock; this is the part that the threads do in parallel.
                deflater.deflatePiece(piece);
                {
                    std::lock_guard lock(m_mutex);
                    m_done.emplace(sequence, std::move(piece));
                }
                m_changed.notify_all();
            }
        } catch (...) {
            {
                // Unwinding has already released any lock held while reading, so locking again
                // cannot deadlock. Only the first failure is kept.
                std::lock_guard lock(m_mutex);
                if (!m_failure)
                    m_failure = std::current_exception();
                m_stopped = true;
            }
            m_changed.notify_all();
        }
    }

    // Under the lock: reading is sequential per file and cheap beside deflating.
    bool readPiece(Piece &piece) {
        if (!m_file.isOpen()) {
            if (m_nextFile >= m_files.size()) {
                m_allRead = true;
                return false;
            }
            m_currentFile = m_nextFile++;
            const QString &path = m_files.at(m_currentFile);
            // Opened without following a link or waiting on a FIFO: a file swapped since the
            // folder was probed is refused, not read.
            QString error;
            const FileKind kind =
                openRegularFile(m_file, path, Links::Refuse, QIODevice::Unbuffered, &error);
            if (kind == FileKind::Unreadable)
                throw readFailure(path, error);
            if (kind != FileKind::Regular)
                throw readFailure(path, refusalReason(kind));
            m_tail.clear();
        }
        piece.entry = m_currentFile;
        piece.dictionary = m_tail;
        piece.input.resize(m_pieceSize);
        qint64 got = 0;
        while (got < m_pieceSize) {
            const qint64 n = m_file.read(piece.input.data() + got, m_pieceSize - got);
            if (n < 0)
                throw readFailure(m_files.at(m_currentFile), m_file.errorString());
            if (n == 0)
                break;
            got += n;
        }
        piece.input.truncate(got);
        piece.last = got < m_pieceSize || m_file.atEnd();

        if (got >= dictionarySize) {
            m_tail = piece.input.right(dictionarySize);
        } else {
            m_tail.append(piece.input);
            if (m_tail.size() > dictionarySize)
                m_tail = m_tail.right(dictionarySize);
        }
        if (piece.last) {
            m_file.close();
            if (m_nextFile >= m_files.size())
                m_allRead = true;
        }
        return true;
    }

    const QStringList m_files;
    const qint64 m_pieceSize;
    const int m_level;
    const qint64 m_window;

    // Guards the mutable fields below except m_threads, which the workers never touch.
    std::mutex m_mutex;
    // Shared by the writer waiting for a piece and workers waiting for room, hence notify_all:
    // waking one thread could pick one that still cannot proceed.
    std::condition_variable m_changed;
    int m_nextFile = 0;
    int m_currentFile = -1;
    QFile m_file;
    QByteArray m_tail;
    bool m_allRead = false;
    // Sequence number for the next piece read; never behind m_taken.
    qint64 m_issued = 0;
    qint64 m_taken = 0;
    // Deflated pieces the writer has not taken yet, keyed by sequence number because they may
    // finish out of order.
    std::map<qint64, Piece> m_done;
    bool m_stopped = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_threads;
};

// The data of one entry for the archive writer: already deflated, so the writer stores it as it
// is and takes the CRC and sizes from the last stat.
struct EntrySource {
    // Keeps references to the pipeline and the callback, so both must outlive the archive. Once a
    // zip source is created around it, that source owns the entry.
    EntrySource(PiecePipeline &pipeline, const std::function<void(int)> &entryStarted, int index,
                qint64 expectedSize, time_t modified)
        : pipeline(pipeline)
        , entryStarted(entryStarted)
        , index(index)
        , expectedSize(expectedSize)
        , modified(modified) {
        zip_error_init(&error);
    }
    ~EntrySource() { zip_error_fini(&error); }

    // Fills the buffer across piece boundaries and returns the bytes written, 0 at the end of the
    // entry or -1 when the pipeline stopped.
    zip_int64_t read(char *data, zip_uint64_t length) {
        zip_uint64_t written = 0;
        while (written < length) {
            const qsizetype left = current.output.size() - position;
            if (left > 0) {
                const auto n = std::min<zip_uint64_t>(zip_uint64_t(left), length - written);
                std::memcpy(data + written, current.output.constData() + position, n);
                position += qsizetype(n);
                written += n;
                continue;
            }
            // Set only after the last piece is drained, because the final checksum and sizes
            // become valid in the stat from then on.
            if (sawLast) {
                finished = true;
                break;
            }
            if (!pipeline.next(current)) {
                zip_error_set(&error, ZIP_ER_READ, EIO);
                return -1;
            }
            Q_ASSERT(current.entry == index);
            position = 0;
            sawLast = current.last;
            // Joins the checksum so far with that of the next piece, using the piece's
            // uncompressed length, without reading the data again.
            crc = crc32_combine(crc, current.crc, z_off_t(current.length));
            bytesIn += current.length;
            bytesOut += current.output.size();
        }
        return zip_int64_t(written);
    }

    void fillStat(zip_stat_t &stat) const {
        zip_stat_init(&stat);
        stat.valid =
            ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        stat.comp_method = ZIP_CM_DEFLATE;
        stat.encryption_method = ZIP_EM_NONE;
        stat.mtime = modified;
        // Before the data is read only the size noted on disk is known; afterwards the count of
        // bytes actually read replaces it.
        stat.size = zip_uint64_t(finished ? bytesIn : expectedSize);
        if (finished) {
            stat.valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
            stat.crc = zip_uint32_t(crc);
            stat.comp_size = zip_uint64_t(bytesOut);
        }
    }

    PiecePipeline &pipeline;
    const std::function<void(int)> &entryStarted;
    const int index;
    const qint64 expectedSize;
    const time_t modified;
    zip_error_t error;
    Piece current;
    qsizetype position = 0;
    bool sawLast = false;
    bool finished = false;
    uLong crc = 0;
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
};

zip_int64_t entryCallback(void *userdata, void *data, zip_uint64_t length,
                          zip_source_cmd_t command) {
    auto *entry = static_cast<EntrySource *>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // The callback is optional, and it runs on the thread that called writePackageArchive,
        // from within zip_close().
        if (entry->entryStarted) {
            try {
                entry->entryStarted(entry->index);
            } catch (...) {
                // Progress is a courtesy; it never stops the package.
            }
        }
        return 0;
    case ZIP_SOURCE_READ:
        return entry->read(static_cast<char *>(data), length);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &entry->error);
        if (!stat)
            return -1;
        entry->fillStat(*stat);
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&entry->error, data, length);
    case ZIP_SOURCE_FREE:
        delete entry;
        return 0;
    // Seeking is not offered, so the data can only be read once, from start to end.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&entry->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

QString errorText(zip_error_t *error) {
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

zip_t *openArchive(const QString &path) {
    zip_error_t error;
    zip_error_init(&error);
#ifdef Q_OS_WIN
    zip_source_t *file =
        zip_source_win32w_create(reinterpret_cast<const wchar_t *>(path.utf16()), 0, -1, &error);
#else
    zip_source_t *file = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &error);
#endif
    // ZIP_EXCL makes an existing file an error, so a package is never overwritten.
    zip_t *archive = file ? zip_open_from_source(file, ZIP_CREATE | ZIP_EXCL, &error) : nullptr;
    if (!archive) {
        // The archive takes over the source only on success, so a failed open leaves it to be
        // freed here.
        if (file)
            zip_source_free(file);
        const QString reason = errorText(&error);
        zip_error_fini(&error);
        throw writeFailure(path, reason);
    }
    zip_error_fini(&error);
    return archive;
}

// The writer leaves no file for an archive without entries; a package always has one.
void writeEmptyArchive(const QString &path) {
    QFile file(path);
    // The smallest valid zip is a lone end-of-directory record: its signature followed by zeros
    // for the counts, sizes and comment length.
    QByteArray endRecord(22, '\0');
    std::memcpy(endRecord.data(), "PK\x05\x06", 4);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(endRecord) != endRecord.size() || !file.flush())
        throw writeFailure(path, file.errorString());
}

// Discards the archive (and the writer's temporary file) unless it was closed.
struct ArchiveGuard {
    zip_t *archive;
    ~ArchiveGuard() {
        if (archive)
            zip_discard(archive);
    }
};

} // namespace

void writePackageArchive(const QString &path, const QStringList &files,
                         const std::function<void(int index)> &entryStarted,
                         const PackageArchiveOptions &options) {
    if (files.isEmpty()) {
        writeEmptyArchive(path);
        return;
    }

    std::vector<qint64> sizes;
    std::vector<time_t> modified;
    for (const QString &file : files) {
        if (const FileKind kind = fileKind(file, Links::Refuse); kind != FileKind::Regular)
            throw readFailure(file, refusalReason(kind));
        const QFileInfo info(file);
        sizes.push_back(info.size());
        modified.push_back(time_t(info.lastModified().toSecsSinceEpoch()));
    }

    const int threads = options.threads > 0
                            ? options.threads
                            : std::clamp(QThread::idealThreadCount(), 1, maxThreads);
    // Declared before the archive: the entry sources point at it until the archive is gone.
    PiecePipeline pipeline(files, options, threads);
    ArchiveGuard guard{openArchive(path)};

    for (int i = 0; i < files.size(); ++i) {
        auto *entry = new EntrySource(pipeline, entryStarted, i, sizes[std::size_t(i)],
                                      modified[std::size_t(i)]);
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_function_create(entryCallback, entry, &error);
        if (!source) {
            delete entry;
            const QString reason = errorText(&error);
            zip_error_fini(&error);
            throw writeFailure(path, reason);
        }
        zip_error_fini(&error);
        const QByteArray name = QFileInfo(files.at(i)).fileName().toUtf8();
        if (zip_file_add(guard.archive, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            throw writeFailure(path, QString::fromLocal8Bit(zip_strerror(guard.archive)));
        }
    }

    pipeline.start(threads);
    if (zip_close(guard.archive) != 0) {
        const QString reason = QString::fromLocal8Bit(zip_strerror(guard.archive));
        pipeline.stopAndJoin();
        if (const std::exception_ptr failure = pipeline.failure())
            std::rethrow_exception(failure);
        throw writeFailure(path, reason);
    }
    guard.archive = nullptr;
    pipeline.stopAndJoin();
}
