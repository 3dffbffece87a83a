// trasvik-sandbox: the stand-in import service and update host for demos (scripts/run).

#include "SandboxServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

// Printed to standard output for --help and to standard error after a bad argument. The defaults
// named here are plain text, so a changed default has to be changed here as well.
constexpr const char *usage = R"(Usage: trasvik-sandbox [options]

Stand-in import service and update host on plain HTTP, storing into SQLite.

  --data-dir <folder>          where the database lives (default: sandbox-data)
  --host <address>             address to listen on (default: 127.0.0.1)
  --port <number>              port to listen on, 0 for any free one (default: 8765)
  --demo-user <name>           login of the demo user (default: demo)
  --demo-password <text>       password of the demo user (default: a built-in one)
  --user <login>:<password>    create a further user, or reset its password; repeatable
  --users-file <file>          the same for every line <login>:<password> of the file, or of
                               standard input for "-" (keeps passwords out of the process list)
  --manifest-version <text>    "version" of /trasvik.json (default: 0.2.0)
  --manifest-build <number>    "build" of /trasvik.json (default: 10; above 10 blocks the program)
  --manifest-min-build <number> "min_build" of /trasvik.json (default: 10)
  --download-url <url>         "download_url" of /trasvik.json (default: empty)
  --notes <text>               "notes" of /trasvik.json (default: empty)
  --fail-endpoint <path>[=<message>]
                               answer 422 {"ok": false, "message"} at /api/base-import/<path>
                               (e.g. caxtor/sales="Falha simulada nas vendas."), after the
                               token check and instead of the endpoint's work; repeatable
  --upload-max-mb <number>     largest back-office package accepted (default: 2048)
  --unpack-max-mb <number>     largest unpacked back-office content (default: 3072)
  --slow-pages-ms <number>     spread this pause over every staging page, to watch the
                               status polls (default: 0)
  --no-keep-alive              close every connection after one request
  --quiet                      do not log requests
  --help                       show this text
)";

int toInt(const std::string &option, const std::string &value) {
    try {
        std::size_t used = 0;
        // stoi stops at the first character that does not fit and reports how many it used:
        // "8765x" uses 4 of 5 and is refused. A leading minus sign is accepted, so callers that
        // need a range check it themselves.
        const int number = std::stoi(value, &used);
        if (used == value.size())
            return number;
    } catch (const std::exception &) {
    }
    // Reached from three cases: trailing characters, no number at all, and a number too large for
    // int. The last two arrive through the caught exceptions.
    throw std::invalid_argument(option + " needs a whole number, got '" + value + "'");
}

std::int64_t toMb(const std::string &option, const std::string &value) {
    const auto megabytes = toInt(option, value);
    if (megabytes < 1)
        throw std::invalid_argument(option + " needs a positive number, got '" + value + "'");
    // Widened before multiplying: 2048 MB is 2147483648 bytes, one more than a 32-bit int can
    // hold.
    return std::int64_t(megabytes) * 1024 * 1024;
}

// "caxtor/sales=Falha simulada." -> failEndpoints["caxtor/sales"] = "Falha simulada."
void addFailEndpoint(SandboxOptions &o, const std::string &option, const std::string &value) {
    // Splits at the first '=', so the message may contain more of them. Without one, substr takes
    // the whole value as the path.
    const auto eq = value.find('=');
    const auto path = value.substr(0, eq);
    // The lookup uses the part of the path after the prefix, which begins without a slash; a key
    // with a leading slash would not match.
    if (path.empty() || path.front() == '/')
        throw std::invalid_argument(option +
                                    " needs a path under /api/base-import/, such as "
                                    "caxtor/sales, got '" +
                                    value + "'");
    // Naming a path again replaces its message. An empty message is stored as such and becomes
    // injectedFailureMessage when the endpoint answers.
    o.failEndpoints[path] = eq == std::string::npos ? std::string() : value.substr(eq + 1);
}

// "ana:segredo" -> users += {"ana", "segredo"}; the password may hold ':' and is never echoed.
void addUser(SandboxOptions &o, const std::string &option, const std::string &value) {
    const auto colon = value.find(':');
    // Refuses ":x", "x" and "x:". The first colon is the separator, so "ana:a:b" gives the
    // password "a:b", while a login cannot contain a colon.
    if (colon == 0 || colon == std::string::npos || colon + 1 == value.size())
        throw std::invalid_argument(option + " needs <login>:<password>");
    o.users.emplace_back(value.substr(0, colon), value.substr(colon + 1));
}

// One user per line, as --user takes it; blank lines are skipped.
void addUsersFrom(SandboxOptions &o, const std::string &option, const std::string &file) {
    std::ifstream opened;
    if (file != "-") {
        opened.open(file);
        if (!opened)
            throw std::invalid_argument(option + ": cannot read '" + file + "'");
    }
    // For "-" the file stream stays unopened and standard input is read to its end.
    std::istream &in = file == "-" ? std::cin : opened;
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the '\n', so a file with Windows line ends would otherwise put a
        // '\r' at the end of each password. Doing this first also lets a blank line of such a file
        // count as empty.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A line of spaces is not empty and fails in addUser, which ends the whole start.
        if (!line.empty())
            addUser(o, option, line);
    }
}

SandboxOptions parseArguments(int argc, char *argv[]) {
    SandboxOptions o;
    // Set before the loop, so that --quiet and --no-keep-alive can turn them off.
    o.logRequests = true;
    o.keepAlive = true;
    using Setter = std::function<void(const std::string &, const std::string &)>;
    // Each setter gets the option's name, for error messages, and its value. They write into o by
    // reference. Repeating a plain option keeps the last value, whereas --user, --users-file and
    // --fail-endpoint add to what is there.
    const std::map<std::string, Setter> setters = {
        {"--data-dir", [&](auto &, auto &v) { o.dataDir = v; }},
        {"--host", [&](auto &, auto &v) { o.host = v; }},
        {"--port", [&](auto &k, auto &v) { o.port = toInt(k, v); }},
        {"--demo-user", [&](auto &, auto &v) { o.demoUser = v; }},
        {"--demo-password", [&](auto &, auto &v) { o.demoPassword = v; }},
        {"--user", [&](auto &k, auto &v) { addUser(o, k, v); }},
        {"--users-file", [&](auto &k, auto &v) { addUsersFrom(o, k, v); }},
        {"--manifest-version", [&](auto &, auto &v) { o.manifestVersion = v; }},
        {"--manifest-build", [&](auto &k, auto &v) { o.manifestBuild = toInt(k, v); }},
        {"--manifest-min-build", [&](auto &k, auto &v) { o.manifestMinBuild = toInt(k, v); }},
        {"--download-url", [&](auto &, auto &v) { o.manifestDownloadUrl = v; }},
        {"--notes", [&](auto &, auto &v) { o.manifestNotes = v; }},
        {"--fail-endpoint", [&](auto &k, auto &v) { addFailEndpoint(o, k, v); }},
        {"--upload-max-mb", [&](auto &k, auto &v) { o.retaguardaMaxUploadBytes = toMb(k, v); }},
        {"--unpack-max-mb", [&](auto &k, auto &v) { o.retaguardaMaxUnpackedBytes = toMb(k, v); }},
        {"--slow-pages-ms", [&](auto &k, auto &v) { o.slowPagesMs = toInt(k, v); }},
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            // Takes effect when reached: a bad option before --help is still reported as an error.
            std::exit(0);
        }
        if (arg == "--quiet") {
            o.logRequests = false;
            continue;
        }
        if (arg == "--no-keep-alive") {
            o.keepAlive = false;
            continue;
        }
        std::optional<std::string> value;
        // Accepts "--port=8080" as well as "--port 8080". Only the first '=' separates, so
        // "--fail-endpoint=caxtor/sales=Falha" passes on "caxtor/sales=Falha". "--notes=" gives an
        // empty value, which is not the same as a missing one.
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const auto setter = setters.find(arg);
        if (setter == setters.end())
            throw std::invalid_argument("unknown option '" + arg + "'");
        if (!value) {
            if (i + 1 >= argc)
                throw std::invalid_argument(arg + " needs a value");
            // The next argument is taken as it stands, even if it looks like an option: "--notes
            // --quiet" sets the notes to "--quiet".
            value = argv[++i];
        }
        setter->second(arg, *value);
    }
    // Checked after the loop, when every option has been applied.
    if (o.demoUser.empty() || o.demoPassword.empty())
        throw std::invalid_argument("the demo user and password must not be empty");
    return o;
}

// Set by the stop signals (Ctrl+C, kill; on Windows Ctrl+C and Ctrl+Break). A handler may only
// set a lock-free flag, so the main thread looks at it a few times a second.
std::atomic<bool> stopRequested{false};
// Stops the build on a platform where the flag would need a lock, which a signal handler must not
// take.
static_assert(std::atomic<bool>::is_always_lock_free);

void requestStop(int) {
    stopRequested = true;
}

void handleStopSignals() {
    for (const int s : {SIGINT, SIGTERM})
        std::signal(s, requestStop);
#ifdef SIGHUP
    // Not every platform defines this signal, hence the test for the macro.
    std::signal(SIGHUP, requestStop);
#endif
#ifdef SIGBREAK
    std::signal(SIGBREAK, requestStop);
#endif
}

// Every connection holds a descriptor: take as many as the system allows this process.
void raiseOpenFileLimit() {
#ifndef _WIN32
    rlimit files{};
    // Raises the soft limit to the hard one, which needs no privileges. A failure is ignored, and
    // the program goes on with the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
#endif
}

} // namespace

// Returns 2 for bad arguments, 1 when the server fails and 0 after a requested stop, so a calling
// script can tell them apart.
int main(int argc, char *argv[]) {
    SandboxOptions options;
    try {
        options = parseArguments(argc, argv);
    } catch (const std::exception &e) {
        std::cerr << "trasvik-sandbox: " << e.what() << "\n\n" << usage;
        return 2;
    }

    // Installed before the server starts, so a signal during startup is remembered: the loop below
    // then ends at once and the server is stopped in the normal way.
    handleStopSignals();
    raiseOpenFileLimit();
    try {
        SandboxServer server(options);
        server.start();
        // Printed after start() has returned. endl flushes, so a script reading the output through
        // a pipe sees the address immediately.
        std::cout << "trasvik-sandbox listening on " << server.baseUrl() << std::endl;
        // A stop request is noticed after at most about 100 ms.
        while (!stopRequested)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.stop();
    } catch (const std::exception &e) {
        std::cerr << "trasvik-sandbox: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
