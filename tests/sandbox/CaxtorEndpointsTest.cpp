#include "CaxtorStore.h"
#include "Envelope.h"
#include "SandboxServer.h"
#include "support/InProcessSandbox.h"

#include <SQLiteCpp/Database.h>

#include <QTest>

#include <memory>

using sandbox::Json;

namespace {

QString q(const std::string &text) {
    return QString::fromStdString(text);
}

// The token test walks this list, so an endpoint left out of it is not covered there. The order
// has no meaning.
const std::vector<std::string> endpointNames = {
    "start",         "tax-profiles",  "participants",      "catalogs", "products", "opening-stock",
    "initial-stock", "stock-entries", "stock-adjustments", "sales",    "photos",   "complete"};

// A complete body that start accepts. The tests of malformed bodies change one value in it, so it
// must stay valid as a whole, or those rows would be refused for some other reason.
Json startBody(const std::string &document, const std::string &hash) {
    return Json{{"source_file", "C:/CAXTOR/dados.db"},
                {"source_hash", hash},
                {"import_profile", "with_movements"},
                {"import_stock_quantity", true},
                {"company",
                 {{"legacy_id", "1"},
                  {"legal_name", "Mercado Exemplo Ltda"},
                  {"trade_name", "Mercado Exemplo"},
                  {"document", document},
                  {"state_registration", ""},
                  {"city", "Campinas"},
                  {"state", "SP"}}},
                {"counts", {{"Produtos", 3}, {"Clientes", 2}}}};
}

// The tests use the hashes as plain identities: what matters is that the two differ.
constexpr const char *hashA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr const char *hashB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
constexpr const char *documentA = "12345678000190";

using Answer = test_support::StandInAnswer;
using test_support::StandInHeaders;

} // namespace

class CaxtorEndpointsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::InProcessSandbox> m_standIn;

    // Tests ask for the server at each use instead of keeping the reference, because startServer
    // brings up another server.
    SandboxServer &server() { return m_standIn->server(); }
    // A new server over the same storage, logged in.
    void startServer(const std::map<std::string, std::string> &failEndpoints = {}) {
        // The map pairs an endpoint with the message it must fail with. The result of token() is
        // dropped: the call is there to log in to the new server, so that later posts carry a
        // valid token.
        SandboxOptions options;
        options.failEndpoints = failEndpoints;
        m_standIn->restart(options);
        m_standIn->token();
    }

    // Takes the body as raw text, so a test can send malformed JSON or exact spacing. It is the
    // one overload with a third argument, so passing withToken also settles which of the two is
    // called.
    Answer post(const std::string &name, const std::string &body, bool withToken = true) {
        return m_standIn->post("/api/base-import/caxtor/" + name, body,
                               withToken ? StandInHeaders::Token : StandInHeaders::None);
    }
    Answer post(const std::string &name, const Json &body) { return post(name, body.dump()); }

    // A new batch of documentA; 0 when the start did not succeed.
    std::int64_t openBatch(const std::string &hash = hashA) {
        // All batches opened here belong to one company. Two calls with different hashes give two
        // open batches of it; a second call with the same hash while the first is open is answered
        // 409 and returns 0.
        const auto answer = post("start", startBody(documentA, hash));
        return answer.status == 200 ? answer.body.value("batch_id", std::int64_t(0)) : 0;
    }

    // Sums the kinds in the store, which are not quite the endpoint names: catalogs fills
    // categories and subcategories. Adding them all also reveals a record kept under the wrong one
    // of these kinds.
    std::int64_t storedRecords(std::int64_t batchId) {
        std::int64_t total = 0;
        for (const char *kind :
             {"participants", "categories", "subcategories", "products", "opening-stock",
              "initial-stock", "stock-entries", "stock-adjustments", "sales", "photos"})
            total += sandbox::caxtorRecordCount(server().store(), batchId, kind);
        return total;
    }

private Q_SLOTS:
    void init() {
        m_standIn = std::make_unique<test_support::InProcessSandbox>();
        QVERIFY(!m_standIn->token().empty());
    }
    void cleanup() { m_standIn.reset(); }

    void startOpensOrResumesABatch_data() {
        QTest::addColumn<QString>("secondDocument");
        QTest::addColumn<QString>("secondHash");
        QTest::addColumn<bool>("completeFirst");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("companyAction"); // of the second start; "" for a duplicate

        QTest::newRow("same base while open") << documentA << hashA << false << 409 << "";
        // Only an open batch blocks its base; once it is complete, the same base may be imported
        // again for the company.
        QTest::newRow("same base after complete") << documentA << hashA << true << 200 << "linked";
        QTest::newRow("same company, other base") << documentA << hashB << false << 200 << "linked";
        QTest::newRow("same document with punctuation")
            << "12.345.678/0001-90" << hashB << false << 200 << "linked";
        // The base is compared within a company, so another company may bring the same hash.
        QTest::newRow("other company, same base")
            << "98765432000110" << hashA << false << 200 << "created";
        QTest::newRow("empty hash never matches") << documentA << "" << false << 200 << "linked";
    }
    void startOpensOrResumesABatch() {
        QFETCH(QString, secondDocument);
        QFETCH(QString, secondHash);
        QFETCH(bool, completeFirst);
        QFETCH(int, status);
        QFETCH(QString, companyAction);

        // When the second hash is empty, the first must be empty as well. Otherwise the two would
        // differ like any other pair, and the row would say nothing about empty hashes matching.
        const auto firstHash = secondHash.isEmpty() ? std::string() : std::string(hashA);
        const auto first = post("start", startBody(documentA, firstHash));
        QCOMPARE(first.status, 200);
        QCOMPARE(q(first.body.value("company_action", "")), "created");
        const auto firstBatch = first.body.at("batch_id").get<std::int64_t>();
        QVERIFY(firstBatch > 0);
        if (completeFirst) {
            const auto done = post("complete", Json{{"batch_id", firstBatch}});
            QCOMPARE(
                q(done.body.dump()),
                q(Json{{"ok", true}, {"batch_id", firstBatch}, {"status", "completed"}}.dump()));
            QVERIFY(sandbox::caxtorBatch(server().store(), firstBatch)->completed);
        }

        const auto second =
            post("start", startBody(secondDocument.toStdString(), secondHash.toStdString()));
        QCOMPARE(second.status, status);
        // The refusal names the open batch, so a client can go on with it. Batch numbers rise by
        // one, so a batch stored in spite of the refusal would be firstBatch + 1. The checks after
        // this block describe a second batch, which does not exist here, hence the return.
        if (status == 409) {
            QCOMPARE(q(second.body.dump()),
                     q(Json{{"ok", false},
                            {"message", "Ja existe um lote aberto para esta base."},
                            {"duplicate", true},
                            {"existing_batch_id", firstBatch}}
                           .dump()));
            QVERIFY(!sandbox::caxtorBatch(server().store(), firstBatch + 1));
            return;
        }
        QCOMPARE(q(second.body.dump()), q(Json{{"ok", true},
                                               {"batch_id", firstBatch + 1},
                                               {"company_action", companyAction.toStdString()}}
                                              .dump()));
        const auto a = sandbox::caxtorBatch(server().store(), firstBatch);
        const auto b = sandbox::caxtorBatch(server().store(), firstBatch + 1);
        QVERIFY(a && b);
        QVERIFY(!b->completed);
        // Compares two truths: "linked" must mean that both batches share a company, and "created"
        // that they do not.
        QCOMPARE(b->companyId == a->companyId, companyAction == "linked");
        // The hash is kept as sent, whatever it was compared with.
        QCOMPARE(q(b->sourceHash), secondHash);
        QCOMPARE(q(b->importProfile), "with_movements");
    }

    void startRefusesAMalformedBody_data() {
        QTest::addColumn<QString>("pointer"); // JSON pointer of the value replaced
        QTest::addColumn<QString>("value");   // JSON text; "" removes it

        QTest::newRow("unknown import profile") << "/import_profile"
                                                << R"("full")";
        QTest::newRow("stock option as text") << "/import_stock_quantity"
                                              << R"("true")";
        QTest::newRow("hash missing") << "/source_hash"
                                      << "";
        QTest::newRow("company not an object") << "/company"
                                               << R"(["12345678000190"])";
        QTest::newRow("company without document") << "/company/document"
                                                  << "";
        // The value is the JSON number 1, where the valid body has the text "1".
        QTest::newRow("company field a number") << "/company/legacy_id"
                                                << "1";
        // Counts must be whole numbers, so 1.5 is refused although it is numeric.
        QTest::newRow("count not whole") << "/counts/Produtos"
                                         << "1.5";
    }
    void startRefusesAMalformedBody() {
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        auto body = startBody(documentA, hashA);
        const Json::json_pointer at(pointer.toStdString());
        // Removal goes through the parent object: for "/company/document" the key document is
        // erased from /company. A top-level pointer such as "/source_hash" has the whole body as
        // its parent.
        if (value.isEmpty())
            body.at(at.parent_pointer()).erase(at.back());
        else
            body[at] = Json::parse(value.toStdString());

        const auto answer = post("start", body);
        QCOMPARE(answer.status, 422);
        // Compares the dumped value, so this passes for the boolean false but not for the text
        // "false", which would dump with its quotes.
        QCOMPARE(q(answer.body.at("ok").dump()), "false");
        QVERIFY(!answer.body.at("message").get<std::string>().empty());
        QVERIFY(!answer.body.contains("batch_id"));
        // The store starts empty for each row, so a batch opened by mistake would be number 1.
        QVERIFY(!sandbox::caxtorBatch(server().store(), 1));
    }

    void storesEveryRecordInArrivalOrderPerKind() {
        // Both batches belong to the same company, so the checks at the end show that records are
        // kept by batch and not by company.
        const auto batch = openBatch();
        const auto other = openBatch(hashB);
        QVERIFY(batch > 0 && other > 0);
        // The ids 7, 3 and 5 are out of order on purpose: a store that sorted by legacy_id would
        // return them differently.
        const Json people = Json::parse(R"([{"legacy_id":"7","name":"Ana"},
                                            {"legacy_id":"3","name":"Bia"},
                                            {"legacy_id":"5","name":"Caio"}])");
        const Json product = Json::parse(R"({"legacy_id":"10","stock_quantity":2.5})");
        // The range excludes its end: slice(0, 2) holds Ana and Bia, and slice(2, 3) holds Caio.
        const auto slice = [&](std::size_t from, std::size_t to) {
            return Json(people.begin() + from, people.begin() + to);
        };

        // Returns the received count, or the negated status on failure, so a refused request shows
        // as -422 in the comparison and cannot be taken for a count.
        const auto send = [&](const std::string &name, Json body) {
            const auto answer = post(name, body);
            return answer.status == 200 ? answer.body.value("received", -1) : -answer.status;
        };
        // The two slices of participants have a products request between them, so their order must
        // survive other kinds arriving in the middle. These six sends and the two starts make up
        // the eight requests counted at the end.
        QCOMPARE(send("participants", {{"batch_id", batch}, {"participants", slice(0, 2)}}), 2);
        QCOMPARE(send("products", {{"batch_id", batch}, {"products", Json::array({product})}}), 1);
        QCOMPARE(send("participants", {{"batch_id", batch}, {"participants", slice(2, 3)}}), 1);
        // The answer adds up both lists of the request: two categories and no subcategory give 2.
        QCOMPARE(send("catalogs", {{"batch_id", batch},
                                   {"categories", {{{"id", "1"}}, {{"id", "2"}}}},
                                   {"subcategories", Json::array()}}),
                 2);
        // This endpoint takes its list under the key products but stores it as its own kind, so
        // the same product is later found once under each of the two kinds.
        QCOMPARE(send("opening-stock", {{"batch_id", batch}, {"products", Json::array({product})}}),
                 1);
        // Goes to the other batch: the first one must end up without sales.
        QCOMPARE(send("sales", {{"batch_id", other}, {"sales", {{{"legacy_id", "1"}}}}}), 1);

        // Records are compared as text because comparing parsed values could hide a change in how
        // they were written.
        const auto texts = [](const Json &list) {
            QStringList out;
            for (const auto &item : list)
                out << q(item.dump());
            return out;
        };
        const auto stored = [&](std::int64_t id, const char *kind) {
            QStringList out;
            for (const auto &text : sandbox::caxtorRecords(server().store(), id, kind))
                out << q(text);
            return out;
        };
        // Key order and values as sent, slices joined in order.
        QCOMPARE(stored(batch, "participants"), texts(people));
        QCOMPARE(stored(batch, "categories"), QStringList({R"({"id":"1"})", R"({"id":"2"})"}));
        QCOMPARE(stored(batch, "subcategories"), QStringList());
        QCOMPARE(stored(batch, "products"), texts(Json::array({product})));
        QCOMPARE(stored(batch, "opening-stock"), texts(Json::array({product})));
        QCOMPARE(stored(batch, "sales"), QStringList());
        QCOMPARE(sandbox::caxtorRecordCount(server().store(), other, "sales"), std::int64_t(1));
        QCOMPARE(storedRecords(other), std::int64_t(1));
        // Every authorised request is still recorded whole.
        QCOMPARE(server().store().received("/api/base-import/caxtor/").size(), size_t(8));
    }

    // A run resumed after an interruption sends every stage again into the open batch: a record
    // sent again unchanged is kept once, as last received, while records that only share a
    // legacy_id (a customer's two addresses) are all kept; counts are of what is kept.
    void aResumedBatchKeepsEachRecordOnce_data() {
        // The endpoint name also serves as the kind to read back, and key is the field that holds
        // the list in the request. The stored column is the full expected content, in order, after
        // both sends.
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("stored");

        // Four records are sent and three are kept: product 2 comes again unchanged and keeps its
        // place, and product 3 is added behind it.
        QTest::newRow("products, one sent again and one new")
            << "products"
            << "products"
            << R"([{"legacy_id":"1","price":1},{"legacy_id":"2","price":2}])"
            << R"([{"legacy_id":"2","price":2},{"legacy_id":"3","price":4}])"
            << R"([{"legacy_id":"1","price":1},{"legacy_id":"2","price":2},)"
               R"({"legacy_id":"3","price":4}])";
        QTest::newRow("a customer with two addresses, resent whole")
            << "participants"
            << "participants"
            << R"([{"legacy_id":"5","source_table":"cliente","street":"Rua A"},)"
               R"({"legacy_id":"5","source_table":"cliente","street":"Rua B"}])"
            << R"([{"legacy_id":"5","source_table":"cliente","street":"Rua A"},)"
               R"({"legacy_id":"5","source_table":"cliente","street":"Rua B"}])"
            << R"([{"legacy_id":"5","source_table":"cliente","street":"Rua A"},)"
               R"({"legacy_id":"5","source_table":"cliente","street":"Rua B"}])";
        // The id is the same but the street differs, so the second address must be added and must
        // not replace the first, even though it comes in a later request.
        QTest::newRow("a customer with two addresses across two slices")
            << "participants"
            << "participants"
            << R"([{"legacy_id":"5","street":"Rua A"}])"
            << R"([{"legacy_id":"5","street":"Rua B"}])"
            << R"([{"legacy_id":"5","street":"Rua A"},{"legacy_id":"5","street":"Rua B"}])";
        // Joined with a bar, the first two records would both read "a|b|c", so the table and the
        // id have to be compared as separate parts. The numeric table 1 must likewise stay
        // distinct from a record that has no table.
        QTest::newRow("joined parts and a numeric table are distinct")
            << "participants"
            << "participants"
            << R"([{"source_table":"a|b","legacy_id":"c"},{"source_table":"a","legacy_id":"b|c"}])"
            << R"([{"source_table":1,"legacy_id":"x"},{"legacy_id":"x"}])"
            << R"([{"source_table":"a|b","legacy_id":"c"},{"source_table":"a","legacy_id":"b|c"},)"
               R"({"source_table":1,"legacy_id":"x"},{"legacy_id":"x"}])";
        QTest::newRow("a customer and a supplier with the same id")
            << "participants"
            << "participants"
            << R"([{"legacy_id":"1","source_table":"cliente"},)"
               R"({"legacy_id":"1","source_table":"fornecedor"}])"
            << R"([{"legacy_id":"1","source_table":"cliente"},)"
               R"({"legacy_id":"1","source_table":"fornecedor"}])"
            << R"([{"legacy_id":"1","source_table":"cliente"},)"
               R"({"legacy_id":"1","source_table":"fornecedor"}])";
        // The repeat inside one slice is dropped as well. The resent sale has another total, so it
        // counts as a different record and is kept beside the first.
        QTest::newRow("the same sale twice in one slice")
            << "sales"
            << "sales"
            << R"([{"legacy_id":"7","total":1},{"legacy_id":"7","total":1}])"
            << R"([{"legacy_id":"7","total":3}])"
            << R"([{"legacy_id":"7","total":1},{"legacy_id":"7","total":3}])";
        // Without a legacy_id there is nothing to recognise a resend by, so {"id":1} is sent twice
        // and stored twice.
        QTest::newRow("records without a legacy_id are all kept")
            << "photos"
            << "photos"
            << R"([{"legacy_id":""},{"id":1}])"
            << R"([{"id":1}])"
            << R"([{"legacy_id":""},{"id":1},{"id":1}])";
    }
    void aResumedBatchKeepsEachRecordOnce() {
        QFETCH(QString, endpoint);
        QFETCH(QString, key);
        QFETCH(QString, first);
        QFETCH(QString, again);
        QFETCH(QString, stored);
        const auto batch = openBatch();
        QVERIFY(batch > 0);
        const auto send = [&](const QString &list) {
            return post(endpoint.toStdString(),
                        Json{{"batch_id", batch},
                             {key.toStdString(), Json::parse(list.toStdString())}})
                .status;
        };
        QCOMPARE(send(first), 200);
        // This is how a client resumes: the start is refused with 409 and names the open batch,
        // and the stages are then sent to that number. It must be the batch the first records went
        // into.
        const auto resumed = post("start", startBody(documentA, hashA));
        QCOMPARE(resumed.status, 409);
        QCOMPARE(resumed.body.value("existing_batch_id", std::int64_t(0)), batch);
        QCOMPARE(send(again), 200);

        const auto expected = Json::parse(stored.toStdString());
        QStringList texts;
        for (const auto &record : expected)
            texts << q(record.dump());
        QStringList records;
        // Reading back by endpoint name works because the rows use endpoints whose kind has the
        // same name. A row for catalogs would need its kind given separately.
        for (const auto &text :
             sandbox::caxtorRecords(server().store(), batch, endpoint.toStdString()))
            records << q(text);
        QCOMPARE(records, texts);
        // Counts all kinds, so a duplicate filed under another kind would be noticed too.
        QCOMPARE(storedRecords(batch), std::int64_t(expected.size()));
        QCOMPARE(post("complete", Json{{"batch_id", batch}}).status, 200);
        // The list has one company here, so its first item is this batch. Its mapped_items must
        // follow the kept records and not the number sent; the default of -1 makes an absent field
        // fail.
        const Answer list = m_standIn->get("/api/base-import/batches");
        QVERIFY(list.status == 200);
        QCOMPARE(list.body["items"][0].value("mapped_items", std::int64_t(-1)),
                 std::int64_t(expected.size()));
    }

    // A data folder whose records were keyed by "<source_table>|<legacy_id>": at the next start
    // they get the identity of their parts, and a resend finds them.
    void aJoinedKeyFolderIsMigrated() {
        // The batch is opened through the endpoint while the tables are still as the server made
        // them. The server is then stopped, so that it does not hold the file while the test
        // rewrites the table.
        const auto batch = openBatch();
        QVERIFY(batch > 0);
        const std::string street = R"({"legacy_id":"5","source_table":"cliente","street":"Rua A"})";
        m_standIn->stop();
        {
            // The inner scope closes the database and its statement before startServer opens the
            // same file again.
            SQLite::Database db(m_standIn->dataDir().toStdString() + "/sandbox.sqlite3",
                                SQLite::OPEN_READWRITE);
            // The index goes first because SQLite refuses to drop a column that an index still
            // uses. What remains is a table identified by one joined key per batch and kind.
            db.exec(R"sql(
                DROP INDEX caxtor_records_by_identity;
                ALTER TABLE caxtor_records DROP COLUMN source_table;
                ALTER TABLE caxtor_records DROP COLUMN legacy_id;
                ALTER TABLE caxtor_records DROP COLUMN record_sha256;
                ALTER TABLE caxtor_records ADD COLUMN legacy_key TEXT;
                CREATE UNIQUE INDEX caxtor_records_by_key
                    ON caxtor_records (batch_id, kind, legacy_key);
            )sql");
            // The key cliente|5 is the source_table and legacy_id of the record in street, joined
            // by a bar.
            SQLite::Statement insert(db, "INSERT INTO caxtor_records (batch_id, kind, record, "
                                         "legacy_key) VALUES (?, 'participants', ?, 'cliente|5')");
            insert.bind(1, batch);
            insert.bind(2, street);
            insert.exec();
        }
        // The migration runs while this server starts, so the checks below see its result.
        startServer();
        const auto other = R"({"legacy_id":"5","source_table":"cliente","street":"Rua B"})";
        // The first record matches the migrated row and must not be stored again; the second
        // shares its id but has another street and is added. Had the migration left the row
        // without the identity of its parts, the list below would hold three records.
        QCOMPARE(
            post("participants", Json{{"batch_id", batch},
                                      {"participants", {Json::parse(street), Json::parse(other)}}})
                .status,
            200);
        QCOMPARE(sandbox::caxtorRecords(server().store(), batch, "participants"),
                 std::vector<std::string>({street, other}));
        // The old column must be gone as well, not just unused.
        QVERIFY(!server().store().withDatabase([](SQLite::Database &db) {
            return tableHasColumn(db, "caxtor_records", "legacy_key");
        }));
    }

    // A list body is read one record at a time; the answer and what is stored are those of a
    // parser reading the whole body: its compact texts, the last of a repeated key, 400 for a
    // body that is no JSON anywhere, however long a text in it.
    void listBodiesAreReadAsAWhole_data() {
        QTest::addColumn<QByteArray>("body"); // {batch} stands for an open batch of the caller
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("stored"); // the participants' texts

        // 3 << 20 bytes is 3 MiB of text.
        const QByteArray longText(3 << 20, 'x');
        // Escapes and multi-byte characters all along, so slices must cut between characters.
        const QByteArray unit = R"(a\u00e3\ud83d\ude00\\\"\n\u0041\/ pao )"
                                "\xc3\xa7o \xf0\x9f\x8d\x9e ";
        // The division rounds down, so the text holds whole units and stays within 3 MiB, with no
        // escape or character cut at its end. In the unit, the raw literal reaches the server as
        // JSON escapes and the second literal as UTF-8 bytes.
        const QByteArray mixed = unit.repeated((3 << 20) / unit.size());
        // What is stored is the parser's own writing of a record: blanks are gone, \/ becomes a
        // plain slash, 1E2 becomes 100.0, and of the repeated key a the value 2 stays.
        QTest::newRow("blanks and escapes stored as the parser writes them")
            << QByteArray(R"( { "batch_id" : {batch} , "participants" : [ { "legacy_id" : "1" ,)"
                          R"( "name" : "Jo\u00e3o \/ S\u00e1" , "n" : 1E2 } , {"a":1,"a":2} ] } )")
            << 200
            << QStringList{
                   QString::fromUtf8(
                       "{\"legacy_id\":\"1\",\"name\":\"Jo\xc3\xa3o / S\xc3\xa1\",\"n\":100.0}"),
                   R"({"a":2})"};
        QTest::newRow("byte order mark before the object")
            << QByteArray("\xEF\xBB\xBF{\"batch_id\":{batch},\"participants\":[{\"b\":[]}]}") << 200
            << QStringList{R"({"b":[]})"};
        // The first list is valid and arrives first, yet {"x":1} must not remain stored. Keeping
        // records as they are read is therefore not enough: a later list of the same name has to
        // replace them. The batch number also comes after that first list.
        QTest::newRow("a list named twice: the last one")
            << QByteArray(
                   R"({"participants":[{"x":1}],"batch_id":{batch},"participants":[{"y":2},{}]})")
            << 200 << QStringList{R"({"y":2})", "{}"};
        // The list is complete before the broken word tru is reached. The whole request still
        // fails, so the record already read must leave no trace in the store.
        QTest::newRow("no JSON after a valid list")
            << QByteArray(R"({"batch_id":{batch},"participants":[{"x":1}],"z":tru})") << 400
            << QStringList{};
        // A number with a leading zero such as 01 is not JSON.
        QTest::newRow("no JSON inside a record")
            << QByteArray(R"({"batch_id":{batch},"participants":[{"x":01}]})") << 400
            << QStringList{};
        QTest::newRow("trailing comma")
            << QByteArray(R"({"batch_id":{batch},"participants":[{},]})") << 400 << QStringList{};
        QTest::newRow("text after the object")
            << QByteArray(R"({"batch_id":{batch},"participants":[]} {})") << 400 << QStringList{};
        // This body is valid JSON with the wrong type in the field, so it is a 422 and not a 400,
        // however long the text is.
        QTest::newRow("long text where the list belongs")
            << QByteArray(R"({"batch_id":{batch},"participants":")") + longText + "\"}" << 422
            << QStringList{};
        // The long text sits in a field the endpoint does not need, and a shorter one of the same
        // units sits inside the record. The expected text is made by parsing and dumping that
        // value, so it does not depend on how the escapes were written.
        QTest::newRow("long text of escapes and accents beside the list")
            << QByteArray(R"({"batch_id":{batch},"notes":")") + mixed +
                   R"(","participants":[{"x":")" + unit.repeated(100) + "\"}]}"
            << 200
            << QStringList{QString::fromUtf8(Json{
                   {"x", Json::parse("\"" + unit.repeated(100).toStdString() +
                                     "\"")}}.dump())};
        // The body ends with the invalid escape \x. The field already has the wrong type by then,
        // yet the answer is 400: broken JSON outranks a wrong field, so the text has to be read to
        // its end.
        QTest::newRow("long text broken at its end")
            << QByteArray(R"({"batch_id":{batch},"participants":")") + longText + "\\x\"}" << 400
            << QStringList{};
        // A raw tab is not allowed inside a JSON text. With 3 MiB on either side of it, checking
        // the beginning or the end of the text would not find it.
        QTest::newRow("control character deep in a long text")
            << QByteArray(R"({"batch_id":{batch},"participants":[],"y":")") + longText + '\t' +
                   longText + "\"}"
            << 400 << QStringList{};
    }
    void listBodiesAreReadAsAWhole() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QStringList, stored);
        const auto batch = openBatch();
        QVERIFY(batch > 0);
        body.replace("{batch}", QByteArray::number(batch));
        // Sent as raw text, because parsing and dumping it first would remove the very spacing,
        // escapes and errors under test.
        const auto answer = post("participants", body.toStdString(), true);
        QCOMPARE(answer.status, status);
        if (status == 400)
            QCOMPARE(q(answer.body.value("message", "")),
                     "O corpo da requisicao deve ser um objeto JSON.");
        if (status == 200)
            QCOMPARE(answer.body.value("received", -1), stored.size());
        QStringList texts;
        // Runs for the refused rows as well, whose expected list is empty: a request that fails
        // partway must store none of its records.
        for (const auto &text : sandbox::caxtorRecords(server().store(), batch, "participants"))
            texts << QString::fromStdString(text);
        QCOMPARE(texts, stored);
    }

    void requestsNamingABatchAreChecked_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("body"); // {batch} stands for an open batch of the caller
        QTest::addColumn<bool>("completeFirst");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        const QString badId = "Informe batch_id como numero inteiro.";
        const QString notFound = "Lote nao encontrado.";
        const QString closed = "Lote ja finalizado.";
        // The quotes around {batch} remain after the replacement, so the number arrives as text.
        QTest::newRow("batch_id as text")
            << "participants"
            << R"({"batch_id":"{batch}","participants":[]})" << false << 422 << badId;
        // For batch 1 the body holds 1.0, which has the right value but is written as a decimal
        // and is refused.
        QTest::newRow("batch_id as decimal")
            << "products"
            << R"({"batch_id":{batch}.0,"products":[]})" << false << 422 << badId;
        // The number is exactly 2^63, one more than the largest std::int64_t. It must be refused
        // and not wrap round to a negative batch number.
        QTest::newRow("batch_id past 2^63")
            << "sales"
            << R"({"batch_id":9223372036854775808,"sales":[]})" << false << 422 << badId;
        QTest::newRow("batch_id missing") << "complete"
                                          << "{}" << false << 422 << badId;
        QTest::newRow("unknown batch")
            << "sales"
            << R"({"batch_id":99,"sales":[{}]})" << false << 404 << notFound;
        QTest::newRow("list not an array") << "stock-entries"
                                           << R"({"batch_id":{batch},"entries":{}})" << false << 422
                                           << "O campo entries deve ser uma lista de objetos.";
        // The first item is a valid object and the second is not; the zero count checked by the
        // test shows that the first one is not kept either.
        QTest::newRow("list item not an object")
            << "photos"
            << R"({"batch_id":{batch},"photos":[{},"x"]})" << false << 422
            << "O campo photos deve ser uma lista de objetos.";
        // The categories are fine by themselves, but both lists are required, and nothing is
        // stored when one of them is absent.
        QTest::newRow("catalogs without subcategories")
            << "catalogs"
            << R"({"batch_id":{batch},"categories":[{}]})" << false << 422
            << "O campo subcategories deve ser uma lista de objetos.";
        // From here the rows need a batch that is already complete, so completeFirst is true for
        // them.
        QTest::newRow("records for a closed batch")
            << "stock-adjustments"
            << R"({"batch_id":{batch},"adjustments":[{}]})" << true << 422 << closed;
        QTest::newRow("tax groups for a closed batch")
            << "tax-profiles"
            << R"({"batch_id":{batch}})" << true << 422 << closed;
        QTest::newRow("closing twice") << "complete"
                                       << R"({"batch_id":{batch}})" << true << 422 << closed;
    }
    void requestsNamingABatchAreChecked() {
        QFETCH(QString, endpoint);
        QFETCH(QString, body);
        QFETCH(bool, completeFirst);
        QFETCH(int, status);
        QFETCH(QString, message);
        const auto batch = openBatch();
        QVERIFY(batch > 0);
        if (completeFirst)
            QCOMPARE(post("complete", Json{{"batch_id", batch}}).status, 200);

        const auto answer =
            post(endpoint.toStdString(),
                 body.replace("{batch}", QString::number(batch)).toStdString(), true);
        QCOMPARE(answer.status, status);
        QCOMPARE(q(answer.body.dump()),
                 q(Json{{"ok", false}, {"message", message.toStdString()}}.dump()));
        QCOMPARE(storedRecords(batch), std::int64_t(0));
        // A refused request must neither close an open batch nor reopen a closed one.
        QCOMPARE(sandbox::caxtorBatch(server().store(), batch)->completed, completeFirst);
    }

    void taxProfilesSetUpTheTwoGroupsOncePerCompany() {
        const auto batch = openBatch();
        // Another hash for the same document gives a second batch of the same company, which the
        // groups must be shared with.
        const auto sameCompany = openBatch(hashB);
        QVERIFY(batch > 0 && sameCompany > 0);
        const auto expected =
            Json{{"ok", true}, {"tax_groups", {"Simples tributado", "Substituicao tributaria"}}};
        // The request is repeated on one batch and then sent for the other batch of the company.
        // All three answers are alike, and afterwards the company still has two groups, not six.
        for (const auto id : {batch, batch, sameCompany}) {
            const auto answer = post("tax-profiles", Json{{"batch_id", id}});
            QCOMPARE(answer.status, 200);
            QCOMPARE(q(answer.body.dump()), q(expected.dump()));
        }
        const auto companyId = sandbox::caxtorBatch(server().store(), batch)->companyId;
        QCOMPARE(sandbox::caxtorTaxGroups(server().store(), companyId),
                 std::vector<std::string>({"Simples tributado", "Substituicao tributaria"}));
    }

    void everyEndpointNeedsAToken() {
        const auto batch = openBatch();
        QVERIFY(batch > 0);
        // Taken after openBatch, so the authorised start is already included and the loop alone
        // could change the number.
        const auto before = server().store().received().size();
        for (const auto &name : endpointNames) {
            // One body serves all endpoints. It names a real open batch, so the absent token is
            // what the refusal has to come from.
            const auto answer =
                post(name, Json{{"batch_id", batch}, {"sales", {{{"x", 1}}}}}.dump(), false);
            // The endpoint's name is given as the message because a plain failure inside the loop
            // would not tell which one it was.
            QVERIFY2(answer.status == 401, name.c_str());
            QCOMPARE(q(answer.body.value("message", "")), "Token ausente ou invalido.");
        }
        // Requests without a token are not even recorded as received.
        QCOMPARE(server().store().received().size(), before);
        QCOMPARE(storedRecords(batch), std::int64_t(0));
        // The list of endpoints includes complete, so an unchecked one would have closed the
        // batch.
        QVERIFY(!sandbox::caxtorBatch(server().store(), batch)->completed);
    }

    void aChosenEndpointFailsWithItsMessage() {
        // The keys are paths below /api/base-import/, hence the caxtor/ in front of the endpoint
        // name. start is not among them, so the batch below opens normally.
        startServer({{"caxtor/sales", "Falha simulada nas vendas."}, {"caxtor/photos", ""}});
        const auto batch = openBatch();
        QVERIFY(batch > 0);

        // The body is one the endpoint would otherwise accept, so the 422 comes from the chosen
        // failure.
        const auto sales = post("sales", Json{{"batch_id", batch}, {"sales", {{{"id", 1}}}}});
        QCOMPARE(sales.status, 422);
        QCOMPARE(q(sales.body.dump()), R"({"ok":false,"message":"Falha simulada nas vendas."})");
        const auto photos = post("photos", Json{{"batch_id", batch}, {"photos", {{{"id", 1}}}}});
        QCOMPARE(photos.status, 422);
        QCOMPARE(q(photos.body.value("message", "")), "Falha simulada pelo servico de testes.");
        // The token is checked first; the other endpoints work as usual.
        QCOMPARE(post("sales", "{}", false).status, 401);
        // The same kind of body goes through on an endpoint that was not chosen, and its record is
        // the one that must be found in the store below.
        QCOMPARE(post("products", Json{{"batch_id", batch}, {"products", {{{"id", 1}}}}}).status,
                 200);
        // A chosen failure answers without storing, so the refused sale and photo must leave no
        // records.
        QCOMPARE(sandbox::caxtorRecordCount(server().store(), batch, "sales"), std::int64_t(0));
        QCOMPARE(sandbox::caxtorRecordCount(server().store(), batch, "photos"), std::int64_t(0));
        QCOMPARE(sandbox::caxtorRecordCount(server().store(), batch, "products"), std::int64_t(1));
    }
};

QTEST_GUILESS_MAIN(CaxtorEndpointsTest)
#include "CaxtorEndpointsTest.moc"
