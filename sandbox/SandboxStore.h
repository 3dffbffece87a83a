#pragma once

#include "Crypto.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SandboxUser {
    std::int64_t id = 0;
    std::string login;
    std::string name; // display name returned by the login
};

// One authorised request as it arrived (login requests are never recorded).
struct ReceivedRequest {
    std::int64_t id = 0;
    std::string method;
    std::string path;
    std::string body; // "" when it was above StoreLimits::receivedBodyMaxBytes
    std::string userLogin;
    std::string receivedAt; // UTC, ISO 8601
    std::int64_t bodySize = 0;
    std::string bodySha256; // lower-case hex, for a body kept by its size only
};

// What the store keeps of what arrives, so that its file stays bounded.
struct StoreLimits {
    std::size_t receivedBodyMaxBytes = 4096;
    std::int64_t receivedMaxRows = 10000; // the newest requests
    std::int64_t tokenLifetimeSeconds = 24 * 3600;
    std::int64_t tokensPerUser = 1000; // the newest sessions of a user
    std::int64_t maxLogPages = 0;      // SQLite's page limit of the log (0: none), for tests
};

// The stand-in's SQLite database (<dataDir>/sandbox.sqlite3): users and login tokens, and the
// tables of the endpoint families; the requests received are logged in a file of their own
// (<dataDir>/received.sqlite3), so that logging a request never waits for another user's import.
// Requests are served on several threads: each connection has a lock of its own, and none is
// taken while another is held.
class SandboxStore {
public:
    explicit SandboxStore(const std::string &dataDir, StoreLimits limits = {});

    // Creates the demo user or renames it and resets its password. A new password ends the
    // user's sessions (tokens); the same password keeps them.
    void ensureDemoUser(const std::string &login, const std::string &password);
    // Creates a further user, shown by its login, or resets its password (as above). Throws
    // std::invalid_argument for an empty login or password, or the demo user's login.
    void ensureUser(const std::string &login, const std::string &password);

    // The identifier may be the login, the e-mail or the CPF (with or without punctuation). An
    // unknown identifier costs the same hash as a known one, so the time tells nothing.
    std::optional<SandboxUser> checkCredentials(const std::string &identifier,
                                                const std::string &password);
    // A new random token, kept as its SHA-256 until it expires; expired ones are removed.
    std::string issueToken(const SandboxUser &user);
    // The user of a live token, compared as given (64 lower-case hex digits).
    std::optional<SandboxUser> userForToken(const std::string &token);

    void recordReceived(const std::string &method, const std::string &path, const std::string &body,
                        const SandboxUser &user);
    // In arrival order; only paths that start with pathPrefix when it is given.
    std::vector<ReceivedRequest> received(std::string_view pathPrefix = {});

    const std::string &databasePath() const { return path_; }

    // For endpoint families with tables of their own: runs f(SQLite::Database &) under the lock.
    template <typename F> auto withDatabase(F &&f) {
        std::lock_guard lock(mutex_);
        return f(db_);
    }
    // For a read that needs no transaction with a write (a list, a poll): f runs on a second
    // connection, which WAL lets read what was committed while a write runs, so such a request
    // never waits for another user's import; all its statements see one commit (a list and the
    // companies of its items agree). f must not write.
    template <typename F> auto withReadDatabase(F &&f) {
        std::lock_guard lock(readMutex_);
        SQLite::Transaction snapshot(readDb_);
        auto result = f(readDb_);
        snapshot.commit();
        return result;
    }

private:
    std::string path_;
    StoreLimits limits_;
    std::mutex mutex_;
    SQLite::Database db_;
    std::mutex readMutex_;
    SQLite::Database readDb_;
    std::mutex logMutex_;
    SQLite::Database logDb_;
    sandbox::PasswordHash dummyHash_; // what an unknown identifier is checked against
};

// For families whose tables gained a column after databases were made: whether it is there.
bool tableHasColumn(SQLite::Database &db, const char *table, const char *column);

// Identity of the demo user besides its login and password.
inline constexpr const char *demoDisplayName = "Demonstracao";
inline constexpr const char *demoEmail = "demo@trasvik.test";
inline constexpr const char *demoCpf = "11144477735";
