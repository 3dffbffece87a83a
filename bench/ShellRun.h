#pragma once

#include <string>
#include <vector>

// Times the sqlite3 command-line shell running the given queries on a database, with the
// results written to /dev/null: the floor that the reader's wall time is compared with.
struct ShellTiming {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    // One entry per query, from the shell's own timer (wall, and user plus system time);
    // empty when it printed none.
    std::vector<double> querySeconds;
    std::vector<double> queryCpuSeconds;
};

namespace ShellRun {

// A query that starts with a dot is a setting of the shell (".mode quote"), timed by no line.
// Throws std::runtime_error when the shell cannot be started or exits with a failure.
ShellTiming time(const std::string &shell, const std::string &database,
                 const std::vector<std::string> &queries);

} // namespace ShellRun
