#pragma once

#include "pos_import/CaxtorImportReading.h"

#include <cstddef>
#include <vector>

class SqlConnection;

// What a run will read, checked before it sends anything: a table or column that the file
// lacks fails SQLite's prepare of the query that names it, and a damaged page fails the page
// check, where otherwise the run would stop halfway, the batch open and part of it sent.
namespace caxtor_check {

// Prepares every query that the catalogs and the streams of `kinds` run, after sorting the
// products' order that the product queries walk (the products stage would sort it anyway).
// Throws Failure with SQLite's text inside one of the import's own.
void prepareQueries(SqlConnection &connection, const std::vector<CaxtorRecordKind> &kinds);

// PRAGMA quick_check over the whole file: every page read once, about as long as reading the
// file from the page cache. Throws Failure naming the first problem found.
void checkPages(SqlConnection &connection);

// A photo whose Base64 text alone passes a request body of `maxBodyBytes`: the photos stage
// would stop at it, after every other stage was sent. Throws Failure with the photos stage's
// own text. Reads the blobs' sizes only.
void checkPhotoSizes(SqlConnection &connection, std::size_t maxBodyBytes);

} // namespace caxtor_check
