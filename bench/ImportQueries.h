#pragma once

#include <string>
#include <vector>

namespace ImportQueries {

// The reader's queries, in the order an import with movements runs them: preview, participants,
// catalogs, products, entries, adjustments, sales, photos.
std::vector<std::string> inImportOrder();

} // namespace ImportQueries
