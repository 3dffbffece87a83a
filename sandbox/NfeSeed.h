#pragma once

#include <string>

namespace SQLite {
class Database;
}

namespace sandbox {

// "19.816.041/0001-88" and "19816041000188" name the same issuer: letters (upper case) and
// digits only.
std::string nfeDocumentKey(const std::string &document);

// Fills the accountant's NF-e table (w_nfe, w_nfe_item) with the notes of two issuers: the
// supermarket of the demo CAXTOR base (25 products, 12 participants, more than 8 tax
// combinations) and a small bakery (6 products, 3 participants). Deterministic.
void seedNfeTable(SQLite::Database &db);

} // namespace sandbox
