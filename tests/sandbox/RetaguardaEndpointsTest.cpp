/*
 * Takes a base through the retaguarda endpoints of a sandbox server in the test process: a package
 * of fixture tables is uploaded in chunks, scanned, loaded page by page into a staging batch,
 * validated, processed and completed. The helpers follow these stages and feed each other: upload
 * yields source_dir, scan yields the hash and table summaries, and startedBatch yields the id that
 * later pages name. Checks cover the answers, the store and the folders on disk. Some tests stop
 * the server, change its files or database, and start it again over the same storage.
 */
#include "Envelope.h"
#include "RetaguardaStore.h"
#include "SandboxServer.h"
#include "fixtures/dbase/RetaguardaFixture.h"
#include "support/InProcessSandbox.h"

#include <SQLiteCpp/Database.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using sandbox::Json;
namespace fixture = retaguarda_fixture;

namespace {

// Several checks pass a Json value here directly. It converts to std::string by itself if it holds
// a string and throws otherwise, which is why booleans, lists and objects go through dump first.
QString q(const std::string &text) {
    return QString::fromStdString(text);
}

// Ends in a slash, because post appends the endpoint name as it stands.
constexpr const char *api = "/api/base-import/retaguarda/";
// Has the form the server insists on, 24 lowercase hexadecimal digits. The id also names the
// upload's folder under bases and its .zip.part file under uploads.
constexpr const char *uploadId = "0123456789abcdef01234567";
// The confirmation that staging/start wants for a batch with movements. Case counts: the same
// letters in lowercase are refused in stagingStartRefuses.
constexpr const char *phrase = "NYCNLOUF FPWTXQDJEL";
// The demo user's folder of uploads: the demo user is the first user.
constexpr const char *demoFolder = "1";

using Answer = test_support::StandInAnswer;
using test_support::StandInHeaders;

// Dates a file or folder `age` back. MinGW's std::filesystem cannot set a folder's time on
// Windows, so there the system does it.
void setAge(const std::filesystem::path &path, std::chrono::hours age) {
#ifdef Q_OS_WIN
    // Windows opens a folder through CreateFileW only with FILE_FLAG_BACKUP_SEMANTICS. The right
    // to write attributes is enough to set times, so the content is not opened for writing.
    const HANDLE handle = CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The check macros return from the function they stand in, so this function must be void. A
    // failure ends setAge and marks the test as failed, but the calling test goes on.
    QVERIFY2(handle != INVALID_HANDLE_VALUE, path.string().c_str());
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // A FILETIME is split into two 32-bit halves. The union joins them so that the subtraction can
    // borrow from the high half.
    ULARGE_INTEGER when{{now.dwLowDateTime, now.dwHighDateTime}};
    // For 48 hours this takes off 48 * 3600 * 10,000,000 = 1,728,000,000,000 steps.
    when.QuadPart -= std::uint64_t(age.count()) * 3600 * 10'000'000; // 100 ns steps
    const FILETIME written{when.LowPart, when.HighPart};
    // The two null arguments leave the creation and access times alone. The result is kept in a
    // variable so that the handle is closed before the check below can return.
    const bool set = SetFileTime(handle, nullptr, nullptr, &written);
    CloseHandle(handle);
    QVERIFY2(set, path.string().c_str());
#else
    // The time comes from the file clock itself, since its epoch may differ from that of the
    // system clock.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
#endif
}

// Binary mode keeps the bytes as they are; text mode on Windows would change line ends inside
// tables and packages. A file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether a folder of uploads holds no upload: nothing but the users' folders, empty.
bool noUploads(const std::filesystem::path &folder) {
    // Depth 0 holds the users' folders. A plain file there, or anything deeper, counts as an
    // upload: an empty "1" passes, while "1/x.zip.part" does not. A folder that does not exist
    // makes the iterator throw.
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it.depth() > 0 || !it->is_directory())
            return false;
    }
    return true;
}

// Offset and total_size count the raw bytes of the package, not the longer base64 text. The total
// is repeated in each chunk, and done belongs to the chunk that reaches it.
Json chunk(const std::string &id, std::int64_t offset, std::int64_t total, const std::string &bytes,
           bool done) {
    return Json{{"upload_id", id},
                {"file_name", "retaguarda_base.zip"},
                {"offset", offset},
                {"total_size", total},
                {"chunk_base64", QByteArray::fromStdString(bytes).toBase64().toStdString()},
                {"done", done}};
}

// The company resolution of the demo base: the main company as read, and the Sao Paulo branch
// moved to the document the issuer table knows.
Json demoResolution() {
    // Company 2 of the CADEMP has no entry, since it shares its document with company 1. Tests
    // address the entries by position, so index 1 is company 3. The blanks around its new document
    // are sent on purpose and must not hinder the issuer lookup.
    return Json::array({{{"legacy_id", "1"},
                         {"original_document", "11.222.333/0001-81"},
                         {"document", "11.222.333/0001-81"},
                         {"document_changed", false},
                         {"confirmed", true},
                         {"emitente", Json::object()}},
                        {{"legacy_id", "3"},
                         {"original_document", "44.555.666/0001-81"},
                         {"document", " 77.888.999/0001-81 "},
                         {"document_changed", true},
                         {"confirmed", true},
                         {"emitente", Json::object()}}});
}

// Limits that every package of these tests stays within and that a test can pass cheaply.
SandboxOptions testOptions() {
    // The refusal tests count on these numbers: a declared size of 9 MB is past the 8 MB for
    // uploads, and two entries of 9 MB are past the 16 MB unpacked although one alone fits.
    SandboxOptions options;
    options.retaguardaMaxUploadBytes = std::int64_t(8) << 20;
    options.retaguardaMaxUnpackedBytes = std::int64_t(16) << 20;
    return options;
}

} // namespace

// Each test function, and each row of a data-driven one, runs between its own init and cleanup. It
// therefore starts with empty storage and the limits of testOptions, unless it restarts the server
// with others.
class RetaguardaEndpointsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::InProcessSandbox> m_standIn;

    SandboxServer &server() { return m_standIn->server(); }
    // The parent of the data folder. Packages are built here, next to the data and not inside it,
    // so tests that expect just "data" in this folder list it before calling package or after
    // removing their ZIP.
    std::filesystem::path root() const { return m_standIn->root().toStdString(); }
    std::filesystem::path dataDir() const { return m_standIn->dataDir().toStdString(); }

    // A new server over the same storage, logged in.
    void startServer(SandboxOptions options = testOptions()) {
        m_standIn->restart(std::move(options));
        m_standIn->token();
    }

    Answer post(const std::string &endpoint, const Json &body, bool withToken = true) {
        return m_standIn->post(api + endpoint, body,
                               withToken ? StandInHeaders::Token : StandInHeaders::None);
    }

    // A package of the fixture folder written with `options`, as the program builds it.
    std::string package(const fixture::Options &options = fixture::demoOptions()) {
        // The folder is emptied first so that tables from a call with other options cannot linger.
        // uploadAssemblesChunksInOrder compares each file found here with the unpacked base.
        const auto folder = root() / "base";
        std::filesystem::remove_all(folder);
        const auto zip = root() / "retaguarda_base.zip";
        fixture::writeZip(zip, fixture::packageEntries(fixture::writeFolder(folder, options)));
        return readFile(zip);
    }

    // Sends the package in chunks of `size` bytes; the last answer.
    Answer upload(const std::string &bytes, const std::string &id = uploadId,
                  std::size_t size = 131072) {
        Answer answer;
        // With 300000 bytes and the default size the offsets are 0, 131072 and 262144. The last
        // piece has 37856 bytes and is the one sent with done. Empty input sends nothing and
        // returns a default answer.
        for (std::size_t offset = 0; offset < bytes.size(); offset += size) {
            const auto piece = bytes.substr(offset, size);
            answer = post("upload-file", chunk(id, static_cast<std::int64_t>(offset),
                                               static_cast<std::int64_t>(bytes.size()), piece,
                                               offset + piece.size() == bytes.size()));
            // Stops at the first refusal, so the caller sees its reason and not the sequence error
            // that the next chunk would cause.
            if (answer.status != 200)
                break;
        }
        return answer;
    }

    // Uploads and reads a base; the scan's answer.
    Answer scanned(const fixture::Options &options = fixture::demoOptions()) {
        const auto uploaded = upload(package(options));
        // Hands a refused upload back as it is; its body may lack the source_dir that the scan
        // needs.
        if (uploaded.status != 200)
            return uploaded;
        return post("scan", Json{{"source_dir", uploaded.body["source_dir"]}});
    }

    Json startBody(const Json &reading, const char *profile = "with_movements") {
        // The profile settles three fields together. With movements the phrase is sent and the
        // stock flag is off, because stock comes from the movements; without them the phrase is
        // empty and the stock flag is on.
        const bool movements = std::string(profile) == "with_movements";
        return Json{{"source_dir", reading["source_dir"]},
                    {"source_hash", reading["source_hash"]},
                    {"import_profile", profile},
                    {"import_stock_quantity", !movements},
                    {"movement_confirmation", movements ? phrase : ""},
                    {"principal_legacy_id", "1"},
                    {"company_resolution", demoResolution()}};
    }

    // Loads every found table of the reading page by page; the offsets sent for `watched`.
    std::vector<std::int64_t> loadTables(std::int64_t batch, const Json &reading,
                                         const std::string &watched) {
        // Stays empty when a page is refused, so a caller that names a non-empty table can take an
        // empty list as failure. With "" as the watched name the list is empty in any case.
        std::vector<std::int64_t> offsets;
        for (const auto &[table, summary] : reading["tables"].items()) {
            if (summary["found"] != true)
                continue;
            // Deleted records are included in the pages, so they count towards the end of the
            // table. A table without records is left out of the loop and gets no request.
            const auto records = summary["active_count"].get<std::int64_t>() +
                                 summary["deleted_count"].get<std::int64_t>();
            for (std::int64_t offset = 0; offset < records;) {
                if (table == watched)
                    offsets.push_back(offset);
                const auto page = post("staging/table", Json{{"batch_id", batch},
                                                             {"source_dir", reading["source_dir"]},
                                                             {"table", table},
                                                             {"label", summary["label"]},
                                                             {"offset", offset},
                                                             {"limit", 5000},
                                                             {"include_deleted", true},
                                                             {"max_seconds", 20}});
                if (page.status != 200)
                    return {};
                // The server says where to go on. Adding the limit would skip records when a page
                // stops early because of max_seconds. A table of 12000 gives the offsets 0, 5000
                // and 10000.
                offset = page.body["progress"]["next_offset"].get<std::int64_t>();
                if (page.body["progress"]["done"] == true)
                    break;
            }
        }
        return offsets;
    }

    // Returns 0 when the start is refused. The reset belongs to the preparation, because table
    // pages are turned away until the batch has had one.
    std::int64_t startedBatch(const Json &reading, const char *profile = "with_movements") {
        const auto started = post("staging/start", startBody(reading, profile));
        if (started.status != 200)
            return 0;
        const auto batch = started.body["batch_id"].get<std::int64_t>();
        post("staging/reset", Json{{"batch_id", batch}, {"source_dir", reading["source_dir"]}});
        return batch;
    }

private Q_SLOTS:
    void init() {
        m_standIn = std::make_unique<test_support::InProcessSandbox>(testOptions());
        QVERIFY(!m_standIn->token().empty());
    }
    // Also runs after a failed check, so the server of a broken test does not live on into the
    // next one.
    void cleanup() { m_standIn.reset(); }

    void uploadAssemblesChunksInOrder() {
        const auto bytes = package();
        // The chunks below cut out bytes 0 to 1999 and use offset 2000, so the package has to be
        // longer than that for the refusals to have the expected cause.
        QVERIFY(bytes.size() > 3000);
        // After the first chunk, one that skips ahead, one that starts over, one that changes the
        // size and a last one without done are refused; the upload then goes on where it stood.
        const auto total = static_cast<std::int64_t>(bytes.size());
        const auto first =
            post("upload-file", chunk(uploadId, 0, total, bytes.substr(0, 1000), false));
        QCOMPARE(first.status, 200);
        // The folder is named once the package is complete and unpacked; until then a chunk is
        // merely acknowledged.
        QVERIFY(!first.body.contains("source_dir"));
        // Offset 2000 leaves a gap and 0 repeats the start. The expected offset is 1000 both
        // times, which shows that a refused chunk does not move the position.
        for (const std::int64_t wrong : {2000, 0}) {
            const auto refused =
                post("upload-file", chunk(uploadId, wrong, total, bytes.substr(1000, 1000), false));
            QCOMPARE(refused.status, 409);
            QCOMPARE(q(refused.message()), "offset fora de sequencia: esperado 1000, recebido " +
                                               QString::number(wrong) + ".");
        }
        // The offset is right here, so the changed size is the one thing left to refuse.
        const auto resized =
            post("upload-file", chunk(uploadId, 1000, total + 1, bytes.substr(1000, 1000), false));
        QCOMPARE(q(resized.message()), "total_size diferente do informado no inicio do envio (" +
                                           QString::number(total) + ").");
        // These bytes complete the package, but the missing done gets them refused. They are not
        // kept either, or the same offset could not be accepted in the next request.
        const auto withoutDone =
            post("upload-file", chunk(uploadId, 1000, total, bytes.substr(1000), false));
        QCOMPARE(q(withoutDone.message()), "O pacote chegou ao fim sem done.");
        const auto last =
            post("upload-file", chunk(uploadId, 1000, total, bytes.substr(1000), true));
        QCOMPARE(last.status, 200);

        // The hash covers the ZIP as it was sent, not the unpacked tables. staging/start later
        // compares it with the base.
        const auto expectedHash =
            QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
                .toHex()
                .toStdString();
        QCOMPARE(q(last.body.value("source_hash", "")), q(expectedHash));
        // An absolute, normalized path with the user's folder and the upload id as its last parts.
        // Later requests send this exact text back.
        const std::filesystem::path folder = last.body.value("source_dir", "");
        QCOMPARE(q(folder.string()), q((std::filesystem::absolute(dataDir()) / "retaguarda" /
                                        "bases" / demoFolder / uploadId)
                                           .lexically_normal()
                                           .string()));
        for (const auto &entry : std::filesystem::directory_iterator(root() / "base"))
            QVERIFY(readFile(folder / entry.path().filename()) == readFile(entry.path()));
        // The collected chunks are removed after unpacking, so a finished upload exists just as
        // its folder of tables.
        QVERIFY(!std::filesystem::exists(dataDir() / "retaguarda" / "uploads" / demoFolder /
                                         (std::string(uploadId) + ".zip.part")));

        // A finished id stays taken. Even a complete package from offset 0 is refused, so a base
        // cannot change under a batch that uses it.
        const auto again = post("upload-file", chunk(uploadId, 0, total, bytes, true));
        QCOMPARE(again.status, 409);
    }

    void uploadRefusesBadChunks_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("base64"); // "" for the bytes "abcd"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        const QString id = uploadId;
        // Nothing has been received for this id yet, so the expected offset is 0 even though the
        // chunk would fit the total.
        QTest::newRow("offset not at the start")
            << id << 4 << 8 << "" << 409 << "offset fora de sequencia: esperado 0, recebido 4.";
        // The id becomes part of file and folder names, so these rows check that dots and
        // separators are stopped by its form, before a path is built.
        QTest::newRow("id climbing out")
            << "../../../../etc/cron.d/x" << 0 << 4 << "" << 422
            << "upload_id invalido: use 24 digitos hexadecimais minusculos.";
        QTest::newRow("id with a separator")
            << "0123456789abcdef0123456/" << 0 << 4 << "" << 422
            << "upload_id invalido: use 24 digitos hexadecimais minusculos.";
        QTest::newRow("id in upper case")
            << "0123456789ABCDEF01234567" << 0 << 4 << "" << 422
            << "upload_id invalido: use 24 digitos hexadecimais minusculos.";
        // 9 << 20 is 9437184 bytes. The declared size is refused on the first chunk, which carries
        // just 4 bytes, so a client need not send the rest to find out.
        QTest::newRow("beyond the size limit")
            << id << 0 << (9 << 20) << "" << 413 << "Pacote acima do limite de 8 MB.";
        QTest::newRow("chunk beyond total")
            << id << 0 << 2 << "" << 422 << "O pedaco ultrapassa total_size.";
        QTest::newRow("not base64")
            << id << 0 << 4 << "YWJj*A==" << 422 << "O campo chunk_base64 nao e base64 valido.";
        // Six characters are not a multiple of four. The two missing padding signs are not filled
        // in by the server.
        QTest::newRow("base64 without padding")
            << id << 0 << 4 << "YWJjZA" << 422 << "O campo chunk_base64 nao e base64 valido.";
    }
    void uploadRefusesBadChunks() {
        QFETCH(QString, id);
        QFETCH(int, offset);
        QFETCH(int, total);
        QFETCH(QString, base64);
        QFETCH(int, status);
        QFETCH(QString, message);

        // The four bytes of "abcd" decide done, as in an honest upload: with offset 0 and total 4
        // it is true. A row is then refused for its own defect and not for a wrong done.
        auto body = chunk(id.toStdString(), offset, total, "abcd", offset + 4 >= total);
        // Replaced after the body is built, so total_size and done still follow from four bytes.
        if (!base64.isEmpty())
            body["chunk_base64"] = base64.toStdString();
        const auto answer = post("upload-file", body);
        QCOMPARE(answer.status, status);
        QCOMPARE(q(answer.message()), message);
        // A refused first chunk must not leave a record, or the id would be half used. User 1 is
        // the demo user.
        QVERIFY(!sandbox::retaguardaUpload(server().store(), 1, id.toStdString()));
        // Only the stand-in's own folders exist under its data folder, and nothing beside it.
        QVERIFY(noUploads(dataDir() / "retaguarda" / "uploads"));
        QVERIFY(noUploads(dataDir() / "retaguarda" / "bases"));
        QCOMPARE(QDir(m_standIn->root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"data"});
    }

    void uploadRefusesHostilePackages_data() {
        QTest::addColumn<QStringList>("names"); // entries, each holding "x"
        QTest::addColumn<QString>("message");

        const QString refused = "Pacote recusado: nome de arquivo nao permitido no ZIP: ";
        // The first entry alone would be fine; one bad name refuses the package as a whole, and
        // nothing of it is unpacked.
        QTest::newRow("parent folder") << QStringList{"produtos.dbf", "../x"} << refused + "../x";
        // The last part of the path is a valid table name. The check must look at the whole name,
        // not just at the file part.
        QTest::newRow("parent folder with a table name")
            << QStringList{"../../produtos.dbf"} << refused + "../../produtos.dbf";
        QTest::newRow("absolute path")
            << QStringList{"/tmp/produtos.dbf"} << refused + "/tmp/produtos.dbf";
        QTest::newRow("drive letter")
            << QStringList{"C:produtos.dbf"} << refused + "C:produtos.dbf";
        QTest::newRow("backslash as separator")
            << QStringList{"..\\produtos.dbf"} << refused + "..\\produtos.dbf";
        QTest::newRow("folder entry") << QStringList{"produtos/"} << refused + "produtos/";
        QTest::newRow("file in a folder")
            << QStringList{"base/produtos.dbf"} << refused + "base/produtos.dbf";
        QTest::newRow("not a table") << QStringList{"leiame.txt"} << refused + "leiame.txt";
        // Names are compared without regard to case, since on a file system that ignores case the
        // second file would overwrite the first. The message quotes the second spelling.
        QTest::newRow("same file twice in other case")
            << QStringList{"produtos.dbf", "PRODUTOS.DBF"}
            << "Pacote recusado: arquivo repetido no ZIP: PRODUTOS.DBF";
        // Two entries of 9 MB make 18 MB against the limit of 16. Other rows with two entries are
        // just as large but expect a message about names, so the names are judged before the size.
        QTest::newRow("unpacks beyond the limit")
            << QStringList{"produtos.dbf", "clientes.dbf"}
            << "Pacote recusado: conteudo descompactado acima do limite de 16 MB.";
    }
    void uploadRefusesHostilePackages() {
        QFETCH(QStringList, names);
        QFETCH(QString, message);

        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto &name : names) // 9 MB each, a few KB packed: two pass the unpacked limit
            entries.emplace_back(name.toStdString(), std::string(9 << 20, 'x'));
        const auto zip = root() / "hostile.zip";
        fixture::writeZip(zip, entries);
        const auto answer = upload(readFile(zip));
        QCOMPARE(answer.status, 422);
        QCOMPARE(q(answer.message()), message);

        // The ZIP lies beside the data folder and would show up in the listing below.
        std::filesystem::remove(zip);
        QCOMPARE(QDir(m_standIn->root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"data"});
        QVERIFY(noUploads(dataDir() / "retaguarda" / "uploads"));
        QVERIFY(noUploads(dataDir() / "retaguarda" / "bases"));
        // The same id may send a corrected package.
        QCOMPARE(upload(package()).status, 200);
    }

    // A table compresses a few times; an entry, or the entries together, growing more than 100
    // times past 64 MB is a ZIP bomb, refused before anything is unpacked.
    void uploadRefusesPackagesThatInflateTooMuch_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("megabytes");   // of 'x' in each entry: a few KB packed
        QTest::addColumn<QString>("message"); // "" when the package is taken

        // 65 MB is one past the threshold, and a run of the same letter packs far better than 100
        // to 1.
        QTest::newRow("one entry past 64 MB")
            << QStringList{"produtos.dbf"} << 65
            << "Pacote recusado: produtos.dbf cresce mais de 100 vezes ao ser descompactado.";
        // Each entry of 40 MB stays below the threshold. The sum of 80 MB crosses it at the second
        // entry, which is the one named.
        QTest::newRow("two entries past 64 MB together")
            << QStringList{"produtos.dbf", "clientes.dbf"} << 40
            << "Pacote recusado: clientes.dbf cresce mais de 100 vezes ao ser descompactado.";
        // Exactly 64 MB still passes however well it is packed, so the threshold itself belongs to
        // the accepted side.
        QTest::newRow("64 MB") << QStringList{"produtos.dbf"} << 64 << "";
    }
    void uploadRefusesPackagesThatInflateTooMuch() {
        QFETCH(QStringList, names);
        QFETCH(int, megabytes);
        QFETCH(QString, message);
        auto options = testOptions();
        // The 16 MB of testOptions would refuse these packages first. With 256 MB the growth rule
        // is what decides.
        options.retaguardaMaxUnpackedBytes = std::int64_t(256) << 20;
        startServer(options);

        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto &name : names)
            entries.emplace_back(name.toStdString(),
                                 std::string(std::size_t(megabytes) << 20, 'x'));
        const auto zip = root() / "bomb.zip";
        fixture::writeZip(zip, entries);
        const auto answer = upload(readFile(zip));
        QCOMPARE(answer.status, message.isEmpty() ? 200 : 422);
        QCOMPARE(q(answer.message()), message);
        // The folder of bases holds something exactly when the package was taken.
        QCOMPARE(noUploads(dataDir() / "retaguarda" / "bases"), !message.isEmpty());
        // Holds for both outcomes: the collected chunks go away after a success as well as after a
        // refusal.
        QVERIFY(noUploads(dataDir() / "retaguarda" / "uploads"));
    }

    // A start removes the uploads whose files were last written more than a day ago, finished
    // or not, and files left by an interrupted unpacking; newer uploads stay as they were.
    void aStartRemovesUploadsOlderThanADay() {
        const auto bytes = package();
        // Three uploads are prepared: a finished one to be aged, a finished one that stays young
        // enough, and an unfinished one with 100 bytes.
        const auto old = upload(bytes);
        QCOMPARE(old.status, 200);
        const auto fresh = upload(bytes, "00000000000000000000000f");
        QCOMPARE(fresh.status, 200);
        const std::string partial = "0000000000000000000000aa";
        QCOMPARE(post("upload-file",
                      chunk(partial, 0, std::int64_t(bytes.size()), bytes.substr(0, 100), false))
                     .status,
                 200);
        // The ages are changed while no server runs, and the removal is then seen to happen at the
        // start that follows.
        m_standIn->stop();

        const auto uploads = dataDir() / "retaguarda" / "uploads";
        const auto bases = dataDir() / "retaguarda" / "bases";
        // Also one left where uploads were kept before they were kept per user.
        const auto leftover = bases / "0000000000000000000000bb.partial";
        std::filesystem::create_directories(leftover);
        // The age is set on the upload's folder, its .zip.part file and the leftover folder
        // themselves. 48 hours is well past the limit of one day.
        for (const auto &path : {bases / demoFolder / uploadId,
                                 uploads / demoFolder / (partial + ".zip.part"), leftover})
            setAge(path, std::chrono::hours(48));
        const auto kept = std::filesystem::path(fresh.body["source_dir"].get<std::string>());
        // An hour short of a day, so this upload has to survive the start.
        setAge(kept, std::chrono::hours(23));

        startServer();
        QVERIFY(noUploads(uploads));
        // The user's folder stays although an upload in it was removed, and the leftover beside it
        // is gone.
        QCOMPARE(QDir(QString::fromStdString(bases.string()))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{demoFolder});
        const std::vector<std::filesystem::path> left{
            std::filesystem::directory_iterator(bases / demoFolder),
            std::filesystem::directory_iterator()};
        QCOMPARE(left.size(), std::size_t(1));
        // Compares the folders as the file system sees them, so a different spelling of the same
        // path does not matter.
        QVERIFY(std::filesystem::equivalent(left.front(), kept));
        // An old source_dir gets the same answer as a folder that never was an upload, so the
        // client knows to send the base again.
        QCOMPARE(q(post("scan", Json{{"source_dir", old.body["source_dir"]}}).message()),
                 "Pasta da retaguarda nao encontrada. Envie a base novamente.");
        QCOMPARE(post("scan", Json{{"source_dir", kept.string()}}).status, 200);
        // The unfinished upload starts over.
        QCOMPARE(upload(bytes, partial).status, 200);
    }

    // A stop while the last chunk's package was unpacked left its record with every byte and
    // a half-unpacked folder: the next start removes both, so the upload starts over.
    void aStartResetsAnInterruptedUnpacking() {
        const auto bytes = package();
        const auto half = std::int64_t(bytes.size() / 2);
        // Half the package creates the record and leaves done unset. The state after a broken
        // unpacking is then built on top of it by hand.
        QCOMPARE(post("upload-file", chunk(uploadId, 0, std::int64_t(bytes.size()),
                                           bytes.substr(0, std::size_t(half)), false))
                     .status,
                 200);
        m_standIn->stop();
        const auto partial =
            dataDir() / "retaguarda" / "bases" / demoFolder / (std::string(uploadId) + ".partial");
        {
            // The inner block closes the database connection before the server starts and opens
            // the same file.
            SQLite::Database db((dataDir() / "sandbox.sqlite3").string(), SQLite::OPEN_READWRITE);
            // All bytes counted but done still 0: the state between the arrival of the last chunk
            // and the end of the unpacking.
            db.exec("UPDATE retaguarda_uploads SET received = total_size");
            std::filesystem::create_directories(partial);
            std::ofstream(partial / "produtos.dbf") << "half";
        }
        startServer();
        QVERIFY(!std::filesystem::exists(partial));
        // If the record stayed, offset 0 would be refused as out of sequence and the upload below
        // could not start over.
        QVERIFY(!sandbox::retaguardaUpload(server().store(), 1, uploadId));
        QCOMPARE(upload(bytes).status, 200);
    }

    // A data folder whose uploads were known by their id alone keeps them at the next start,
    // under their user.
    void uploadsKeyedByIdAloneAreKept() {
        const auto bytes = package();
        const auto uploaded = upload(bytes);
        QCOMPARE(uploaded.status, 200);
        m_standIn->stop();
        {
            // Puts the table into the form where upload_id alone is the key. This is done while
            // the server is stopped, so the next start has to convert it.
            SQLite::Database db((dataDir() / "sandbox.sqlite3").string(), SQLite::OPEN_READWRITE);
            // The rows are copied with SELECT *, which goes by position. The column list therefore
            // has to keep the order of the table it replaces.
            db.exec(R"sql(
                ALTER TABLE retaguarda_uploads RENAME TO kept;
                CREATE TABLE retaguarda_uploads (
                    upload_id TEXT PRIMARY KEY, user_id INTEGER, file_name TEXT NOT NULL,
                    total_size INTEGER NOT NULL, received INTEGER NOT NULL,
                    done INTEGER NOT NULL DEFAULT 0, source_dir TEXT NOT NULL DEFAULT '',
                    source_hash TEXT NOT NULL DEFAULT '', scan TEXT NOT NULL DEFAULT '',
                    created_at TEXT NOT NULL DEFAULT '');
                INSERT INTO retaguarda_uploads SELECT * FROM kept;
                DROP TABLE kept;
            )sql");
        }
        startServer();
        // Succeeds just if the row came through with its user, since a scan reaches the caller's
        // own uploads and no others.
        QCOMPARE(post("scan", Json{{"source_dir", uploaded.body["source_dir"]}}).status, 200);
        // The finished state survived too. Without it the id would look unused and the package
        // would be taken a second time.
        QCOMPARE(q(upload(bytes).message()),
                 "Upload ja concluido; envie o pacote com outro upload_id.");
    }

    // Each user's upload ids are their own: another user taking an id first changes nothing
    // for its owner.
    void uploadIdsArePerUser() {
        const auto bytes = package();
        auto &store = server().store();
        // Insert and row id are read in one withDatabase call on the same connection, so the id
        // belongs to this user. Salt and hash stay empty because the token is issued by the store
        // and no login takes place.
        const auto otherId = store.withDatabase([](SQLite::Database &db) {
            db.exec("INSERT INTO users (login, name, password_salt, password_hash, "
                    "password_iterations) VALUES ('outro', 'Outro', '', '', 1)");
            return db.getLastInsertRowid();
        });
        // Kept so that the test can return to the demo user after acting as the other one.
        const auto demoToken = m_standIn->token();
        m_standIn->useToken(store.issueToken(SandboxUser{otherId, "outro", "Outro"}));
        const auto other = upload(bytes);
        QCOMPARE(other.status, 200);
        m_standIn->useToken(demoToken);
        const auto own = upload(bytes);
        QCOMPARE(own.status, 200);
        // Both uploads have the same id and the same bytes; the user's folder in the path is what
        // keeps them apart.
        QVERIFY(own.body["source_dir"] != other.body["source_dir"]);
        QCOMPARE(post("scan", Json{{"source_dir", own.body["source_dir"]}}).status, 200);
        // Another user's folder gives 404, the same as one that does not exist.
        QCOMPARE(post("scan", Json{{"source_dir", other.body["source_dir"]}}).status, 404);
    }

    void scanReadsTheTables() {
        const auto reading = scanned();
        QCOMPARE(reading.status, 200);
        const auto &body = reading.body;
        // Compared as text, so the order of the fields counts as well as their values.
        QCOMPARE(q(body["main_company"].dump()), q(Json{{"legacy_id", "1"},
                                                        {"legal_name", "Comercial Horizonte Ltda"},
                                                        {"trade_name", "Horizonte Materiais"},
                                                        {"document", "11.222.333/0001-81"},
                                                        {"city", "Londrina"},
                                                        {"state", "PR"}}
                                                       .dump()));
        // CADEMP: three active companies, the deleted one left out; Latin-1 arrives as UTF-8.
        QCOMPARE(q(body["branches"].dump()), q(Json::array({{{"legacy_id", "1"},
                                                             {"name", "Comercial Horizonte Ltda"},
                                                             {"document", "11.222.333/0001-81"},
                                                             {"linked_to_main", true}},
                                                            {{"legacy_id", "2"},
                                                             {"name", "Horizonte Filial Centro"},
                                                             {"document", "11.222.333/0001-81"},
                                                             {"linked_to_main", true}},
                                                            {{"legacy_id", "3"},
                                                             {"name", "Horizonte Filial São Paulo"},
                                                             {"document", "44.555.666/0001-81"},
                                                             {"linked_to_main", false}}})
                                                   .dump()));
        // One candidate per document: company 2 shares its document with company 1, so 1 and 3
        // remain. These are the two that demoResolution answers for.
        const auto &candidates = body["company_candidates"];
        QCOMPARE(candidates.size(), std::size_t(2));
        QCOMPARE(q(candidates[0]["legacy_id"]), "1");
        QCOMPARE(q(candidates[0]["emitente_found"].dump()), "true");
        QCOMPARE(q(candidates[0]["emitente"]["legal_name"]), "Comercial Horizonte Ltda");
        QCOMPARE(q(candidates[1]["legacy_id"]), "3");
        QCOMPARE(q(candidates[1]["emitente_found"].dump()), "false");
        QCOMPARE(q(candidates[1]["emitente"].dump()), "{}");
        QCOMPARE(q(body["principal_legacy_id"]), "1");

        // Record counts with the deletion flags, for every table and in the program's order.
        const auto options = fixture::demoOptions();
        QStringList order;
        for (const auto &[table, summary] : body["tables"].items()) {
            order << q(table);
            // The fixture's record count includes deleted records, so the active ones are the
            // difference.
            const auto records = fixture::recordCount(options, table);
            const auto deleted = fixture::deletedCount(options, table);
            QCOMPARE(q(summary["found"].dump()), "true");
            QCOMPARE(summary["active_count"].get<int>(), records - deleted);
            QCOMPARE(summary["deleted_count"].get<int>(), deleted);
            QCOMPARE(q(summary["file"]), q(fixture::fileName(options, table)));
        }
        // Iteration gives the order in which the answer lists the tables, and the joined text
        // checks order and completeness at once.
        QCOMPARE(order.join(','), "numaut,cademp,produtos,grupos,subgrupos,fornece,clientes,"
                                  "vendedor,operador,estoque,mprod,mcaixa,titulo");
        QCOMPARE(q(body["tables"]["produtos"]["memo_file"]), "PRODUTOS.DBT");
        QCOMPARE(q(body["tables"]["numaut"]["required"].dump()), "true");
        QCOMPARE(q(body["tables"]["mprod"]["required"].dump()), "false");
        // These counts are keyed by the label shown to the user, not by the table name, and cover
        // active records. The main company is read from NUMAUT but is no quantity to import, so it
        // has no count.
        QCOMPARE(body["counts"]["Produtos"].get<int>(), 10);
        QCOMPARE(body["counts"]["Movimentos de produto"].get<int>(), 28);
        QVERIFY(!body["counts"].contains("Empresa principal"));
        QCOMPARE(q(body["blockers"].dump()), "[]");
        // A company without an issuer is a warning and not a blocker, because the user can still
        // give it another document. That is why both kinds of import stay possible below.
        QCOMPARE(q(body["warnings"].dump()),
                 q(Json::array({"Registros deletados nas tabelas: 12 (vao para o staging marcados "
                                "como deletados).",
                                "Empresa 3 do CADEMP (44.555.666/0001-81) sem emitente no "
                                "w_nfe.emitente: confira o documento."})
                       .dump()));
        QCOMPARE(q(body["can_import_registrations"].dump()), "true");
        QCOMPARE(q(body["can_import_movements"].dump()), "true");
    }

    void scanJudgesMissingTables_data() {
        QTest::addColumn<QStringList>("omit"); // tables, or "memo" for the products' memo file
        QTest::addColumn<bool>("registrations");
        QTest::addColumn<bool>("movements");
        QTest::addColumn<QString>("message"); // among the blockers, else the warnings

        // A missing movement table blocks the import with movements and leaves the registrations
        // possible, so its message is a warning.
        QTest::newRow("movements missing")
            << QStringList{"titulo"} << true << false
            << "Importacao com movimento bloqueada: faltam as tabelas TITULO.";
        // Without the main company nothing can be imported, so here the message is a blocker.
        QTest::newRow("main company missing")
            << QStringList{"numaut"} << false << false
            << "Tabela obrigatoria nao encontrada: NUMAUT (Empresa principal).";
        QTest::newRow("memo file missing") << QStringList{"memo"} << true << true
                                           << "Tabela PRODUTOS tem campo memo, mas o arquivo de "
                                              "memo (.fpt/.dbt) nao veio no pacote.";
    }
    void scanJudgesMissingTables() {
        QFETCH(QStringList, omit);
        QFETCH(bool, registrations);
        QFETCH(bool, movements);
        QFETCH(QString, message);
        auto options = fixture::demoOptions();
        // "memo" lands in this set as well although it names no table; the memo file itself is
        // taken out of the package further down.
        for (const auto &table : omit)
            options.omit.insert(table.toStdString());
        auto files = fixture::writeFolder(root() / "base", options);
        // Removes the file from the list to be packed, not from the folder, so the products table
        // arrives with its memo field but without the memo file.
        if (omit.contains("memo"))
            std::erase_if(files, [](const auto &file) { return file.extension() == ".DBT"; });
        const auto zip = root() / "package.zip";
        fixture::writeZip(zip, fixture::packageEntries(files));
        const auto uploaded = upload(readFile(zip));
        const auto reading = post("scan", Json{{"source_dir", uploaded.body["source_dir"]}});
        QCOMPARE(reading.status, 200);
        QCOMPARE(q(reading.body["can_import_registrations"].dump()),
                 registrations ? "true" : "false");
        QCOMPARE(q(reading.body["can_import_movements"].dump()), movements ? "true" : "false");
        // The message stands among the blockers when registrations are impossible, and among the
        // warnings in the other rows.
        const auto &list = registrations ? reading.body["warnings"] : reading.body["blockers"];
        QVERIFY2(std::find(list.begin(), list.end(), message.toStdString()) != list.end(),
                 qPrintable(q(list.dump())));
        // In the memo row the table itself is found, and just its memo_file entry is missing.
        if (!omit.contains("memo"))
            QCOMPARE(q(reading.body["tables"][omit.front().toStdString()]["found"].dump()),
                     "false");
        else
            QVERIFY(!reading.body["tables"]["produtos"].contains("memo_file"));
    }

    void scanReadsOnlyTheCallersUploads() {
        const auto uploaded = upload(package());
        QCOMPARE(uploaded.status, 200);
        const auto folder = uploaded.body["source_dir"].get<std::string>();
        // The first path exists but is no upload. The other two lead to the caller's own folder by
        // another spelling and are refused too: source_dir has to be the exact text that the
        // upload returned.
        for (const auto &sourceDir : {root().string(), folder + "/", folder + "/../" + uploadId}) {
            const auto answer = post("scan", Json{{"source_dir", sourceDir}});
            QCOMPARE(answer.status, 404);
            QCOMPARE(q(answer.message()),
                     "Pasta da retaguarda nao encontrada. Envie a base novamente.");
        }
        // Another user's token does not reach it either.
        auto &store = server().store();
        const auto otherId = store.withDatabase([](SQLite::Database &db) {
            db.exec("INSERT INTO users (login, name, password_salt, password_hash, "
                    "password_iterations) VALUES ('outro', 'Outro', '', '', 1)");
            return db.getLastInsertRowid();
        });
        m_standIn->useToken(store.issueToken(SandboxUser{otherId, "outro", "Outro"}));
        QCOMPARE(post("scan", Json{{"source_dir", folder}}).status, 404);
    }

    void emitenteLookup_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text"); // legal name, or the failure message

        QTest::newRow("punctuated")
            << "77.888.999/0001-81" << 200 << "Horizonte Sao Paulo Comercio Ltda";
        // Blanks around the document and missing punctuation do not matter, so a client may send
        // what the user typed.
        QTest::newRow("digits and blanks")
            << " 11222333000181 " << 200 << "Comercial Horizonte Ltda";
        QTest::newRow("unknown")
            << "44.555.666/0001-81" << 404
            << "Emitente nao encontrado no w_nfe.emitente para 44.555.666/0001-81.";
        // Blanks alone are treated as no input, which gives 422 and not the 404 of an unknown
        // document.
        QTest::newRow("empty") << "  " << 422 << "Informe o CNPJ/CPF para buscar.";
    }
    void emitenteLookup() {
        QFETCH(QString, document);
        QFETCH(int, status);
        QFETCH(QString, text);
        const auto answer = post("emitente-lookup", Json{{"document", document.toStdString()}});
        QCOMPARE(answer.status, status);
        if (status != 200) {
            QCOMPARE(q(answer.message()), text);
            return;
        }
        QCOMPARE(q(answer.body["ok"].dump()), "true");
        QCOMPARE(q(answer.body["emitente"]["legal_name"]), text);
        for (const char *key : {"document", "city", "state"})
            QVERIFY(answer.body["emitente"][key].is_string());
    }

    void stagingRunsABatchInPages() {
        auto options = fixture::demoOptions();
        // 12000 products need three pages of 5000, and 1200 movements give the processing a second
        // page. With no deleted records, the totals checked later equal these numbers.
        options.records["produtos"] = 12000;
        options.deleted["produtos"] = 0;
        options.records["mprod"] = 1200;
        options.deleted["mprod"] = 0;
        const auto reading = scanned(options).body;
        const auto source = reading["source_dir"];
        const auto started = post("staging/start", startBody(reading));
        QCOMPARE(started.status, 200);
        const auto batch = started.body["batch_id"].get<std::int64_t>();
        QVERIFY(batch > 0);
        QCOMPARE(q(started.body["company"]["legal_name"]), "Comercial Horizonte Ltda");

        // Pages before reset are refused; after it the tables load in pages of 5000.
        QCOMPARE(q(post("staging/table", Json{{"batch_id", batch},
                                              {"source_dir", source},
                                              {"table", "grupos"},
                                              {"offset", 0},
                                              {"limit", 5000}})
                       .message()),
                 "Staging nao preparado: chame reset antes de carregar.");
        QCOMPARE(post("staging/reset", Json{{"batch_id", batch}, {"source_dir", source}}).status,
                 200);
        // The stages have to be passed in order. Right after the reset the batch can be loaded but
        // not yet processed.
        QCOMPARE(q(post("staging/process", Json{{"batch_id", batch},
                                                {"source_dir", source},
                                                {"import_profile", "with_movements"},
                                                {"offset", 0},
                                                {"limit", 50000}})
                       .message()),
                 "Valide o staging antes de processar.");
        // The third page starts at 10000 and ends at 12000, so no empty page is asked for at the
        // end.
        QCOMPARE(loadTables(batch, reading, "produtos"),
                 (std::vector<std::int64_t>{0, 5000, 10000}));
        QCOMPARE(post("staging/status", Json{{"batch_id", batch}, {"table", "produtos"}})
                     .body["status"]["loaded"]
                     .get<int>(),
                 12000);

        const auto validated = post("staging/validate", Json{{"batch_id", batch},
                                                             {"source_dir", source},
                                                             {"import_profile", "with_movements"}});
        QCOMPARE(validated.status, 200);
        QCOMPARE(validated.body["validated"]["produtos"].get<int>(), 12000);
        // Validation alone is not enough to complete: the processing has to have reached its end.
        QCOMPARE(q(post("staging/complete", Json{{"batch_id", batch}, {"source_dir", source}})
                       .message()),
                 "Processamento ainda nao concluido.");

        // The cursor: registrations up to 40000, then one step per product movement.
        std::vector<std::int64_t> offsets;
        Json last;
        // The bound of five pages ends the loop if the cursor stands still or done never comes;
        // the comparison of offsets then fails.
        for (std::int64_t offset = 0; offsets.size() < 5;) {
            offsets.push_back(offset);
            const auto page = post("staging/process", Json{{"batch_id", batch},
                                                           {"source_dir", source},
                                                           {"import_profile", "with_movements"},
                                                           {"import_stock_quantity", false},
                                                           {"offset", offset},
                                                           {"limit", 50000},
                                                           {"max_seconds", 25}});
            QCOMPARE(page.status, 200);
            last = page.body["progress"];
            offset = last["next_offset"].get<std::int64_t>();
            if (last["done"] == true)
                break;
        }
        // The first page covers the registrations and stops at 40000 although the limit is 50000.
        // The second takes the 1200 movements.
        QCOMPARE(offsets, (std::vector<std::int64_t>{0, 40000}));
        // The cursor and the record count differ by the 40000 of the registrations: 41200 - 40000
        // = 1200.
        QCOMPARE(last["next_offset"].get<int>(), 41200);
        QCOMPARE(last["current_record"].get<int>(), 1200);
        QCOMPARE(last["total_records"].get<int>(), 1200);
        // The status endpoint leaves that base out and counts movements alone, which is what a
        // progress display needs.
        QCOMPARE(
            q(post("staging/process-status", Json{{"batch_id", batch}}).body["progress"].dump()),
            q(Json{{"current_record", 1200},
                   {"total_records", 1200},
                   {"message", "Processando movimentos de produto: 1200 de 1200."}}
                  .dump()));

        const auto completed =
            post("staging/complete", Json{{"batch_id", batch}, {"source_dir", source}});
        QCOMPARE(completed.status, 200);
        QCOMPARE(q(completed.body["status"]), "completed");
        const auto &summary = completed.body["summary"];
        QCOMPARE(summary["products"].get<int>(), 12000);
        QCOMPARE(summary["customers"].get<int>(), 7);
        QCOMPARE(summary["product-movements"].get<int>(), 1200);
        QCOMPARE(summary["titles"].get<int>(), 9);
        QVERIFY(!summary.contains("initial-stock")); // stock comes with the movements
        QCOMPARE(q(sandbox::retaguardaBatch(server().store(), batch)->status), "completed");
        // Completion is final. A reset would otherwise empty the staging of a batch that is
        // already reported as done.
        QCOMPARE(post("staging/reset", Json{{"batch_id", batch}, {"source_dir", source}}).status,
                 422);
        // The uploaded base is no longer needed: it is removed and can no longer be read.
        QVERIFY(noUploads(dataDir() / "retaguarda" / "bases"));
        QCOMPARE(post("scan", Json{{"source_dir", source}}).status, 404);
    }

    void stagingWithoutMovementsStopsAtTheRegistrations() {
        const auto reading = scanned().body;
        const auto batch = startedBatch(reading, "without_movements");
        QVERIFY(batch > 0);
        QVERIFY(!loadTables(batch, reading, "produtos").empty());
        // The three fields that validation and processing share. Each request that needs more
        // works on a copy.
        const Json common = {{"batch_id", batch},
                             {"source_dir", reading["source_dir"]},
                             {"import_profile", "without_movements"}};
        QCOMPARE(post("staging/validate", common).status, 200);
        auto process = common;
        process.update(Json{
            {"import_stock_quantity", true}, {"offset", 0}, {"limit", 50000}, {"max_seconds", 25}});
        // With this profile the cursor ends at 40000 and done is set on the first page, since no
        // movement steps follow.
        const auto page = post("staging/process", process);
        QCOMPARE(q(page.body["progress"].dump()),
                 q(Json{{"offset", 0}, {"next_offset", 40000}, {"done", true}}.dump()));
        const auto completed = post(
            "staging/complete", Json{{"batch_id", batch}, {"source_dir", reading["source_dir"]}});
        // The initial stock is part of the summary here because no movements supply it; a batch
        // with movements has no such entry.
        QCOMPARE(completed.body["summary"]["initial-stock"].get<int>(), 10);
        QVERIFY(!completed.body["summary"].contains("product-movements"));
    }

    void stagingStartRefuses_data() {
        QTest::addColumn<QString>("pointer"); // JSON pointer into the start body
        QTest::addColumn<QString>("value");   // JSON text
        QTest::addColumn<QString>("message");

        QTest::newRow("another base's hash")
            << "/source_hash"
            << R"("abc")"
            << "source_hash nao confere com a base enviada. Leia a pasta novamente.";
        // The same letters in lowercase, so the comparison has to respect case.
        QTest::newRow("movements without the phrase") << "/movement_confirmation"
                                                      << R"("nycnlouf fpwtxqdjel")"
                                                      << "Confirmacao de movimento invalida.";
        // Index 1 is company 3. Its original document has no issuer, so the scan's warning becomes
        // a refusal if the document is left unchanged.
        QTest::newRow("branch left at its old document")
            << "/company_resolution/1/document"
            << R"("44.555.666/0001-81")"
            << "Emitente nao encontrado no w_nfe.emitente para a empresa 3 (44.555.666/0001-81).";
        QTest::newRow("company not confirmed") << "/company_resolution/0/confirmed"
                                               << "false"
                                               << "Confirme a empresa 1 do CADEMP.";
        QTest::newRow("no main company chosen")
            << "/principal_legacy_id"
            << R"("")"
            << "Escolha a matriz/principal entre as empresas do CADEMP.";
        QTest::newRow("resolution not a list")
            << "/company_resolution"
            << "{}"
            << "O campo company_resolution deve ser uma lista de objetos.";
    }
    void stagingStartRefuses() {
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        QFETCH(QString, message);
        const auto reading = scanned().body;
        auto body = startBody(reading);
        // The pointer replaces one value in a body that is otherwise accepted, so the message can
        // be traced to that value. Parsing it as JSON lets a row put in a string, a boolean or an
        // object.
        body[Json::json_pointer(pointer.toStdString())] = Json::parse(value.toStdString());
        const auto answer = post("staging/start", body);
        QCOMPARE(answer.status, 422);
        QCOMPARE(q(answer.message()), message);
    }

    void statusPollsSeeASlowPageAdvance_data() {
        QTest::addColumn<QString>("endpoint"); // the page request
        QTest::newRow("table page") << "table";
        QTest::newRow("movement page") << "process";
    }
    void statusPollsSeeASlowPageAdvance() {
        QFETCH(QString, endpoint);
        auto fixtureOptions = fixture::demoOptions();
        // Enough records for a page to advance in several visible steps. None are deleted, so
        // progress runs from 0 to 500.
        fixtureOptions.records["mprod"] = 500;
        fixtureOptions.deleted["mprod"] = 0;
        const auto reading = scanned(fixtureOptions).body;
        // Upload, scan and reset are done on the fast server, so the delay applies just to the
        // page under test.
        const auto batch = startedBatch(reading);
        const auto source = reading["source_dir"];
        Json page = {{"batch_id", batch}, {"source_dir", source}, {"table", "mprod"},
                     {"offset", 0},       {"limit", 5000},        {"max_seconds", 20}};
        Json poll = {{"batch_id", batch}, {"table", "mprod"}};
        std::string pollPath = "staging/status";
        if (endpoint == "process") {
            // Up to the movements at full speed.
            const Json common = {
                {"batch_id", batch}, {"source_dir", source}, {"import_profile", "with_movements"}};
            // Called for its effect: the staging has to be full before it can be validated. No
            // table is watched, so the returned list says nothing.
            loadTables(batch, reading, "");
            QCOMPARE(post("staging/validate", common).status, 200);
            page = common;
            page.update(Json{{"offset", 0}, {"limit", 50000}, {"max_seconds", 25}});
            QCOMPARE(post("staging/process", page).body["progress"]["next_offset"].get<int>(),
                     40000);
            // The registrations end at 40000, so the next page is made up of movements, whose
            // progress the poll can see.
            page["offset"] = 40000;
            poll = Json{{"batch_id", batch}};
            pollPath = "staging/process-status";
        }
        // The same data served by a stand-in whose pages take 1.5 s.
        auto slow = testOptions();
        slow.slowPagesMs = 1500;
        // The restart keeps the storage, so the batch, its staged rows and the uploaded base are
        // still there for the slow page.
        startServer(slow);

        // Written by the request thread and read by the polling loop, hence atomic. The answer is
        // a plain object and is read after the join.
        std::atomic<bool> ended{false};
        Answer answer;
        // The page request blocks until the page is done, so it needs its own thread while this
        // one polls.
        std::thread request([&] {
            answer = post("staging/" + endpoint.toStdString(), page);
            ended = true;
        });
        std::vector<std::int64_t> seen;
        while (!ended) {
            const auto polled = post(pollPath, poll).body;
            // Each endpoint reports progress under its own name. A missing field gives -1, which
            // cannot pass for progress between 0 and 500.
            const auto value = endpoint == "table"
                                   ? polled["status"].value("loaded", std::int64_t(-1))
                                   : polled["progress"].value("current_record", std::int64_t(-1));
            // Repeated values are dropped, so on failure the message shows the steps and not each
            // of the polls, of which there may be more than thirty.
            if (seen.empty() || seen.back() != value)
                seen.push_back(value);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        request.join();
        QCOMPARE(answer.status, 200);
        QCOMPARE(q(answer.body["progress"]["done"].dump()), "true");
        // The polls saw the page between its start and its end.
        QVERIFY2(std::any_of(seen.begin(), seen.end(), [](auto v) { return v > 0 && v < 500; }),
                 qPrintable(q(Json(seen).dump())));
    }

    // A reset by a second client of the same user, or a cleanup, while a page runs: the page
    // writes nothing more and says so, and the batch stays as the reset or cleanup left it.
    void aPageEndsWhenItsBatchChanges_data() {
        QTest::addColumn<QString>("page");   // "table" or "process"
        QTest::addColumn<QString>("change"); // "reset" or "cleanup"
        QTest::newRow("reset during a process page") << "process"
                                                     << "reset";
        QTest::newRow("reset during a table page") << "table"
                                                   << "reset";
        QTest::newRow("cleanup during a table page") << "table"
                                                     << "cleanup";
    }
    void aPageEndsWhenItsBatchChanges() {
        QFETCH(QString, page);
        QFETCH(QString, change);
        auto fixtureOptions = fixture::demoOptions();
        fixtureOptions.records["mprod"] = 500;
        fixtureOptions.deleted["mprod"] = 0;
        const auto reading = scanned(fixtureOptions).body;
        // Without movements the process page works on the registrations from offset 0, so no
        // earlier page is needed to reach the slow part.
        const auto batch = startedBatch(reading, "without_movements");
        QVERIFY(batch > 0);
        const Json common = {{"batch_id", batch},
                             {"source_dir", reading["source_dir"]},
                             {"import_profile", "without_movements"}};
        auto request = common;
        if (page == "process") {
            QVERIFY(!loadTables(batch, reading, "produtos").empty());
            QCOMPARE(post("staging/validate", common).status, 200);
            request.update(Json{{"import_stock_quantity", true}, {"offset", 0}, {"limit", 50000}});
        } else {
            request.update(Json{{"table", "mprod"}, {"offset", 0}, {"limit", 5000}});
        }
        auto slow = testOptions();
        // Three seconds leave room for the reset or cleanup to arrive between the first rows
        // written and the end of the page.
        slow.slowPagesMs = 3000;
        startServer(slow);
        auto &store = server().store();
        // Tells that the page is really under way: a table page by its staged rows, a process page
        // by the counts it has applied. A change made before that would not interrupt anything.
        const auto pageWrote = [&] {
            return page == "table" ? sandbox::stagedRowCount(store, batch, "mprod", false) > 0
                                   : !sandbox::retaguardaAppliedCounts(store, batch).empty();
        };

        Answer answer;
        std::atomic<bool> ended{false};
        std::thread running([&] {
            answer = post("staging/" + page.toStdString(), request);
            ended = true;
        });
        // Bounds the wait, so a page that writes nothing makes the test fail instead of hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ended && !pageWrote() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (change == "reset") {
            QCOMPARE(post("staging/reset", common).status, 200);
        } else {
            const auto item = m_standIn->get("/api/base-import/batches").body["items"][0];
            const Json company{{"company_id", item["company_id"]},
                               {"company_document", item["company_document"]}};
            auto run = company;
            // The phrase for the cleanup is not fixed in the test; the preview returns it for this
            // company and the run has to send it back.
            run["confirmation"] =
                m_standIn->post("/api/base-import/company-cleanup/preview", company)
                    .body["confirmation"];
            QCOMPARE(m_standIn->post("/api/base-import/company-cleanup/run", run).status, 200);
        }
        // From here on the answer is complete and no request is writing, so the store shows the
        // final state.
        running.join();

        QCOMPARE(answer.status, 409);
        QCOMPARE(q(answer.message()), "O lote mudou durante esta etapa (staging reiniciado, "
                                      "empresa limpa ou lote concluido). Recomece a etapa.");
        // Both the reset and the cleanup empty the staging. A row left here would have been
        // written by the page after the change.
        for (const char *table : {"mprod", "produtos"})
            QCOMPARE(sandbox::stagedRowCount(store, batch, table, false), std::int64_t(0));
        QCOMPARE(q(sandbox::retaguardaAppliedCounts(store, batch).dump()), "{}");
        const auto completed = post("staging/complete", common);
        QCOMPARE(completed.status, 422);
        // The two changes leave different states: after a reset the batch is open and has to be
        // processed again, after a cleanup it is closed.
        QCOMPARE(q(completed.message()),
                 change == "reset" ? "Processamento ainda nao concluido." : "Lote ja finalizado.");
    }

    void slowPageStopsAtMaxSeconds() {
        auto fixtureOptions = fixture::demoOptions();
        fixtureOptions.records["mprod"] = 500;
        fixtureOptions.deleted["mprod"] = 0;
        const auto reading = scanned(fixtureOptions).body;
        const auto batch = startedBatch(reading);
        auto slow = testOptions(); // ten slices of 50 records, 400 ms after each
        slow.slowPagesMs = 4000;
        startServer(slow);
        // The time is checked between slices: after the first, 400 ms are below the 600 allowed,
        // so a second one runs. At 800 ms the page ends with 2 * 50 = 100 records and done false.
        const auto page = post("staging/table", Json{{"batch_id", batch},
                                                     {"source_dir", reading["source_dir"]},
                                                     {"table", "mprod"},
                                                     {"offset", 0},
                                                     {"limit", 5000},
                                                     {"max_seconds", 0.6}});
        QCOMPARE(q(page.body["progress"].dump()), q(Json{{"offset", 0},
                                                         {"next_offset", 100},
                                                         {"loaded", 100},
                                                         {"total", 500},
                                                         {"done", false}}
                                                        .dump()));
    }

    // One row per endpoint, so a failure names the endpoint that let the request through.
    void everyEndpointWantsAToken_data() {
        QTest::addColumn<QString>("endpoint");
        for (const char *name :
             {"upload-file", "scan", "emitente-lookup", "staging/start", "staging/reset",
              "staging/table", "staging/status", "staging/validate", "staging/process",
              "staging/process-status", "staging/complete"})
            QTest::newRow(name) << name;
    }
    void everyEndpointWantsAToken() {
        QFETCH(QString, endpoint);
        // The same upload chunk goes to each endpoint. It is a valid body for upload-file, so
        // nothing but the missing token can stop it from creating a record there.
        const auto answer =
            post(endpoint.toStdString(), chunk(uploadId, 0, 4, "abcd", true), false);
        QCOMPARE(answer.status, 401);
        QCOMPARE(q(answer.message()), "Token ausente ou invalido.");
        QVERIFY(!sandbox::retaguardaUpload(server().store(), 1, uploadId));
        // The refusal comes before the request is noted in the store, so tests that read what was
        // received see authorized requests.
        QVERIFY(server().store().received("/api/base-import/retaguarda/").empty());
    }

    void failEndpointReachesTheStaging() {
        auto options = testOptions();
        // The key is the path after /api/base-import/, without a leading slash.
        options.failEndpoints["retaguarda/staging/process"] = "Falha simulada no processamento.";
        startServer(options);
        // No batch was started, so the simulated failure has to answer before the server looks for
        // batch 1.
        const auto answer = post("staging/process", Json{{"batch_id", 1}});
        QCOMPARE(answer.status, 422);
        QCOMPARE(q(answer.message()), "Falha simulada no processamento.");
    }
};

// A QCoreApplication is enough for these tests, which use files, threads and requests but no
// windows.
QTEST_GUILESS_MAIN(RetaguardaEndpointsTest)
#include "RetaguardaEndpointsTest.moc"
