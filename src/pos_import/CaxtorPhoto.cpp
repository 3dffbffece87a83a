#include "pos_import/CaxtorPhoto.h"

#include "core/RecordJson.h"
#include "pos_import/LegacyValues.h"

#include <array>
#include <cstring>

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits: a photo's bytes take two lookups per three.
constexpr std::array<std::array<char, 2>, 4096> pairs = [] {
    std::array<std::array<char, 2>, 4096> table{};
    for (unsigned v = 0; v < 4096; ++v)
        table[v] = {alphabet[v >> 6], alphabet[v & 63]};
    return table;
}();

// Standard Base64 with "=" padding and no line breaks, written straight into the record.
std::string base64(std::string_view bytes) {
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char *o = out.data();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3, o += 4) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        std::memcpy(o, pairs[v >> 12].data(), 2);
        std::memcpy(o + 2, pairs[v & 4095].data(), 2);
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned v = (p[i] << 16) | (two ? p[i + 1] << 8 : 0);
        o[0] = alphabet[v >> 18];
        o[1] = alphabet[(v >> 12) & 63];
        if (two)
            o[2] = alphabet[(v >> 6) & 63];
    }
    return out;
}

} // namespace

CaxtorPhoto CaxtorPhoto::fromRow(const SqlRow &row) {
    CaxtorPhoto photo;
    photo.legacy_id = legacy::text(row["id_prod_foto"]);
    photo.product_legacy_id = legacy::text(row["id_produto"]);
    const SqlValue foto = row["foto"];
    if (foto.type == SqlValue::Type::Blob)
        photo.blob_base64 = base64(foto.bytes);
    photo.is_main = legacy::flag(row, "principal");
    return photo;
}

Json CaxtorPhoto::toJson() const {
    return recordJson(*this);
}

void CaxtorPhoto::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}
