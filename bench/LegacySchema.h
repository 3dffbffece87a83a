#pragma once

// DDL of a synthetic legacy point-of-sale database: the tables and columns the reader uses,
// with the loose column types such files carry (numbers may arrive as text with a decimal
// comma, XML as text or as blobs).
namespace LegacySchema {

extern const char *const tables;

// Indexes on the foreign-key columns that customer databases usually have. The barcode one
// is kept apart because many customer databases lack it.
extern const char *const foreignKeyIndexes;
extern const char *const barcodeIndex;

} // namespace LegacySchema
