/*
 * Turns an HTTP answer into a JSON object or into an error text a person can read.
 * decodeApiPayload() decodes the text, parses it and accepts only an object; other bodies end in a
 * Failure that quotes them through plainTechnicalResponse(). Whether the call itself succeeded is
 * a separate question, which requireApiSuccess() answers on the decoded payload.
 */
#include "service/ApiPayload.h"

#include "service/Failure.h"
#include "service/JsonValues.h"
#include "service/ResponseText.h"

#include <QRegularExpression>
#include <optional>

namespace {

QString contentTypeForMessage(const HttpResponse &response) {
    return response.header(QStringLiteral("content-type"))
        .value_or(QStringLiteral("sem content-type"));
}

QString kindName(const Json &value) {
    switch (value.type()) {
    case Json::value_t::array:
        return QStringLiteral("lista");
    case Json::value_t::string:
        return QStringLiteral("texto");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("numero inteiro");
    case Json::value_t::number_float:
        return QStringLiteral("numero decimal");
    case Json::value_t::boolean:
        return QStringLiteral("booleano");
    case Json::value_t::object:
        return QStringLiteral("objeto");
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        break;
    }
    return QStringLiteral("nulo");
}

// Answers nest a few levels. Copying and printing a value recurses once per level, so a body
// nested thousands deep would exhaust the stack: it is refused as JSON before it is built.
constexpr int maximumJsonDepth = 256;

// Gives nothing for invalid or too deeply nested text. The last argument of parse() turns
// exceptions off, so bad syntax comes back as a discarded value.
std::optional<Json> parseJson(const QString &text) {
    bool tooDeep = false;
    const auto limitDepth = [&tooDeep](int depth, Json::parse_event_t, Json &) {
        if (depth <= maximumJsonDepth)
            return true;
        // Returning false only drops the nested value and parsing goes on, so the flag is what
        // makes the whole body count as refused.
        tooDeep = true;
        return false;
    };
    Json parsed = Json::parse(text.toStdString(), limitDepth, false);
    if (tooDeep || parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

} // namespace

// The order of the checks decides the message: a redirect is reported first, even when its body
// cannot be decoded, then a readable non-JSON body, then an empty one.
Json decodeApiPayload(const HttpResponse &response) {
    std::optional<QString> text;
    try {
        text = decodeResponseText(response);
    } catch (const Failure &) {
        // Falls to the messages below; the decoding failure itself surfaces there.
    }
    std::optional<Json> parsed = text ? parseJson(*text) : std::nullopt;

    if (!parsed) {
        if (response.status >= 300 && response.status <= 399) {
            throw Failure::program(QStringLiteral("A API redirecionou a requisicao. Verifique se "
                                                  "a rota publica do trasvik foi publicada."));
        }
        // Decoded again outside the try block: if the first attempt failed, the same failure is
        // now thrown to the caller. Otherwise this is the text that did not parse.
        const QString technical = plainTechnicalResponse(decodeResponseText(response));
        if (!technical.isEmpty()) {
            throw Failure::program(
                QStringLiteral("A API retornou uma mensagem tecnica em vez de JSON: ") + technical);
        }
        throw Failure::program(QStringLiteral("A API retornou uma resposta invalida. HTTP ") +
                               QString::number(response.status) + QStringLiteral(", ") +
                               contentTypeForMessage(response) +
                               QStringLiteral(". Corpo vazio ou JSON invalido."));
    }

    if (parsed->is_object())
        return *std::move(parsed);

    // The text is present here, since a parsed value can only have come from it. A body of [1,2]
    // arrives here and is reported as "lista".
    QString body = plainTechnicalResponse(*text);
    if (body.isEmpty())
        body = QStringLiteral("(vazio)");
    throw Failure::program(
        QStringLiteral("A API retornou JSON, mas nao no formato esperado. HTTP ") +
        QString::number(response.status) + QStringLiteral(", ") + contentTypeForMessage(response) +
        QStringLiteral(". Tipo: ") + kindName(*parsed) + QStringLiteral(". Corpo: ") + body);
}

// Tags go first, then entities, then runs of white space shrink to one space:
// "<b>Erro</b><br>A&nbsp;B" becomes "Erro A B".
QString plainTechnicalResponse(const QString &text) {
    static const QRegularExpression lineBreakTag(
        QStringLiteral("<br\\s*/?>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression anyTag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);

    QString plain = text;
    plain.replace(lineBreakTag, QStringLiteral("\n"));
    plain.replace(anyTag, QStringLiteral(" "));
    // One pass per entity, "&amp;" last, so "&amp;lt;" ends as "&lt;".
    plain.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // Entities are decoded after the tags are removed, so an escaped "&lt;b&gt;" survives as the
    // visible text "<b>".
    plain.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    plain.replace(QStringLiteral("&#039;"), QStringLiteral("'"));
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    plain.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // Splitting also removes the line breaks made from <br>, which leaves a single line.
    plain = plain.split(whiteSpace, Qt::SkipEmptyParts).join(QLatin1Char(' ')).trimmed();

    // Counted in UTF-16 units, before the three dots: a longer text ends up with 243 at most, or
    // 242 when a surrogate pair would be split.
    constexpr qsizetype limit = 240;
    if (plain.size() <= limit)
        return plain;
    qsizetype cut = limit;
    // Never leave half of a surrogate pair behind.
    if (plain.at(cut - 1).isHighSurrogate())
        --cut;
    return plain.left(cut) + QStringLiteral("...");
}

// Both parts must hold: a 200 answer without a true "ok" fails, and so does a 500 answer that has
// one.
bool isApiSuccess(const HttpResponse &response, const Json &payload) {
    return response.status < 400 && jsonIsTrueAt(payload, "ok");
}

void requireApiSuccess(const HttpResponse &response, const Json &payload,
                       const QString &fallbackMessage) {
    if (isApiSuccess(response, payload))
        return;
    // The checks run in this order because reading a missing key from a const Json object is not
    // allowed; contains() must come before the index.
    const bool hasMessage =
        payload.is_object() && payload.contains("message") && !payload["message"].is_null();
    throw Failure::program(hasMessage ? jsonText(payload["message"]) : fallbackMessage);
}
