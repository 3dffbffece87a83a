#include "ShellRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// mkstemp replaces the X characters in place and creates the file, so the returned name is already
// taken on disk.
std::string temporaryPath(const char *pattern) {
    std::string path = (std::filesystem::temp_directory_path() / pattern).string();
    const int fd = mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("cannot create a temporary file " + path);
    close(fd);
    return path;
}

// Deletes the file when the scope ends, including when time() throws.
struct RemoveOnExit {
    std::string path;
    ~RemoveOnExit() { std::remove(path.c_str()); }
};

} // namespace

namespace ShellRun {

ShellTiming time(const std::string &shell, const std::string &database,
                 const std::vector<std::string> &queries) {
    RemoveOnExit script{temporaryPath("pos-read-bench-XXXXXX")};
    RemoveOnExit timerLog{temporaryPath("pos-read-bench-timer-XXXXXX")};
    {
        std::ofstream out(script.path);
        // Results go to /dev/null; the timer lines still reach standard output.
        out << ".timer on\n.output /dev/null\n";
        // A line that starts with a dot is a setting of the shell's own (".mode quote").
        for (const auto &query : queries)
            out << query << (query.starts_with('.') ? "\n" : ";\n");
        if (!out)
            throw std::runtime_error("cannot write " + script.path);
    }

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int in = open(script.path.c_str(), O_RDONLY);
        const int out = open(timerLog.path.c_str(), O_WRONLY | O_TRUNC);
        if (in < 0 || out < 0)
            _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        execlp(shell.c_str(), shell.c_str(), "-readonly", "-batch", "-bail", database.c_str(),
               static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0)
        throw std::runtime_error("waiting for the shell failed");
    ShellTiming timing;
    timing.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timing.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(WIFEXITED(status) && WEXITSTATUS(status) == 127
                                     ? "cannot run " + shell +
                                           " (install the sqlite3 package or pass --sqlite3)"
                                     : shell + " failed on " + database);

    std::ifstream log(timerLog.path);
    std::string line;
    while (std::getline(log, line)) {
        double real = 0, user = 0, system = 0;
        if (std::sscanf(line.c_str(), "Run Time: real %lf user %lf sys %lf", &real, &user,
                        &system) == 3) {
            timing.querySeconds.push_back(real);
            timing.queryCpuSeconds.push_back(user + system);
        }
    }
    return timing;
}

} // namespace ShellRun
