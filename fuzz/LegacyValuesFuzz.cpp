// The rules every value of the legacy point-of-sale database is read by, and the JSON text
// those values end up in.
//
// Input: the first byte picks the column type (null, integer, real, text, blob); an integer
// or a real takes the next 8 bytes (little-endian, zero-padded); a text or blob takes all
// the remaining bytes.

#include "FuzzSupport.h"
#include "core/JsonTextWriter.h"
#include "pos_import/LegacyValues.h"
#include "service/Failure.h"
#include "service/Json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

bool isValidUtf8(const std::string &text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() ==
           QByteArray(text.data(), qsizetype(text.size()));
}

void checkText(const std::string &text) {
    FUZZ_CHECK(isValidUtf8(text));
    FUZZ_CHECK(legacy::trimmed(text) == text);
}

// A numeric rule of a text or blob must fail the read with the program's own failure.
template <typename Read> void checkFailsNotNumeric(Read read) {
    bool failed = false;
    try {
        read();
    } catch (const Failure &failure) {
        failed = failure.isProgramFailure();
    }
    FUZZ_CHECK(failed);
}

// The JSON text written for a record equals nlohmann's dump() of the same values.
void checkJsonText(const std::string &text, double number, const std::vector<std::string> &list) {
    std::string out;
    JsonTextWriter writer(out);
    writer.beginArray();
    writer.string(text);
    writer.number(number);
    writer.beginArray();
    for (const std::string &item : list)
        writer.string(item);
    writer.endArray();
    writer.endArray();
    const Json value = Json::array({text, number, list});
    FUZZ_CHECK(out == value.dump());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto type = static_cast<SqlValue::Type>(data[0] % 5);
    const std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
    unsigned char word[8] = {};
    std::memcpy(word, rest.data(), std::min<std::size_t>(rest.size(), 8));

    SqlValue value;
    switch (type) {
    case SqlValue::Type::Null:
        value = SqlValue::null();
        break;
    case SqlValue::Type::Integer: {
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | word[i];
        value = SqlValue::ofInteger(std::int64_t(bits));
        break;
    }
    case SqlValue::Type::Real: {
        double real = 0;
        std::memcpy(&real, word, sizeof real);
        value = SqlValue::ofReal(real);
        break;
    }
    case SqlValue::Type::Text:
        value = SqlValue::ofText(rest);
        break;
    case SqlValue::Type::Blob:
        value = SqlValue::ofBlob(rest);
        break;
    }

    const std::string text = legacy::text(value);
    checkText(text);
    FUZZ_CHECK(legacy::blobText(value) == text);
    const double decimal = legacy::decimal(value);
    FUZZ_CHECK(std::isfinite(decimal));

    switch (value.type) {
    case SqlValue::Type::Null:
        FUZZ_CHECK(text.empty() && decimal == 0);
        FUZZ_CHECK(!legacy::flag(value, "coluna") && legacy::wholeCode(value, "coluna") == -1);
        break;
    case SqlValue::Type::Integer:
        FUZZ_CHECK(text == std::to_string(value.integer));
        FUZZ_CHECK(legacy::flag(value, "coluna") == (value.integer == 1));
        FUZZ_CHECK(legacy::wholeCode(value, "coluna") == value.integer);
        break;
    case SqlValue::Type::Real: {
        legacy::flag(value, "coluna");
        legacy::wholeCode(value, "coluna");
        if (std::isfinite(value.real)) {
            // The shortest text reads back to the very same number.
            double back = 0;
            const char *begin = text.data();
            const auto parsed = std::from_chars(begin, begin + text.size(), back);
            FUZZ_CHECK(parsed.ec == std::errc() && parsed.ptr == begin + text.size());
            FUZZ_CHECK(back == value.real && std::signbit(back) == std::signbit(value.real));
            FUZZ_CHECK(decimal == value.real);
        } else {
            FUZZ_CHECK(decimal == 0);
        }
        break;
    }
    case SqlValue::Type::Text:
    case SqlValue::Type::Blob:
        checkFailsNotNumeric([&] { legacy::flag(value, "coluna"); });
        checkFailsNotNumeric([&] { legacy::wholeCode(value, "coluna"); });
        if (isValidUtf8(std::string(rest)))
            FUZZ_CHECK(text == legacy::trimmed(rest));
        break;
    }

    const std::vector<std::string> barcodes = legacy::splitBarcodes(rest);
    for (const std::string &barcode : barcodes) {
        FUZZ_CHECK(!barcode.empty());
        FUZZ_CHECK(barcode.find('|') == std::string::npos);
        checkText(barcode);
    }
    checkText(std::string(legacy::trimmed(legacy::validUtf8(rest))));
    checkJsonText(text, decimal, barcodes);
    return 0;
}
