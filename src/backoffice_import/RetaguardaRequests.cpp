/*
 * Reads single values out of the service's JSON answers; absent ones come back empty, except a
 * missing issuer, which throws.
 */
#include "backoffice_import/RetaguardaRequests.h"

#include "service/Failure.h"
#include "service/JsonValues.h"

#include <QRegularExpression>

// Keeps "not given" apart from a real 0: absent, null or non-whole values give nullopt. A value of
// 12.5 fails the pattern, while -7 passes and is converted.
std::optional<std::int64_t> givenWholeNumber(const Json &object, std::string_view key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(jsonText(*found)).hasMatch())
        return std::nullopt;
    return jsonWholeNumber(*found);
}

// A missing key or another type gives an empty object, so callers can look up further keys without
// checking.
Json objectAt(const Json &object, std::string_view key) {
    if (object.is_object()) {
        const auto found = object.find(key);
        if (found != object.end() && found->is_object())
            return *found;
    }
    return Json::object();
}

std::optional<QString> uploadAnswerSourceDir(const Json &payload) {
    const auto sourceDir = payload.find("source_dir");
    if (sourceDir == payload.end() || sourceDir->is_null())
        return std::nullopt;
    return jsonText(*sourceDir);
}

Json foundIssuer(const ApiAnswer &answer) {
    answer.require(QStringLiteral("Nao encontrado"));
    const auto issuer = answer.payload.find("emitente");
    // An accepted answer can still lack an issuer; the service's own message, when present,
    // replaces the general text.
    if (issuer == answer.payload.end() || !issuer->is_object()) {
        const QString message = jsonTextAt(answer.payload, "message");
        throw Failure::program(message.isEmpty() ? QStringLiteral("Nao encontrado") : message);
    }
    return *issuer;
}
