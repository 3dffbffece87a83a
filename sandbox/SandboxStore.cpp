#include "SandboxStore.h"

#include "Crypto.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace {

std::string databaseFile(const std::string &dataDir, const char *name) {
    std::filesystem::create_directories(dataDir);
    return (std::filesystem::path(dataDir) / name).string();
}

// Every request is logged with a commit of its own; see the constructor for why not at the disk's
// pace.
void useWal(SQLite::Database &db) {
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = NORMAL");
}

// A connection that meets a lock it cannot take at once (another process with the file open, such
// as a person's sqlite3 or a benchmark reading the records; a read while WAL is recovered after a
// kill) waits for it for a while rather than failing the request with "database is locked".
constexpr int busyTimeoutMs = 10000;

// "111.444.777-35" -> "11144477735"; anything else than digits and punctuation -> "".
std::string cpfDigits(const std::string &identifier) {
    std::string digits;
    // One foreign character discards everything: "demo1" gives "", not "1", so a login is not
    // searched as a CPF. Position and number of dots and dashes are not checked.
    for (char c : identifier) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '.' && c != '-')
            return {};
    }
    return digits;
}

// Expects the query to select id, login and name as its first three columns, in that order;
// further columns may follow.
SandboxUser userFromRow(SQLite::Statement &row) {
    return {row.getColumn(0).getInt64(), row.getColumn(1).getString(),
            row.getColumn(2).getString()};
}

constexpr std::int64_t pruneEvery = 64;

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool isTokenText(const std::string &token) {
    return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The stored hash of the user that `user` (id, salt, hash, iterations) finds, while `password`
// is still theirs; otherwise a new hash, and that user's sessions end.
sandbox::PasswordHash keptOrNewHash(SQLite::Database &db, SQLite::Statement &user,
                                    const std::string &password) {
    if (user.executeStep()) {
        const sandbox::PasswordHash stored{user.getColumn(1).getString(),
                                           user.getColumn(2).getString(),
                                           user.getColumn(3).getInt()};
        if (sandbox::verifyPassword(password, stored))
            return stored;
        SQLite::Statement end(db, "DELETE FROM tokens WHERE user_id = ?");
        end.bind(1, user.getColumn(0).getInt64());
        end.exec();
    }
    return sandbox::hashPassword(password);
}

} // namespace

SandboxStore::SandboxStore(const std::string &dataDir, StoreLimits limits)
    : path_(databaseFile(dataDir, "sandbox.sqlite3"))
    , limits_(limits)
    , db_(path_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
    , readDb_(path_, SQLite::OPEN_READWRITE)
    , logDb_(databaseFile(dataDir, "received.sqlite3"),
             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
    , dummyHash_(sandbox::hashPassword(sandbox::randomHex(16))) {
    // A whole import arrives as thousands of requests, each with two commits (the request log
    // and its records). Without these every commit waits for the disk, several times the cost
    // of the work itself; the stand-in's data may lose its last commits on a power cut, never
    // its consistency. WAL also lets readDb_ read while db_ writes.
    for (auto *db : {&db_, &readDb_, &logDb_})
        db->setBusyTimeout(busyTimeoutMs);
    useWal(db_);
    db_.exec("PRAGMA foreign_keys = ON");
    // Tokens were once kept as they were handed out; those sessions end.
    if (!tableHasColumn(db_, "tokens", "token_sha256"))
        db_.exec("DROP TABLE IF EXISTS tokens");
    db_.exec(R"sql(
        CREATE TABLE IF NOT EXISTS users (
            id INTEGER PRIMARY KEY,
            login TEXT NOT NULL UNIQUE,
            name TEXT NOT NULL,
            email TEXT,
            cpf TEXT,
            password_salt TEXT NOT NULL,
            password_hash TEXT NOT NULL,
            password_iterations INTEGER NOT NULL,
            is_demo INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE IF NOT EXISTS tokens (
            token_sha256 TEXT PRIMARY KEY,
            user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
            expires_at_ms INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS tokens_by_expiry ON tokens (expires_at_ms);
        CREATE INDEX IF NOT EXISTS tokens_by_user ON tokens (user_id, expires_at_ms);
    )sql");
    // The log was once a table here, written under the lock of every import.
    db_.exec("DROP TABLE IF EXISTS received");

    useWal(logDb_);
    logDb_.exec(R"sql(
        CREATE TABLE IF NOT EXISTS received (
            id INTEGER PRIMARY KEY,
            method TEXT NOT NULL,
            path TEXT NOT NULL,
            body TEXT NOT NULL,
            user_login TEXT NOT NULL,
            received_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
            body_size INTEGER NOT NULL,
            body_sha256 TEXT);
    )sql");
    if (limits_.maxLogPages > 0)
        logDb_.exec("PRAGMA max_page_count = " + std::to_string(limits_.maxLogPages));
}

void SandboxStore::ensureDemoUser(const std::string &login, const std::string &password) {
    std::lock_guard lock(mutex_);
    SQLite::Transaction transaction(db_);
    SQLite::Statement current(db_, "SELECT id, password_salt, password_hash, password_iterations "
                                   "FROM users WHERE is_demo = 1");
    const auto hash = keptOrNewHash(db_, current, password);
    // Both statements take the same seven values in the same order.
    const auto bindDemoUser = [&](SQLite::Statement &statement) {
        statement.bind(1, login);
        statement.bind(2, demoDisplayName);
        statement.bind(3, demoEmail);
        statement.bind(4, demoCpf);
        statement.bind(5, hash.saltHex);
        statement.bind(6, hash.hashHex);
        statement.bind(7, hash.iterations);
    };
    SQLite::Statement update(db_, "UPDATE users SET login = ?, name = ?, email = ?, cpf = ?, "
                                  "password_salt = ?, password_hash = ?, password_iterations = ? "
                                  "WHERE is_demo = 1");
    bindDemoUser(update);
    if (update.exec() == 0) {
        SQLite::Statement insert(db_, "INSERT INTO users (login, name, email, cpf, password_salt, "
                                      "password_hash, password_iterations, is_demo) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, 1)");
        bindDemoUser(insert);
        insert.exec();
    }
    transaction.commit();
}

void SandboxStore::ensureUser(const std::string &login, const std::string &password) {
    if (login.empty() || password.empty())
        throw std::invalid_argument("a user needs a login and a password");
    std::lock_guard lock(mutex_);
    SQLite::Transaction transaction(db_);
    SQLite::Statement demo(db_, "SELECT count(*) FROM users WHERE login = ? AND is_demo = 1");
    demo.bind(1, login);
    demo.executeStep();
    if (demo.getColumn(0).getInt() != 0)
        throw std::invalid_argument("the user '" + login +
                                    "' is the demo user: set its password with --demo-password");
    SQLite::Statement current(db_, "SELECT id, password_salt, password_hash, password_iterations "
                                   "FROM users WHERE login = ?");
    current.bind(1, login);
    const auto hash = keptOrNewHash(db_, current, password);
    SQLite::Statement upsert(
        db_, "INSERT INTO users (login, name, password_salt, password_hash, password_iterations) "
             "VALUES (?1, ?1, ?2, ?3, ?4) ON CONFLICT (login) DO UPDATE SET "
             "password_salt = excluded.password_salt, password_hash = excluded.password_hash, "
             "password_iterations = excluded.password_iterations");
    upsert.bind(1, login);
    upsert.bind(2, hash.saltHex);
    upsert.bind(3, hash.hashHex);
    upsert.bind(4, hash.iterations);
    upsert.exec();
    transaction.commit();
}

std::optional<SandboxUser> SandboxStore::checkCredentials(const std::string &identifier,
                                                          const std::string &password) {
    if (identifier.empty())
        return std::nullopt;
    std::optional<SandboxUser> user;
    sandbox::PasswordHash stored;
    {
        std::lock_guard lock(mutex_);
        SQLite::Statement query(db_, "SELECT id, login, name, password_salt, password_hash, "
                                     "password_iterations FROM users "
                                     "WHERE login = ?1 OR lower(email) = lower(?1) OR cpf = ?2 "
                                     "ORDER BY id LIMIT 1");
        query.bind(1, identifier);
        const auto cpf = cpfDigits(identifier);
        if (cpf.empty())
            query.bind(2); // NULL matches no CPF
        else
            query.bind(2, cpf);
        if (query.executeStep()) {
            user = userFromRow(query);
            stored = {query.getColumn(3).getString(), query.getColumn(4).getString(),
                      query.getColumn(5).getInt()};
        } else {
            stored = dummyHash_;
        }
    }
    // The slow hash runs outside the lock so that other requests are not held up.
    if (!sandbox::verifyPassword(password, stored) || !user)
        return std::nullopt;
    return user;
}

std::string SandboxStore::issueToken(const SandboxUser &user) {
    const auto token = sandbox::randomHex(32);
    const auto now = nowMs();
    std::lock_guard lock(mutex_);
    SQLite::Transaction transaction(db_);
    SQLite::Statement expired(db_, "DELETE FROM tokens WHERE expires_at_ms <= ?");
    expired.bind(1, now);
    expired.exec();
    SQLite::Statement insert(
        db_, "INSERT INTO tokens (token_sha256, user_id, expires_at_ms) VALUES (?, ?, ?)");
    insert.bind(1, sandbox::sha256Hex(token));
    insert.bind(2, user.id);
    insert.bind(3, now + limits_.tokenLifetimeSeconds * 1000);
    insert.exec();
    SQLite::Statement oldest(db_, "DELETE FROM tokens WHERE user_id = ?1 AND token_sha256 NOT IN "
                                  "(SELECT token_sha256 FROM tokens WHERE user_id = ?1 "
                                  "ORDER BY expires_at_ms DESC LIMIT ?2)");
    oldest.bind(1, user.id);
    oldest.bind(2, limits_.tokensPerUser);
    oldest.exec();
    transaction.commit();
    return token;
}

std::optional<SandboxUser> SandboxStore::userForToken(const std::string &token) {
    if (!isTokenText(token))
        return std::nullopt;
    const auto hash = sandbox::sha256Hex(token);
    std::lock_guard lock(readMutex_);
    SQLite::Statement query(readDb_,
                            "SELECT users.id, users.login, users.name, tokens.token_sha256 "
                            "FROM tokens JOIN users ON users.id = tokens.user_id "
                            "WHERE tokens.token_sha256 = ? AND tokens.expires_at_ms > ?");
    query.bind(1, hash);
    query.bind(2, nowMs());
    if (!query.executeStep() || !sandbox::sameBytes(query.getColumn(3).getString(), hash))
        return std::nullopt;
    return userFromRow(query);
}

void SandboxStore::recordReceived(const std::string &method, const std::string &path,
                                  const std::string &body, const SandboxUser &user) {
    // A large body is known by its size and hash: chunks of packages and whole stages would
    // fill the disk before what they bring does.
    const bool whole = body.size() <= limits_.receivedBodyMaxBytes;
    const auto sha = whole ? std::string() : sandbox::sha256Hex(body);
    std::lock_guard lock(logMutex_);
    SQLite::Statement insert(logDb_, "INSERT INTO received (method, path, body, user_login, "
                                     "body_size, body_sha256) VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, method);
    insert.bind(2, path);
    if (whole)
        insert.bindNoCopy(3, body);
    else
        insert.bind(3, "");
    insert.bind(4, user.login);
    insert.bind(5, static_cast<std::int64_t>(body.size()));
    if (whole)
        insert.bind(6);
    else
        insert.bind(6, sha);
    insert.exec();
    // Pruned every few rows, so that the log holds at most a few rows more than its limit.
    const auto id = logDb_.getLastInsertRowid();
    if (id % pruneEvery == 0 || limits_.receivedMaxRows < pruneEvery) {
        SQLite::Statement prune(logDb_, "DELETE FROM received WHERE id <= ?");
        prune.bind(1, id - limits_.receivedMaxRows);
        prune.exec();
    }
}

std::vector<ReceivedRequest> SandboxStore::received(std::string_view pathPrefix) {
    std::lock_guard lock(logMutex_);
    SQLite::Statement query(logDb_, "SELECT id, method, path, body, user_login, received_at, "
                                    "body_size, COALESCE(body_sha256, '') FROM received "
                                    "WHERE substr(path, 1, length(?1)) = ?1 ORDER BY id");
    query.bind(1, std::string(pathPrefix));
    std::vector<ReceivedRequest> out;
    while (query.executeStep()) {
        out.push_back({query.getColumn(0).getInt64(), query.getColumn(1).getString(),
                       query.getColumn(2).getString(), query.getColumn(3).getString(),
                       query.getColumn(4).getString(), query.getColumn(5).getString(),
                       query.getColumn(6).getInt64(), query.getColumn(7).getString()});
    }
    return out;
}

bool tableHasColumn(SQLite::Database &db, const char *table, const char *column) {
    SQLite::Statement query(db, "SELECT count(*) FROM pragma_table_info(?) WHERE name = ?");
    query.bind(1, table);
    query.bind(2, column);
    query.executeStep();
    return query.getColumn(0).getInt() != 0;
}
