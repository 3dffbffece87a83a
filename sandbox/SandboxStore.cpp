#include "SandboxStore.h"

#include "Crypto.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <filesystem>
#include <stdexcept>

namespace {

std::string databaseFile(const std::string &dataDir) {
    std::filesystem::create_directories(dataDir);
    return (std::filesystem::path(dataDir) / "sandbox.sqlite3").string();
}

// "111.444.777-35" -> "11144477735"; anything else than digits and punctuation -> "".
std::string cpfDigits(const std::string &identifier) {
    std::string digits;
    for (char c : identifier) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '.' && c != '-')
            return {};
    }
    return digits;
}

SandboxUser userFromRow(SQLite::Statement &row) {
    return {row.getColumn(0).getInt64(), row.getColumn(1).getString(),
            row.getColumn(2).getString()};
}

} // namespace

SandboxStore::SandboxStore(const std::string &dataDir)
    : path_(databaseFile(dataDir))
    , db_(path_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
    , readDb_(path_, SQLite::OPEN_READWRITE) {
    // A whole import arrives as thousands of requests, each with two commits (the request log
    // and its records). Without these every commit waits for the disk, several times the cost
    // of the work itself; the stand-in's data may lose its last commits on a power cut, never
    // its consistency. WAL also lets readDb_ read while db_ writes.
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA synchronous = NORMAL");
    db_.exec("PRAGMA foreign_keys = ON");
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
            token TEXT PRIMARY KEY,
            user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
        CREATE TABLE IF NOT EXISTS received (
            id INTEGER PRIMARY KEY,
            method TEXT NOT NULL,
            path TEXT NOT NULL,
            body TEXT NOT NULL,
            user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
            received_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
    )sql");
}

void SandboxStore::ensureDemoUser(const std::string &login, const std::string &password) {
    const auto hash = sandbox::hashPassword(password);
    std::lock_guard lock(mutex_);
    SQLite::Transaction transaction(db_);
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
    const auto hash = sandbox::hashPassword(password);
    std::lock_guard lock(mutex_);
    SQLite::Statement demo(db_, "SELECT count(*) FROM users WHERE login = ? AND is_demo = 1");
    demo.bind(1, login);
    demo.executeStep();
    if (demo.getColumn(0).getInt() != 0)
        throw std::invalid_argument("the user '" + login +
                                    "' is the demo user: set its password with --demo-password");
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
        if (!query.executeStep())
            return std::nullopt;
        user = userFromRow(query);
        stored = {query.getColumn(3).getString(), query.getColumn(4).getString(),
                  query.getColumn(5).getInt()};
    }
    // The slow hash runs outside the lock so that other requests are not held up.
    if (!sandbox::verifyPassword(password, stored))
        return std::nullopt;
    return user;
}

std::string SandboxStore::issueToken(const SandboxUser &user) {
    const auto token = sandbox::randomHex(32);
    std::lock_guard lock(mutex_);
    SQLite::Statement insert(db_, "INSERT INTO tokens (token, user_id) VALUES (?, ?)");
    insert.bind(1, token);
    insert.bind(2, user.id);
    insert.exec();
    return token;
}

std::optional<SandboxUser> SandboxStore::userForToken(const std::string &token) {
    if (token.empty())
        return std::nullopt;
    std::lock_guard lock(readMutex_);
    SQLite::Statement query(readDb_,
                            "SELECT users.id, users.login, users.name FROM tokens "
                            "JOIN users ON users.id = tokens.user_id WHERE tokens.token = ?");
    query.bind(1, token);
    if (!query.executeStep())
        return std::nullopt;
    return userFromRow(query);
}

void SandboxStore::recordReceived(const std::string &method, const std::string &path,
                                  const std::string &body, const SandboxUser &user) {
    std::lock_guard lock(mutex_);
    SQLite::Statement insert(
        db_, "INSERT INTO received (method, path, body, user_id) VALUES (?, ?, ?, ?)");
    insert.bind(1, method);
    insert.bind(2, path);
    insert.bind(3, body);
    insert.bind(4, user.id);
    insert.exec();
}

std::vector<ReceivedRequest> SandboxStore::received(std::string_view pathPrefix) {
    std::lock_guard lock(mutex_);
    SQLite::Statement query(db_, "SELECT received.id, method, path, body, "
                                 "COALESCE(users.login, ''), received_at FROM received "
                                 "LEFT JOIN users ON users.id = received.user_id "
                                 "WHERE substr(path, 1, length(?1)) = ?1 ORDER BY received.id");
    query.bind(1, std::string(pathPrefix));
    std::vector<ReceivedRequest> out;
    while (query.executeStep()) {
        out.push_back({query.getColumn(0).getInt64(), query.getColumn(1).getString(),
                       query.getColumn(2).getString(), query.getColumn(3).getString(),
                       query.getColumn(4).getString(), query.getColumn(5).getString()});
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
