#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SqlConnection;

// The rowids of every product row in the order of the products query, exactly as SQLite's
// ORDER BY descricao COLLATE NOCASE, id_produto, rowid gives it (caxtor_queries::productOrder),
// sorted in memory so that no sort writes the products' names to the temporary folder: a
// database made mostly of names would need the room of its names twice.
//
// Each product is held by a key of a few dozen bytes: its rowid, its id when that is a number,
// and the first bytes of its description as NOCASE compares them. Products whose keys do not
// decide between them (descriptions that agree in those first bytes, or equal descriptions with
// ids that are text) have their full values read again, as many at a time as fit in
// `runBytes`; beyond that, two by two. Memory: about 56 bytes per product.
namespace product_order {

inline constexpr std::size_t defaultRunBytes = std::size_t(16) << 20;

std::vector<std::int64_t> sortedRowids(SqlConnection &connection,
                                       std::size_t runBytes = defaultRunBytes);

} // namespace product_order
