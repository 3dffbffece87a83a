#include "pos_import/CaxtorPhoto.h"

#include "pos_import/LegacyValues.h"
#include "pos_import/RecordJson.h"

namespace {

// Standard Base64 with "=" padding and no line breaks, written straight into the record.
std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned v = (p[i] << 16) | (two ? p[i + 1] << 8 : 0);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += two ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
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
