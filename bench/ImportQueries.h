#pragma once

#include <string>
#include <vector>

// The reader's queries of one stage, named as the stage's phase of the import pass.
struct QueryGroup {
    std::string name;
    std::vector<std::string> queries;
};

namespace ImportQueries {

// The queries that an import with movements runs, stage by stage, in their order: the
// preview, then what each stream runs when it is created and read (counts, the cursors'
// queries and checks, the opening stock's pass over the movements).
// A query that starts with a dot is a setting of the shell, which the shell's timer does not
// time (ShellRun.h).
std::vector<QueryGroup> inImportOrder();

// The shell's setting of the photos query's parameter: the largest body the import sends.
std::string photosLimit();

} // namespace ImportQueries
