#pragma once

#include <SQLiteCpp/Database.h>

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
    std::string body;
    std::string userLogin;
    std::string receivedAt; // UTC, ISO 8601
};

// The stand-in's SQLite database (<dataDir>/sandbox.sqlite3): users, login tokens and the
// requests received. Requests are served on several threads, so every access is serialised.
class SandboxStore {
public:
    explicit SandboxStore(const std::string &dataDir);

    // Creates the demo user or renames it and resets its password.
    void ensureDemoUser(const std::string &login, const std::string &password);
    // Creates a further user, shown by its login, or resets its password. Throws
    // std::invalid_argument for an empty login or password, or the demo user's login.
    void ensureUser(const std::string &login, const std::string &password);

    // The identifier may be the login, the e-mail or the CPF (with or without punctuation).
    std::optional<SandboxUser> checkCredentials(const std::string &identifier,
                                                const std::string &password);
    std::string issueToken(const SandboxUser &user);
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
    // never waits for another user's import. f must not write.
    template <typename F> auto withReadDatabase(F &&f) {
        std::lock_guard lock(readMutex_);
        return f(readDb_);
    }

private:
    std::string path_;
    std::mutex mutex_;
    SQLite::Database db_;
    std::mutex readMutex_;
    SQLite::Database readDb_;
};

// For families whose tables gained a column after databases were made: whether it is there.
bool tableHasColumn(SQLite::Database &db, const char *table, const char *column);

// Identity of the demo user besides its login and password.
inline constexpr const char *demoDisplayName = "Demonstracao";
inline constexpr const char *demoEmail = "demo@trasvik.test";
inline constexpr const char *demoCpf = "11144477735";
