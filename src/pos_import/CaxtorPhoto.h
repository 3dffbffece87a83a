#pragma once

#include "pos_import/SqlRow.h"

#include <QString>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>

class JsonTextWriter;

// A product photo, already in Base64; empty when the column held no blob bytes.
struct CaxtorPhoto {
    std::string legacy_id;
    std::string product_legacy_id;
    std::string blob_base64;
    bool is_main = false;

    static CaxtorPhoto fromRow(const SqlRow &row);
    // Also writes mime_type "image/jpeg", whatever the bytes are.
    nlohmann::ordered_json toJson() const;
    void writeJson(JsonTextWriter &writer) const;
    // Writes the photo of `row` as writeJson would, encoding the blob straight into the text
    // (a large photo is then held once as bytes and once as the body); false, writing nothing,
    // when the row has no blob bytes to send.
    static bool writeRow(const SqlRow &row, JsonTextWriter &writer);
    // The most writeRow can add to a body for `row`, its comma and escapes included.
    static std::size_t mostBytesOf(const SqlRow &row);
    // The most bytes a blob may have for its photo to fit in a body of `bodyBytes`, whatever
    // its ids: beyond it the Base64 text alone passes the body's limit.
    static std::size_t mostBlobBytesFor(std::size_t bodyBytes);
    // What the person reads when photo `id` of product `product` fits in no body of `bodyBytes`.
    static QString tooLargeText(const std::string &id, const std::string &product,
                                std::size_t bodyBytes);

    // The keys in the order they are sent; toJson and writeJson both follow this list.
    template <class Visitor> void visitFields(Visitor &visit) const {
        visit("legacy_id", legacy_id);
        visit("product_legacy_id", product_legacy_id);
        visit("blob_base64", blob_base64);
        visit("mime_type", "image/jpeg");
        visit("is_main", is_main);
    }
};
