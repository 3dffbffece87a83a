#pragma once

#include <cstdint>
#include <string>

// Writes a large synthetic legacy point-of-sale database. At scale 1: 20k products with three
// barcodes each, 20k customers, 150k finished sales with 450k items and 180k payments, 60k
// invoices with 5-10 KB of XML (half as text, half as blobs), 8k stock entries with 40k items,
// 5k loose adjustments and 4k photos of 20-60 KB, about 0.7 GB. Every count grows with the scale.
struct SyntheticPosOptions {
    // Multiplies every count; below 1 for small smoke-test databases.
    double scale = 1;
    bool barcodeIndex = true;
    // Products written instead of the scaled count (0: scaled).
    std::int64_t products = 0;
    // Each product name padded with words to this many bytes (0: names as they come), for a
    // database made mostly of names.
    int productNameBytes = 0;
    std::uint64_t seed = 20240611;
};

namespace SyntheticPosDatabase {

// Writes the whole database into a fresh file at path (an existing file is replaced) inside
// one transaction. Throws std::runtime_error on any SQLite failure.
void write(const std::string &path, const SyntheticPosOptions &options);

} // namespace SyntheticPosDatabase
