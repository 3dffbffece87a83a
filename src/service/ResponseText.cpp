/*
 * Decodes a response body into text, refusing bytes that don't fit the chosen charset instead of
 * replacing them. The content-type header is split into media type and charset parameter, the
 * charset name is mapped to one of three supported encodings, and the body is then decoded
 * strictly in that one. An unparsable header and an invalid byte both end in a platform failure
 * that carries the HTTP status.
 */
#include "service/ResponseText.h"

#include "service/Failure.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <optional>

namespace {

enum class Charset { Utf8, Latin1, Ascii };

struct ContentType {
    QString mediaType; // lower case
    // As received, without quotes and escapes; nullopt when the header has no such parameter.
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
    // The lists above are in lower case, so "UTF-8" is found as "utf-8".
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
    // \G ties each match to the offset where the last one ended, so stray text between parameters
    // makes the header invalid. The name=value part is optional, which lets a lone or trailing ";"
    // pass.
    static const QRegularExpression parameterPattern(QStringLiteral(
        "\\G;\\s*(?:([!#$%&'*+.^_`|~0-9A-Za-z-]+)\\s*=\\s*([!#$%&'*+.^_`|~0-9A-Za-z-]+|"
        "\"(?:[^\"\\\\]|\\\\.)*\")\\s*)?"));
    const QRegularExpressionMatch media = mediaTypePattern.match(header);
    if (!media.hasMatch())
        return std::nullopt;
    ContentType contentType{media.captured(1).toLower(), std::nullopt};
    qsizetype at = media.capturedEnd();
    // Must consume the header to its end. For `Application/JSON; charset="UTF-8"` the media type
    // is "application/json", and a single round takes the rest and yields UTF-8.
    while (at < header.size()) {
        const QRegularExpressionMatch parameter = parameterPattern.match(header, at);
        if (!parameter.hasMatch() || parameter.capturedLength() == 0)
            return std::nullopt;
        at = parameter.capturedEnd();
        // A bare ";" leaves the name empty and is skipped here too.
        if (parameter.captured(1).compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0)
            continue;
        QString value = parameter.captured(2);
        if (value.startsWith(QLatin1Char('"'))) {
            // Drops the two quotes: `"utf-8"` has 7 characters, and the 5 from index 1 remain.
            value = value.mid(1, value.size() - 2);
            static const QRegularExpression escaped(QStringLiteral("\\\\(.)"));
            // Undoes quoted pairs: a backslash followed by a character becomes that character.
            value.replace(escaped, QStringLiteral("\\1"));
        }
        // When the parameter is repeated, the last one wins.
        contentType.charset = value;
    }
    return contentType;
}

// Used for the failure message only.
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

std::optional<QString> decodeStrictly(const QByteArray &bytes, Charset charset) {
    switch (charset) {
    case Charset::Latin1:
        // Each byte value is a Latin-1 character, so this case can't fail.
        return QString::fromLatin1(bytes);
    case Charset::Ascii:
        for (const char byte : bytes) {
            // Where char is signed, a byte such as 0xE9 is negative and would pass the comparison
            // without the cast.
            if (static_cast<unsigned char>(byte) >= 0x80)
                return std::nullopt;
        }
        return QString::fromLatin1(bytes);
    case Charset::Utf8:
        break;
    }
    // Stateless, so that a sequence cut off at the end of the body counts as invalid.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString decodeResponseText(const HttpResponse &response) {
    const std::optional<QString> header = response.header(QStringLiteral("content-type"));
    // Stands in when there is no header: not JSON and without a charset, so the body is read as
    // Latin-1.
    ContentType contentType{QStringLiteral("application/octet-stream"), std::nullopt};
    if (header) {
        const std::optional<ContentType> parsed = parseContentType(*header);
        if (!parsed) {
            // The header text is inserted last, so a "%1" inside it is not taken for a
            // placeholder.
            throw Failure::platform(
                QStringLiteral("A resposta da API (HTTP %1) traz um content-type que nao pode "
                               "ser interpretado: %2")
                    .arg(response.status)
                    .arg(*header));
        }
        contentType = *parsed;
    }
    Charset charset = Charset::Latin1;
    // The UTF-8 default for JSON applies only when no charset is given. A charset that is given
    // but not recognised leaves Latin-1 in place, even for JSON: "application/json;
    // charset=utf-16" is decoded as Latin-1.
    if (!contentType.charset) {
        if (contentType.mediaType == QLatin1String("application/json"))
            charset = Charset::Utf8;
    } else if (const std::optional<Charset> named = charsetNamed(*contentType.charset)) {
        charset = *named;
    }
    std::optional<QString> text = decodeStrictly(response.body, charset);
    if (!text) {
        throw Failure::platform(QStringLiteral("A resposta da API (HTTP %1) nao pode ser lida "
                                               "como %2: contem bytes invalidos nessa "
                                               "codificacao.")
                                    .arg(response.status)
                                    .arg(charsetName(charset)));
    }
    return *std::move(text);
}
