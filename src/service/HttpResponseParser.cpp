#include "service/HttpResponseParser.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

QString byteSizeText(qint64 bytes) {
    constexpr qint64 kilobyte = 1024;
    constexpr qint64 megabyte = 1024 * kilobyte;
    if (bytes >= megabyte && bytes % megabyte == 0)
        return QStringLiteral("%1 MB").arg(bytes / megabyte);
    if (bytes >= kilobyte && bytes % kilobyte == 0)
        return QStringLiteral("%1 KB").arg(bytes / kilobyte);
    return QStringLiteral("%1 bytes").arg(bytes);
}

namespace {

// Digits only, yet too large for a 64-bit number: a size beyond every limit, not a typo.
bool isOverflowingNumber(const QByteArray &text, int base) {
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [base](char c) {
        return (c >= '0' && c <= '9') ||
               (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    });
}

// Control characters other than a tab have no place in a status or header line; a NUL there
// is read differently by every reader on the way.
bool holdsControlCharacter(const QByteArray &line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

bool isDigits(const QByteArray &text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A header name as the standard writes it: one token, nothing around it, so no two readers take
// "Content-Length " for different headers.
bool isToken(const QByteArray &text) {
    static constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               others.find(c) != std::string_view::npos;
    });
}

bool isHexDigits(const QByteArray &text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

} // namespace

HttpResponseParser::HttpResponseParser(HttpResponseLimits limits)
    : m_limits(limits) {}

qint64 HttpResponseParser::limitBytes(Limit limit) const {
    switch (limit) {
    case Limit::Line:
        return m_limits.line;
    case Limit::Head:
        return m_limits.head;
    case Limit::Body:
        return m_limits.body;
    case Limit::None:
        break;
    }
    return 0;
}

HttpResponseParser::Progress HttpResponseParser::feed(const QByteArray &bytes) {
    if (!bytes.isEmpty())
        m_sawBytes = true;
    switch (m_stage) {
    case Stage::Failed:
        return m_exceeded != Limit::None ? Progress::TooLarge : Progress::Invalid;
    case Stage::Done:
        m_buffer += bytes; // not part of this answer: the connection is not reused
        return Progress::Complete;
    case Stage::ToClose:
        appendToBody(bytes.constData(), bytes.size());
        if (m_response.body.size() > m_limits.body)
            return tooLarge(Limit::Body);
        return Progress::NeedMore;
    default:
        m_buffer += bytes;
        return parse();
    }
}

HttpResponseParser::Progress HttpResponseParser::end() {
    switch (m_stage) {
    case Stage::ToClose:
        m_stage = Stage::Done;
        return Progress::Complete;
    case Stage::Done:
        return Progress::Complete;
    case Stage::Failed:
        return m_exceeded != Limit::None ? Progress::TooLarge : Progress::Invalid;
    default:
        return Progress::NeedMore;
    }
}

HttpResponseParser::Progress HttpResponseParser::tooLarge(Limit limit) {
    m_stage = Stage::Failed;
    m_exceeded = limit;
    m_keepAlive = false;
    return Progress::TooLarge;
}

HttpResponseParser::Progress HttpResponseParser::invalid() {
    m_stage = Stage::Failed;
    m_keepAlive = false;
    return Progress::Invalid;
}

// The next line without its line break. A line is looked for only as far as the line limit,
// so a server that never ends one is found out after that many bytes.
HttpResponseParser::LineState HttpResponseParser::nextLine(QByteArray &text) {
    const qsizetype available = m_buffer.size() - m_pos;
    const qsizetype searched = std::min<qsizetype>(available, qsizetype(m_limits.line) + 1);
    const char *start = m_buffer.constData() + m_pos;
    const void *found = std::memchr(start, '\n', size_t(searched));
    if (!found)
        return available > m_limits.line ? LineState::TooLong : LineState::NeedMore;
    const qsizetype length = static_cast<const char *>(found) - start;
    text = QByteArray(start, length);
    if (text.endsWith('\r'))
        text.chop(1);
    m_pos += length + 1;
    return LineState::Ready;
}

// nullopt with the next line in text, or what parse() answers meanwhile: wait for more bytes,
// or the line limit passed.
std::optional<HttpResponseParser::Progress> HttpResponseParser::takeLine(QByteArray &text) {
    switch (nextLine(text)) {
    case LineState::NeedMore:
        return compacted();
    case LineState::TooLong:
        return tooLarge(Limit::Line);
    case LineState::Ready:
        break;
    }
    return std::nullopt;
}

bool HttpResponseParser::countHeadBytes(qsizetype bytes) {
    m_headBytes += bytes;
    return m_headBytes <= m_limits.head;
}

void HttpResponseParser::appendBody(qsizetype bytes) {
    appendToBody(m_buffer.constData() + m_pos, bytes);
    m_pos += bytes;
    m_remaining -= bytes;
}

void HttpResponseParser::appendToBody(const char *bytes, qsizetype size) {
    QByteArray &body = m_response.body;
    // Grown by half again in steps of its own: the array's own growth on append held twice the
    // body at its peak (a 256 MB answer took 540 MB), this holds little more than the body.
    if (body.capacity() - body.size() < size)
        body.reserve(std::max(body.size() + size, body.size() + body.size() / 2));
    body.append(bytes, size);
}

HttpResponseParser::Progress HttpResponseParser::compacted() {
    compact();
    return Progress::NeedMore;
}

void HttpResponseParser::compact() {
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

HttpResponseParser::Progress HttpResponseParser::parse() {
    for (;;) {
        switch (m_stage) {
        case Stage::Head: {
            QByteArray text;
            const qsizetype start = m_pos;
            if (const std::optional<Progress> waiting = takeLine(text))
                return *waiting;
            if (!countHeadBytes(m_pos - start))
                return tooLarge(Limit::Head);
            // An empty line before the status line is read as the status line (and refused).
            if (!text.isEmpty() || m_headLines.isEmpty()) {
                m_headLines.append(std::move(text));
                break;
            }
            if (const std::optional<Progress> failed = endOfHead())
                return *failed;
            break;
        }
        case Stage::Body: {
            appendBody(std::min<qint64>(m_remaining, m_buffer.size() - m_pos));
            if (m_remaining > 0)
                return compacted();
            m_stage = Stage::Done;
            break;
        }
        case Stage::ChunkSize: {
            QByteArray text;
            if (const std::optional<Progress> waiting = takeLine(text))
                return *waiting;
            // Hex digits only (no sign, blank or "0x"), then extensions, which are head bytes:
            // a server could send endless ones for a byte of data each.
            const qsizetype semicolon = text.indexOf(';');
            QByteArray size = semicolon < 0 ? text : text.left(semicolon);
            if (semicolon >= 0) {
                while (size.endsWith(' ') || size.endsWith('\t'))
                    size.chop(1);
                if (!countHeadBytes(text.size() - size.size()))
                    return tooLarge(Limit::Head);
            }
            if (!isHexDigits(size))
                return invalid();
            bool ok = false;
            m_remaining = size.toLongLong(&ok, 16);
            if (!ok && isOverflowingNumber(size, 16))
                return tooLarge(Limit::Body);
            if (!ok || m_remaining < 0)
                return invalid();
            if (m_remaining > m_limits.body - m_response.body.size())
                return tooLarge(Limit::Body);
            m_stage = m_remaining == 0 ? Stage::Trailer : Stage::ChunkData;
            break;
        }
        case Stage::ChunkData: {
            appendBody(std::min<qint64>(m_remaining, m_buffer.size() - m_pos));
            if (m_remaining > 0)
                return compacted();
            m_stage = Stage::ChunkEnd;
            break;
        }
        case Stage::ChunkEnd: {
            QByteArray text;
            if (const std::optional<Progress> waiting = takeLine(text))
                return *waiting;
            if (!text.isEmpty())
                return invalid();
            m_stage = Stage::ChunkSize;
            break;
        }
        case Stage::Trailer: {
            QByteArray text;
            const qsizetype start = m_pos;
            if (const std::optional<Progress> waiting = takeLine(text))
                return *waiting;
            if (!countHeadBytes(m_pos - start))
                return tooLarge(Limit::Head);
            if (holdsControlCharacter(text))
                return invalid();
            if (text.isEmpty())
                m_stage = Stage::Done;
            break;
        }
        case Stage::ToClose:
            appendToBody(m_buffer.constData() + m_pos, m_buffer.size() - m_pos);
            m_buffer.clear();
            m_pos = 0;
            if (m_response.body.size() > m_limits.body)
                return tooLarge(Limit::Body);
            return Progress::NeedMore;
        case Stage::Done:
            return Progress::Complete;
        case Stage::Failed:
            return m_exceeded != Limit::None ? Progress::TooLarge : Progress::Invalid;
        }
    }
}

// The head's lines are all in: the status and headers of an interim answer (skipped) or of
// the answer, and how its body is framed. Returns the failure, or nullopt to go on.
std::optional<HttpResponseParser::Progress> HttpResponseParser::endOfHead() {
    const QList<QByteArray> lines = std::exchange(m_headLines, {});
    if (std::any_of(lines.begin(), lines.end(), holdsControlCharacter))
        return invalid();
    const QByteArray &status = lines.first();
    const QList<QByteArray> parts = status.split(' ');
    const QByteArray &version = parts.first();
    if (version.size() != 8 || !version.startsWith("HTTP/1.") || !isDigits(version.sliced(7)))
        return invalid();
    const QByteArray codeText = parts.value(1);
    if (codeText.size() != 3 || !isDigits(codeText))
        return invalid();
    bool ok = false;
    const int code = codeText.toInt(&ok);
    if (!ok || code < 100)
        return invalid();
    const bool http10 = parts.first() == "HTTP/1.0";
    QMap<QString, QString> headers;
    QString last;
    // A framing header given twice: the same length again may pass, anything else is refused.
    bool repeatedFraming = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &text = lines[i];
        if ((text.startsWith(' ') || text.startsWith('\t')) && !last.isEmpty()) {
            headers[last] += ' ' + QString::fromUtf8(text.trimmed());
            continue;
        }
        const qsizetype colon = text.indexOf(':');
        if (colon <= 0 || !isToken(text.left(colon)))
            return invalid();
        last = QString::fromLatin1(text.left(colon)).toLower();
        const QString value = QString::fromUtf8(text.mid(colon + 1).trimmed());
        if ((last == QLatin1String("content-length") ||
             last == QLatin1String("transfer-encoding")) &&
            headers.contains(last)) {
            if (last != QLatin1String("content-length") || headers.value(last) != value)
                return invalid();
            repeatedFraming = true;
        }
        headers.insert(last, value);
    }
    if (code < 200) {
        // 100 Continue and the like come before the answer; 101 would switch protocols,
        // which this client never asks for.
        if (code == 101)
            return invalid();
        compact();
        return std::nullopt;
    }
    m_response.status = code;
    m_response.headers = std::move(headers);

    const QString connection = m_response.headers.value("connection").toLower();
    m_keepAlive = http10 ? connection.contains("keep-alive") : !connection.contains("close");
    const auto header = [this](const char *name) { return m_response.headers.value(name); };
    const bool hasLength = m_response.headers.contains("content-length");
    const bool hasCoding = m_response.headers.contains("transfer-encoding");
    // Both framings at once, or a coding other than chunked alone, leave the answer's end in
    // doubt: refused, and the connection with it.
    if (hasLength && hasCoding)
        return invalid();
    if (hasCoding &&
        header("transfer-encoding").compare(QLatin1String("chunked"), Qt::CaseInsensitive) != 0)
        return invalid();
    if (repeatedFraming)
        m_keepAlive = false;
    if (code == 204 || code == 304) {
        m_stage = Stage::Done;
    } else if (hasCoding) {
        m_stage = Stage::ChunkSize;
    } else if (m_response.headers.contains("content-length")) {
        const QString length = header("content-length");
        if (!isDigits(length.toLatin1()))
            return invalid();
        m_remaining = length.toLongLong(&ok);
        if (!ok && isOverflowingNumber(length.toLatin1(), 10))
            return tooLarge(Limit::Body);
        if (!ok || m_remaining < 0)
            return invalid();
        // Announced is not arrived: the body grows with what comes, never sized from this.
        if (m_remaining > m_limits.body)
            return tooLarge(Limit::Body);
        m_stage = Stage::Body;
    } else {
        m_keepAlive = false;
        m_stage = Stage::ToClose;
    }
    return std::nullopt;
}
