#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

// One stage of the pass, in the order it ran: opening its reading, then reading and building
// every request body of it.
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

// Reads the database as an import with movements does (the screen's preview, then one
// CaxtorImportReading streaming every list in the import's slice sizes) and builds every
// request body as text; nothing is sent. Needs a QCoreApplication; runs its own event loop.
// `checkBodies` also reads every list whole with the list readers and fails unless each body
// equals the dump() of the same body built from their records (slow; a check, not a timing).
// `pauseMs` waits that long after each request body on the event loop's thread, as a request
// on the wire would: the reading's worker then sleeps between its batches, as in an import.
ImportPassResult run(const QString &path, bool checkBodies = false, int pauseMs = 0);

} // namespace ImportPass
