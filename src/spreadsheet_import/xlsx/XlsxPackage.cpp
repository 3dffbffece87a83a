/*
 * Opens a workbook's bytes as a ZIP archive through libzip and hands out its parts as streams of
 * inflated bytes, under the limits given. The package checks the archive and its entry names once,
 * before a part can be opened; open() then finds an entry and makes a stream for it. read()
 * inflates on the caller's thread or, for a part declared larger than 1 MiB, takes pieces from a
 * short queue that a second thread fills. Both ways pass through inflate(), which enforces the
 * limits, and a failure on the second thread is thrown again from read().
 */
#include "spreadsheet_import/xlsx/XlsxPackage.h"

#include "service/Failure.h"

#include <QString>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>
#include <zip.h>

namespace {

QString partName(const std::string &part) {
    return QString::fromUtf8(part.data(), qsizetype(part.size()));
}

QString megabytes(qint64 bytes) {
    return QString::number(bytes >> 20);
}

[[noreturn]] void failDamaged(const std::string &part) {
    throw Failure::program(
        QStringLiteral("O arquivo XLSX esta danificado: nao foi possivel descompactar a parte %1.")
            .arg(partName(part)));
}

[[noreturn]] void failTooBig(const std::string &part, const XlsxLimits &limits) {
    throw Failure::program(QStringLiteral("A parte %1 do arquivo XLSX passa de %2 MB "
                                          "descompactada; o arquivo foi recusado por seguranca.")
                               .arg(partName(part), megabytes(limits.maxPartBytes)));
}

// Parts that inflate to more than this are inflated ahead, so that a large sheet's inflating
// (an eighth of its reading) overlaps its parsing.
constexpr zip_uint64_t kReadAheadBytes = 1 << 20;

} // namespace

// Inflated pieces handed from the inflating thread to the reader, a few at a time.
struct XlsxPartStream::ReadAhead {
    static constexpr std::size_t kPieceBytes = 256 * 1024;
    // At most 4 pieces of 256 KiB wait, so the inflating thread never gets more than 1 MiB of
    // finished bytes ahead of the piece being read.
    static constexpr std::size_t kPiecesAhead = 4;

    // Guards the queue, the spare buffers, both flags and the error; `current` and `offset` belong
    // to the reader and need no lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<char>> ready;
    std::vector<std::vector<char>> spare;
    bool finished = false; // the part ended, or failed with `error`
    bool stopping = false; // the reader is done with the part
    std::exception_ptr error;
    std::thread thread;
    // The reader's piece.
    std::vector<char> current;
    // Equal to the size of `current` when a new piece is due, which holds at the start too (0 and
    // 0).
    std::size_t offset = 0;
};

XlsxPartStream::XlsxPartStream(zip_file *file, std::string name, qint64 storedBytes,
                               const XlsxLimits &limits, bool readAhead)
    : m_file(file)
    , m_name(std::move(name))
    , m_storedBytes(storedBytes)
    , m_limits(limits) {
    if (readAhead) {
        m_ahead = std::make_unique<ReadAhead>();
        // The thread keeps `this`, so the stream must stay at one address; it starts in the body,
        // after the members it uses have been set.
        m_ahead->thread = std::thread([this] { inflateAhead(); });
    }
}

XlsxPartStream::~XlsxPartStream() {
    if (m_ahead) {
        {
            const std::lock_guard lock(m_ahead->mutex);
            // Set under the lock, or the thread could test the flag, miss the notification and
            // then wait forever.
            m_ahead->stopping = true;
        }
        m_ahead->changed.notify_all();
        // The thread may still be inflating a piece from m_file, so it has to end before the entry
        // is closed.
        m_ahead->thread.join();
    }
    zip_fclose(m_file);
}

std::size_t XlsxPartStream::read(char *out, std::size_t size) {
    if (!m_ahead)
        return inflate(out, size);
    ReadAhead &ahead = *m_ahead;
    while (ahead.offset == ahead.current.size()) {
        std::unique_lock lock(ahead.mutex);
        if (!ahead.current.empty())
            ahead.spare.push_back(std::move(ahead.current));
        ahead.current.clear();
        ahead.offset = 0;
        ahead.changed.wait(lock, [&] { return !ahead.ready.empty() || ahead.finished; });
        // Pieces inflated before the end or a failure are handed out first. The flag and the error
        // stay set, so further calls give the same 0 or the same exception.
        if (ahead.ready.empty()) {
            if (ahead.error)
                std::rethrow_exception(ahead.error);
            return 0;
        }
        ahead.current = std::move(ahead.ready.front());
        ahead.ready.pop_front();
        lock.unlock();
        ahead.changed.notify_all();
    }
    // One call never joins two pieces: asking for 300,000 bytes of a fresh full piece gives
    // 262,144. Getting fewer bytes than asked for is therefore no sign of the end.
    const std::size_t count = std::min(size, ahead.current.size() - ahead.offset);
    std::memcpy(out, ahead.current.data() + ahead.offset, count);
    ahead.offset += count;
    return count;
}

// On the inflating thread: the only one that touches the entry until it is closed.
void XlsxPartStream::inflateAhead() {
    ReadAhead &ahead = *m_ahead;
    while (true) {
        std::vector<char> piece;
        {
            std::unique_lock lock(ahead.mutex);
            ahead.changed.wait(lock, [&] {
                return ahead.stopping || ahead.ready.size() < ReadAhead::kPiecesAhead;
            });
            if (ahead.stopping)
                return;
            if (!ahead.spare.empty()) {
                piece = std::move(ahead.spare.back());
                ahead.spare.pop_back();
            }
        }
        piece.resize(ReadAhead::kPieceBytes);
        std::size_t got = 0;
        std::exception_ptr error;
        // An exception that left the thread's function would end the whole program, so it is kept
        // for read() to throw.
        try {
            got = inflate(piece.data(), piece.size());
        } catch (...) {
            error = std::current_exception();
        }
        piece.resize(got);
        {
            const std::lock_guard lock(ahead.mutex);
            // After an exception `got` is still 0, so a failure finishes the part just as its end
            // does, and the error tells the two apart.
            if (got > 0)
                ahead.ready.push_back(std::move(piece));
            else
                ahead.finished = true;
            ahead.error = error;
        }
        ahead.changed.notify_all();
        if (got == 0)
            return;
    }
}

std::size_t XlsxPartStream::inflate(char *out, std::size_t size) {
    const zip_int64_t got = zip_fread(m_file, out, size);
    if (got < 0)
        failDamaged(m_name);
    // Just one thread calls inflate() for a given stream, the reader or the inflating one, so the
    // count needs no lock.
    m_inflatedBytes += got;
    if (m_inflatedBytes > m_limits.maxPartBytes)
        failTooBig(m_name, m_limits);
    // Dividing the inflated size avoids a product that could overflow. With the default ratio of
    // 200, a part stored in 1,000,000 bytes is refused once 200,000,200 have come out; one stored
    // in 300,000 already fails on passing the floor of 64 MiB.
    if (m_inflatedBytes > m_limits.ratioFloorBytes &&
        m_inflatedBytes / m_limits.maxRatio > m_storedBytes)
        throw Failure::program(
            QStringLiteral("A parte %1 do arquivo XLSX cresce mais de %2 vezes ao ser "
                           "descompactada; o arquivo foi recusado por seguranca.")
                .arg(partName(m_name), QString::number(m_limits.maxRatio)));
    return std::size_t(got);
}

XlsxPackage::XlsxPackage(const QByteArray &bytes, const XlsxLimits &limits)
    : m_limits(limits) {
    if (bytes.isEmpty())
        throw Failure::program(QStringLiteral("O arquivo nao e uma planilha XLSX: esta vazio."));
    // A workbook saved with a password, or in the format before xlsx, is an OLE compound file.
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        throw Failure::program(QStringLiteral(
            "O arquivo nao e uma planilha XLSX: parece uma planilha XLS antiga ou protegida por "
            "senha. Salve-a como XLSX, sem senha, e tente de novo."));
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads from it for as long as the archive is
    // open and doesn't free it.
    zip_source_t *source =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (source)
        m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!m_archive) {
        // An archive that opens takes over the source; after a failed opening it is still ours to
        // free.
        zip_source_free(source);
        if (code == ZIP_ER_NOZIP)
            throw Failure::program(QStringLiteral("O arquivo nao e uma planilha XLSX."));
        throw Failure::program(
            QStringLiteral("O arquivo XLSX esta danificado e nao pode ser lido."));
    }
    try {
        checkNames();
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the archive is
        // released here.
        zip_discard(m_archive);
        throw;
    }
}

// Parts are found by name, without regard to case. Of two entries with one name a reader takes
// the first and spreadsheet programs show the second, so the service would get other rows than
// the person sees.
void XlsxPackage::checkNames() const {
    const zip_int64_t entries = zip_get_num_entries(m_archive, 0);
    if (entries == 0)
        throw Failure::program(
            QStringLiteral("O arquivo nao e uma planilha XLSX: e um arquivo ZIP vazio."));
    if (entries > m_limits.maxArchiveEntries)
        throw Failure::program(QStringLiteral("O arquivo XLSX passa do limite de %1 partes; o "
                                              "arquivo foi recusado por seguranca.")
                                   .arg(m_limits.maxArchiveEntries));
    std::unordered_set<std::string> names;
    names.reserve(std::size_t(entries));
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char *name = zip_get_name(m_archive, zip_uint64_t(i), 0);
        if (!name)
            throw Failure::program(
                QStringLiteral("O arquivo XLSX esta danificado e nao pode ser lido."));
        std::string folded(name);
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        if (!names.insert(std::move(folded)).second)
            throw Failure::program(QStringLiteral("O arquivo XLSX esta danificado: a parte %1 "
                                                  "aparece duas vezes no arquivo.")
                                       .arg(partName(name)));
    }
}

XlsxPackage::~XlsxPackage() {
    zip_discard(m_archive);
}

bool XlsxPackage::contains(const std::string &part) const {
    return zip_name_locate(m_archive, part.c_str(), ZIP_FL_NOCASE) >= 0;
}

XlsxPartStream XlsxPackage::open(const std::string &part) const {
    const zip_int64_t index = zip_name_locate(m_archive, part.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        throw Failure::program(QStringLiteral("O arquivo XLSX esta incompleto: falta a parte %1.")
                                   .arg(partName(part)));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0)
        failDamaged(part);
    // The sizes in the directory may lie; the stream counts what really comes out. A size
    // beyond the limit is refused before anything is inflated.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(m_limits.maxPartBytes))
        failTooBig(part, m_limits);
    // Capped so that a huge unsigned size can't turn negative as qint64. An unknown size counts as
    // 0, and with the default limits such a part is refused once it passes ratioFloorBytes.
    const qint64 stored = (stat.valid & ZIP_STAT_COMP_SIZE)
                              ? qint64(std::min<zip_uint64_t>(stat.comp_size, 1ULL << 62))
                              : 0;
    const bool large = (stat.valid & ZIP_STAT_SIZE) && stat.size > kReadAheadBytes;
    zip_file_t *file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!file) {
        if (zip_error_code_zip(zip_get_error(m_archive)) == ZIP_ER_NOPASSWD)
            throw Failure::program(QStringLiteral("O arquivo XLSX esta protegido por senha."));
        failDamaged(part);
    }
    // Built directly in the caller's object, with no copy or move, which the thread's pointer to
    // the stream depends on.
    return XlsxPartStream(file, part, stored, m_limits, large);
}

namespace xlsx_parts {

std::string relationshipsOf(const std::string &part) {
    const std::size_t slash = part.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there and valid; otherwise the % stays as text, as in "100%".
        // Decoded characters aren't read again: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

// From "xl/worksheets/sheet1.xml", the target "../drawings/drawing1.xml" starts with the segments
// xl and worksheets, drops the second at ".." and gives "xl/drawings/drawing1.xml". An empty
// target gives the source's folder.
std::string resolve(const std::string &sourcePart, std::string_view target) {
    std::vector<std::string> segments;
    std::string_view rest = target;
    if (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    } else {
        // Folders of the source part.
        std::string_view folder(sourcePart);
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash);
        while (!folder.empty()) {
            const std::size_t end = folder.find('/');
            segments.emplace_back(folder.substr(0, end));
            folder = end == std::string_view::npos ? std::string_view() : folder.substr(end + 1);
        }
    }
    // A fragment or query would never name a part of the package.
    rest = rest.substr(0, rest.find_first_of("#?"));
    while (true) {
        const std::size_t end = rest.find('/');
        // Decoded after the split and before the comparison: "%2E%2E" climbs like "..", while
        // "%2F" gives a slash inside the segment and starts no new one.
        const std::string segment = percentDecoded(rest.substr(0, end));
        if (segment == "..") {
            // At the root there is nothing left to drop, so extra ".." segments are ignored.
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    std::string path;
    for (const std::string &segment : segments) {
        if (!path.empty())
            path += '/';
        path += segment;
    }
    return path;
}

} // namespace xlsx_parts
