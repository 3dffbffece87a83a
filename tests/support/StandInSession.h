#pragma once

#include "CaxtorStore.h"
#include "support/InProcessSandbox.h"

#include <QString>
#include <map>
#include <string>

namespace test_support {

// The stand-in with the program's session of its demo user, for tests that run a whole screen
// against it. With a data folder, that folder can outlive it (a run resumed by a new server).
struct StandInSession : InProcessSandbox {
    TrasvikSession session;

    explicit StandInSession(const QString &dataDir = {},
                            std::map<std::string, std::string> failEndpoints = {})
        : InProcessSandbox(optionsFor(std::move(failEndpoints)), dataDir)
        , session(programSession()) {}

    std::int64_t stored(std::int64_t batch, const char *kind) {
        return sandbox::caxtorRecordCount(server().store(), batch, kind);
    }
    std::vector<std::string> records(std::int64_t batch, const char *kind) {
        return sandbox::caxtorRecords(server().store(), batch, kind);
    }

private:
    static SandboxOptions optionsFor(std::map<std::string, std::string> failEndpoints) {
        SandboxOptions options;
        options.failEndpoints = std::move(failEndpoints);
        return options;
    }
};

} // namespace test_support
