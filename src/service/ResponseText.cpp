/*
 * Turns a response body into text in three steps: responseCharset picks the charset from the
 * content-type, requireDecodable checks the whole body against it and decodeValid converts the
 * bytes. The order matters, since decodeValid reports no error of its own. Both public decoders
 * follow this path and differ only in how much of the body they convert.
 */
#include "service/ResponseText.h"

#include "service/Failure.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace {

using Charset = ResponseCharset;

struct ContentType {
    QString mediaType; // lower case
    std::optional<QString> charset;
};

// The registered names and aliases of the three charsets we read.
std::optional<Charset> charsetNamed(const QString &name) {
    static const QStringList utf8 = {QStringLiteral("utf-8"), QStringLiteral("utf8"),
                                     QStringLiteral("csutf8"), QStringLiteral("unicode-1-1-utf-8"),
                                     QStringLiteral("unicode-2-0-utf-8")};
    static const QStringList latin1 = {QStringLiteral("iso-8859-1"),
                                       QStringLiteral("iso_8859-1"),
                                       QStringLiteral("iso_8859-1:1987"),
                                       QStringLiteral("iso8859-1"),
                                       QStringLiteral("iso-ir-100"),
                                       QStringLiteral("latin1"),
                                       QStringLiteral("l1"),
                                       QStringLiteral("ibm819"),
                                       QStringLiteral("cp819"),
                                       QStringLiteral("csisolatin1")};
    static const QStringList ascii = {QStringLiteral("us-ascii"),
                                      QStringLiteral("ascii"),
                                      QStringLiteral("us"),
                                      QStringLiteral("iso646-us"),
                                      QStringLiteral("ansi_x3.4-1968"),
                                      QStringLiteral("ansi_x3.4-1986"),
                                      QStringLiteral("iso-ir-6"),
                                      QStringLiteral("iso_646.irv:1991"),
                                      QStringLiteral("ibm367"),
                                      QStringLiteral("cp367"),
                                      QStringLiteral("csascii")};
    // The lists are in lower case, so UTF-8 and utf-8 are the same name. Nothing is trimmed: a
    // quoted name with a blank inside matches none of them.
    const QString lower = name.toLower();
    if (utf8.contains(lower))
        return Charset::Utf8;
    if (latin1.contains(lower))
        return Charset::Latin1;
    if (ascii.contains(lower))
        return Charset::Ascii;
    return std::nullopt;
}

// "type/subtype" followed by "; name=value" parameters, the value a token or a quoted string.
std::optional<ContentType> parseContentType(const QString &header) {
    static const QRegularExpression mediaTypePattern(
        QStringLiteral("^\\s*([!#$%&'*+.^_`|~0-9A-Za-z-]+/[!#$%&'*+.^_`|~0-9A-Za-z-]+)\\s*"));
    // \G ties the match to the given offset, so text between parameters is never skipped. The
    // optional group accepts a bare semicolon, as in text/plain;;charset=utf-8, where the first
    // one matches alone.
    static const QRegularExpression parameterPattern(QStringLiteral(
        "\\G;\\s*(?:([!#$%&'*+.^_`|~0-9A-Za-z-]+)\\s*=\\s*([!#$%&'*+.^_`|~0-9A-Za-z-]+|"
        "\"(?:[^\"\\\\]|\\\\.)*\")\\s*)?"));
    const QRegularExpressionMatch media = mediaTypePattern.match(header);
    if (!media.hasMatch())
        return std::nullopt;
    ContentType contentType{media.captured(1).toLower(), std::nullopt};
    qsizetype at = media.capturedEnd();
    while (at < header.size()) {
        const QRegularExpressionMatch parameter = parameterPattern.match(header, at);
        // Leftover text that does not start a parameter spoils the whole header: text/html
        // charset=utf-8 has no semicolon, so the result is nullopt. An accepted match takes at
        // least the semicolon, which keeps the loop moving.
        if (!parameter.hasMatch() || parameter.capturedLength() == 0)
            return std::nullopt;
        at = parameter.capturedEnd();
        if (parameter.captured(1).compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0)
            continue;
        QString value = parameter.captured(2);
        if (value.startsWith(QLatin1Char('"'))) {
            value = value.mid(1, value.size() - 2);
            static const QRegularExpression escaped(QStringLiteral("\\\\(.)"));
            value.replace(escaped, QStringLiteral("\\1"));
        }
        // A repeated charset parameter overwrites the earlier one, so the last counts.
        contentType.charset = value;
    }
    return contentType;
}

QString charsetName(Charset charset) {
    switch (charset) {
    case Charset::Utf8:
        return QStringLiteral("UTF-8");
    case Charset::Ascii:
        return QStringLiteral("US-ASCII");
    case Charset::Latin1:
        break;
    }
    return QStringLiteral("ISO-8859-1");
}

bool isContinuationByte(char byte) {
    // Continuation bytes have the form 10xxxxxx: in C3 A9 the mask gives C0 for the first byte and
    // 80 for the second.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Strict UTF-8 as Qt reads it, checked in pieces cut between characters, so that a body of
// hundreds of megabytes is checked without being decoded whole.
bool isValidUtf8(QByteArrayView bytes) {
    constexpr qsizetype piece = 64 * 1024;
    // Stateless, so that a sequence cut off at the end of the body counts as invalid.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // One buffer serves all pieces: the end of a piece only moves back, so none is longer than 64
    // KiB.
    QList<QChar> decoded(decoder.requiredSpace(piece + 4));
    for (qsizetype at = 0; at < bytes.size();) {
        // Suppose E2 82 AC starts at byte 65535. The first cut falls on 82 at 65536, steps back
        // once to E2 and leaves the character whole for the next piece. A full piece loses three
        // bytes at most, so every round advances.
        qsizetype end = std::min(bytes.size(), at + piece);
        // A character's continuation bytes stay with it (at most three of them).
        for (int back = 0; end < bytes.size() && back < 3 && isContinuationByte(bytes[end]); ++back)
            --end;
        decoder.appendToBuffer(decoded.data(), bytes.sliced(at, end - at));
        if (decoder.hasError())
            return false;
        at = end;
    }
    return true;
}

bool isAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

bool isDecodable(QByteArrayView bytes, Charset charset) {
    switch (charset) {
    case Charset::Latin1:
        // Every byte value is a character in ISO-8859-1, so there is nothing to check.
        return true;
    case Charset::Ascii:
        return isAscii(bytes);
    case Charset::Utf8:
        break;
    }
    return isValidUtf8(bytes);
}

QString decodeValid(QByteArrayView bytes, Charset charset) {
    // US-ASCII is a subset of ISO-8859-1, so one conversion serves both.
    if (charset != Charset::Utf8)
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace

ResponseCharset responseCharset(const HttpResponse &response) {
    const std::optional<QString> header = response.header(QStringLiteral("content-type"));
    // Used when the header is missing: not being JSON and naming no charset, it leads to
    // ISO-8859-1.
    ContentType contentType{QStringLiteral("application/octet-stream"), std::nullopt};
    if (header) {
        const std::optional<ContentType> parsed = parseContentType(*header);
        if (!parsed) {
            // The header is filled in last, so a %1 inside it is not taken for a placeholder.
            throw Failure::platform(
                QStringLiteral("A resposta da API (HTTP %1) traz um content-type que nao pode "
                               "ser interpretado: %2")
                    .arg(response.status)
                    .arg(*header));
        }
        contentType = *parsed;
    }
    if (!contentType.charset)
        return contentType.mediaType == QLatin1String("application/json") ? Charset::Utf8
                                                                          : Charset::Latin1;
    // An unknown name gives ISO-8859-1 even for application/json; the UTF-8 default holds only
    // when no charset is named.
    return charsetNamed(*contentType.charset).value_or(Charset::Latin1);
}

void requireDecodable(const HttpResponse &response, ResponseCharset charset) {
    if (isDecodable(response.body, charset))
        return;
    throw Failure::platform(QStringLiteral("A resposta da API (HTTP %1) nao pode ser lida "
                                           "como %2: contem bytes invalidos nessa "
                                           "codificacao.")
                                .arg(response.status)
                                .arg(charsetName(charset)));
}

QString decodeResponseText(const HttpResponse &response) {
    const Charset charset = responseCharset(response);
    requireDecodable(response, charset);
    return decodeValid(response.body, charset);
}

QString decodeResponseTextStart(const HttpResponse &response, qsizetype maximumBytes) {
    const Charset charset = responseCharset(response);
    // The check covers the whole body before the cut, so a character split by maximumBytes is not
    // mistaken for an invalid one.
    requireDecodable(response, charset);
    const QByteArrayView body(response.body);
    // For 61 C3 A9 and a limit of 2, the end lands on A9, steps back to C3 and stops: one
    // character is decoded. A limit at or past the body's size takes all of it.
    qsizetype end = std::min(body.size(), maximumBytes);
    for (int back = 0; end < body.size() && back < 3 && end > 0 && isContinuationByte(body[end]);
         ++back)
        --end;
    return decodeValid(body.first(end), charset);
}
