#pragma once

#include "pos_import/SqlRow.h"

#include <nlohmann/json_fwd.hpp>
#include <string>

// A product photo, already in Base64; empty when the column held no blob bytes.
struct CaxtorPhoto {
    std::string legacy_id;
    std::string product_legacy_id;
    std::string blob_base64;
    bool is_main = false;

    static CaxtorPhoto fromRow(const SqlRow &row);
    // Also writes mime_type "image/jpeg", whatever the bytes are.
    nlohmann::ordered_json toJson() const;
};
