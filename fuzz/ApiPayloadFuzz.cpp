// The decoding every answer of the service goes through, and the readings of its values.

#include "FuzzSupport.h"
#include "service/ApiPayload.h"
#include "service/Failure.h"
#include "service/JsonValues.h"

#include <limits>

namespace {

// Turns the input into an HTTP response and checks that the different ways of reading it agree.
// The raw body first goes through the plain-text shortening; then the payload is decoded, each
// member is read both directly and by key, and the two success tests are compared. A Failure from
// decoding is an accepted outcome, while a failed FUZZ_CHECK aborts and other exceptions escape as
// findings.
void checkPlainText(const QString &text) {
    const QString plain = plainTechnicalResponse(text);
    FUZZ_CHECK(plain.size() <= 243);
    if (plain.endsWith(QStringLiteral("..."))) {
        const QString kept = plain.chopped(3);
        // The cut must not split a surrogate pair: U+1F600 is D83D DE00, and the kept text may not
        // end in D83D.
        FUZZ_CHECK(kept.isEmpty() || !kept.back().isHighSurrogate());
    }
}

void checkReadings(const Json &value) {
    const QString text = jsonText(value);
    if (value.is_string())
        FUZZ_CHECK(text == QString::fromStdString(value.get<std::string>()));
    if (value.is_null())
        FUZZ_CHECK(text.isEmpty());
    const std::int64_t whole = jsonWholeNumber(value);
    // Compares type() because is_number_integer() is also true for unsigned values, which may not
    // fit in int64.
    if (value.type() == Json::value_t::number_integer)
        FUZZ_CHECK(whole == value.get<std::int64_t>());
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        FUZZ_CHECK(whole == std::int64_t(value.get<std::uint64_t>()));
    // Only a real boolean counts: the number 1 and the string "true" must both read as false.
    FUZZ_CHECK(jsonIsTrue(value) == (value.is_boolean() && value.get<bool>()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const HttpResponse response = fuzz::responseFromInput(data, size);
    checkPlainText(QString::fromUtf8(response.body));
    checkPlainText(QString::fromLatin1(response.body));

    Json payload;
    try {
        payload = decodeApiPayload(response);
    } catch (const Failure &) {
        // Its own messages, or the failure to decode the body in its charset.
        return 0;
    }
    FUZZ_CHECK(payload.is_object());
    for (const auto &[key, value] : payload.items()) {
        checkReadings(value);
        FUZZ_CHECK(jsonTextAt(payload, key) == jsonText(value));
        FUZZ_CHECK(jsonWholeNumberAt(payload, key) == jsonWholeNumber(value));
        FUZZ_CHECK(jsonIsTrueAt(payload, key) == jsonIsTrue(value));
    }
    const bool success = isApiSuccess(response, payload);
    try {
        requireApiSuccess(response, payload, QStringLiteral("Falhou"));
        // Sits inside the try without being swallowed, because FUZZ_CHECK aborts instead of
        // throwing. Returning must mean success, and a Failure the opposite.
        FUZZ_CHECK(success);
    } catch (const Failure &) {
        FUZZ_CHECK(!success);
    }
    return 0;
}
