#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

// One phase of the pass, in the order it ran: a read, or the request bodies of one stage.
struct ImportPhase {
    std::string name;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    std::size_t records = 0;
    std::size_t requests = 0;
    std::size_t bodyBytes = 0;
    long rssKbAfter = 0;
    long peakRssKbAfter = 0;
};

struct ImportPassResult {
    std::vector<ImportPhase> phases;
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

namespace ImportPass {

// Reads every record kind of the database in the import's order (with movements) and builds
// every request body in the import's slice sizes, keeping each list only for as long as the
// import needs it. Request bodies are serialised to text and discarded; nothing is sent.
// `checkBodies` also builds every body as a JSON value and fails unless the text equals its
// dump() (slow; a check of the serialisation, not a timing).
ImportPassResult run(const QString &path, bool checkBodies = false);

} // namespace ImportPass
