#include "pos_import/CaxtorPhoto.h"

#include "core/Base64.h"
#include "core/JsonTextWriter.h"
#include "core/RecordJson.h"
#include "pos_import/LegacyValues.h"

CaxtorPhoto CaxtorPhoto::fromRow(const SqlRow &row) {
    CaxtorPhoto photo;
    photo.legacy_id = legacy::text(row["id_prod_foto"]);
    photo.product_legacy_id = legacy::text(row["id_produto"]);
    const SqlValue foto = row["foto"];
    if (foto.type == SqlValue::Type::Blob)
        photo.blob_base64 = base64Of(foto.bytes);
    photo.is_main = legacy::flag(row, "principal");
    return photo;
}

Json CaxtorPhoto::toJson() const {
    return recordJson(*this);
}

void CaxtorPhoto::writeJson(JsonTextWriter &writer) const {
    writeRecord(writer, *this);
}

std::size_t CaxtorPhoto::mostBytesOf(const SqlRow &row) {
    const SqlValue foto = row["foto"];
    const std::size_t blob =
        foto.type == SqlValue::Type::Blob ? base64Length(foto.bytes.size()) : 0;
    // An id escaped takes at most six bytes a byte (a control character); keys, quotes and the rest
    // of the object fit in the last term.
    const std::size_t ids =
        legacy::text(row["id_prod_foto"]).size() + legacy::text(row["id_produto"]).size();
    return blob + 6 * ids + 128;
}

std::size_t CaxtorPhoto::mostBlobBytesFor(std::size_t bodyBytes) {
    // The object's keys, quotes and brackets take less than the last term of mostBytesOf.
    return bodyBytes > 128 ? (bodyBytes - 128) / 4 * 3 : 0;
}

QString CaxtorPhoto::tooLargeText(const std::string &id, const std::string &product,
                                  std::size_t bodyBytes) {
    return QStringLiteral("A foto %1 do produto %2 passa sozinha do limite de %3 MB por "
                          "requisicao.")
        .arg(QString::fromStdString(id), QString::fromStdString(product),
             JsonTextWriter::megabytes(bodyBytes));
}

bool CaxtorPhoto::writeRow(const SqlRow &row, JsonTextWriter &writer) {
    // Read as fromRow reads them, so a failing value stops the row before anything is written.
    const std::string id = legacy::text(row["id_prod_foto"]);
    const std::string product = legacy::text(row["id_produto"]);
    const SqlValue foto = row["foto"];
    const bool main = legacy::flag(row, "principal");
    if (foto.type != SqlValue::Type::Blob || foto.bytes.empty())
        return false;
    // The keys of visitFields, with the blob's text written from SQLite's own bytes.
    writer.beginObject();
    writer.key("legacy_id");
    writer.string(id);
    writer.key("product_legacy_id");
    writer.string(product);
    writer.key("blob_base64");
    writeBase64String(writer, foto.bytes);
    writer.key("mime_type");
    writer.string("image/jpeg");
    writer.key("is_main");
    writer.boolean(main);
    writer.endObject();
    return true;
}
