/*
 * Runs the whole import against a temporary database and a scripted HTTP server, then checks the
 * requests sent, the progress reported and the way a run ends. ScriptedRun ties fixture, server
 * and screen together: building it fills the database and reads the preview, the test queues
 * server answers in the order they will be used, and run() carries the import to its end. Hooks on
 * the interaction object let a test act at a chosen progress report, such as saving to the
 * database in mid-run. The temporary folder is redirected for the whole class, and after each test
 * it must hold no copy of a database.
 */
#include "pos_import/CaxtorImportPipeline.h"
#include "CaxtorImportTestSupport.h"
#include "core/BackgroundRelease.h"
#include "core/DeadProcess.h"
#include "pos_import/CaxtorReader.h"
#include "pos_import/DatabaseHash.h"
#include "pos_import/SqlConnection.h"
#include "service/Json.h"
#include "support/AwaitTask.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

using test_support::awaitTask;
using test_support::ScriptedHttpServer;
using Answer = ScriptedHttpServer::Answer;

// A scripted answer is itself a column in the failure rows, so it too has to pass through
// QVariant.
Q_DECLARE_METATYPE(ScriptedHttpServer::Answer)
Q_DECLARE_METATYPE(ImportProfile)

namespace {

const QByteArray okAnswer = R"({"ok":true})";

// Returns the requests in the order they arrived, cut down to the stage name:
// /api/base-import/caxtor/start becomes start.
QStringList postedPaths(const ScriptedHttpServer &server) {
    QStringList paths;
    for (const auto &request : server.requests())
        paths
            << QString::fromLatin1(request.path).remove(QStringLiteral("/api/base-import/caxtor/"));
    return paths;
}

// The run over `db`, against a scripted server that opens batch 5 and accepts every
// request after it, unless `answers` scripts them.
struct ScriptedRun {
    // Members are destroyed in reverse order, so the screen goes first, while the database and the
    // server it was built on still exist.
    CaxtorFixture db;
    ScriptedHttpServer server;
    std::unique_ptr<CaxtorScreen> screen;

    // The smallest useful database: with a company and nothing else, a run sends start,
    // tax-profiles, catalogs and complete.
    ScriptedRun() {
        db.addCompany();
        open();
    }
    // fill starts from a fixture without a company, so it has to add one itself. It runs before
    // open(), because the preview is read there.
    explicit ScriptedRun(const std::function<void(const CaxtorFixture &)> &fill,
                         CaxtorReadingOptions reading = {}) {
        fill(db);
        open(std::move(reading));
    }

    void open(CaxtorReadingOptions reading = {}) {
        screen = std::make_unique<CaxtorScreen>(db.path(), server.origin(), "token-abc", QString(),
                                                std::move(reading));
        // Lets the interaction object note, at each progress report, how many requests the server
        // had received by then. progressOfOneRun() relies on these figures.
        screen->interaction.requestsSoFar = [this] { return int(server.requests().size()); };
        awaitTask(screen->state->loadInitialPreview());
        QVERIFY(screen->state->preview());
    }
    // Answers are handed out in the order they were queued, so this comes after openBatch() or any
    // scripted failure. Sixty is more than the runs here use; the longest list of stages has
    // eleven requests.
    void acceptAll(int count = 60) {
        for (int i = 0; i < count; ++i)
            server.enqueue(Answer::json(200, okAnswer));
    }
    // The batch number is sent as text on purpose of the check that follows: later requests must
    // carry it as the number 5.
    void openBatch() {
        server.enqueue(Answer::json(
            200, R"({"ok":true,"batch_id":"5","company_action":"created","message":"ok"})"));
    }
    // Starts the import directly, without the confirmation dialog that confirmStartImport() puts
    // before it.
    void run() { awaitTask(runFullImport(screen->state)); }

    CaxtorImportPageState &state() { return *screen->state; }
    RecordingInteraction &interaction() { return screen->interaction; }
};

// A run over one record of each kind in that journal mode; freeBytes -2: the file system's
// figure of the free space, else that figure.
std::unique_ptr<ScriptedRun> runInJournal(const QString &journal, qint64 freeBytes) {
    // Left untouched for -2, so the reading asks the file system itself. The replacement captures
    // its figure by value because it is called after this function has returned.
    CaxtorReadingOptions reading;
    if (freeBytes != -2)
        reading.freeBytes = [freeBytes](const QString &) { return freeBytes; };
    return std::make_unique<ScriptedRun>(
        [&](const CaxtorFixture &db) {
            addOneOfEach(db);
            // Set after the records are in. Write-ahead-log mode is stored in the database file,
            // so connections opened later use it as well.
            db.exec("PRAGMA journal_mode = " + journal);
        },
        std::move(reading));
}

// Whether a program that saves without waiting gets its write into the file now.
bool saveSucceeds(const QString &path, const char *sql) {
    // No busy time-out is given, so a lock held by the run makes the write fail at once instead of
    // waiting for it. Other SQLite errors count as a failed save too, a missing file among them,
    // since the file is not created.
    try {
        SQLite::Database writer(path.toUtf8().constData(), SQLite::OPEN_READWRITE);
        writer.exec(sql);
        return true;
    } catch (const SQLite::Exception &) {
        return false;
    }
}

} // namespace

class CaxtorImportPipelineTest : public QObject {
    Q_OBJECT

    // The runs' copies of the database go here, so that a test sees them come and go.
    QTemporaryDir m_temp;
    QStringList copyFolders() const {
        return QDir(m_temp.path()).entryList({"zelto_caxtor_*"}, QDir::Dirs | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase() {
        test_support::setTempPath(QFile::encodeName(m_temp.path()));
        // If the runs used another temporary folder, copyFolders() would look in the wrong place,
        // find nothing, and the check in cleanup() would pass without proving anything.
        QCOMPARE(QDir::tempPath(), QDir(m_temp.path()).canonicalPath());
    }
    // Whatever way a run ended, its copy is gone.
    void cleanup() {
        // A copy may still be on its way out in the background when the run's task is done.
        // Waiting first keeps the check below from seeing a folder that is about to disappear. Qt
        // Test calls this after each data row, not just after each function.
        waitForBackgroundReleases();
        QVERIFY2(copyFolders().isEmpty(), qPrintable(copyFolders().join(u' ')));
    }

    // The point-of-sale program saves while the run sends: the run keeps sending the state
    // of the file when its reading began, and the save gets in unless the file is read in
    // the rollback journal itself (no room for a copy, which a notification says).
    void programSavesDuringTheRun_data() {
        QTest::addColumn<QString>("journal");
        QTest::addColumn<qint64>("freeBytes"); // -2: the file system's figure
        QTest::addColumn<bool>("copied");
        QTest::addColumn<QStringList>("notifications");
        const QString started = "Etapa 1 concluida. Empresa criada e lote #5 aberto.";
        QTest::newRow("rollback journal: a copy")
            << "delete" << qint64(-2) << true << QStringList{started};
        QTest::newRow("write-ahead log: the file itself")
            << "wal" << qint64(-2) << false << QStringList{started};
        // A reported 1048576 bytes free is treated as too little for a copy. The notice about it
        // comes before the one for the opened batch, since the choice is made while the reading is
        // prepared.
        QTest::newRow("no room for a copy: the file itself")
            << "delete" << qint64(1 << 20) << false
            << QStringList{"Sem espaco livre para uma copia temporaria da base; a "
                           "importacao le o arquivo diretamente.",
                           started};
    }
    void programSavesDuringTheRun() {
        QFETCH(QString, journal);
        QFETCH(qint64, freeBytes);
        QFETCH(bool, copied);
        QFETCH(QStringList, notifications);
        const std::unique_ptr<ScriptedRun> owned = runInJournal(journal, freeBytes);
        ScriptedRun &run = *owned;
        // The copy of a program ended during its import goes with the next copy.
        const QString leftover =
            m_temp.path() + "/zelto_caxtor_" + QString::number(deadProcessId()) + "_Ab12Cd";
        // The folder carries the id of a process that no longer runs, which is what marks it as
        // left behind. A file goes inside so that removing it means emptying it first.
        QVERIFY(QDir().mkpath(leftover));
        QFile(leftover + "/caxtor_copia.db").open(QIODevice::WriteOnly);
        run.openBatch();
        run.acceptAll();
        // Stays at -1 until the hook has run once. A run that never reached the participants would
        // then fail the comparison with 0 or 1.
        int copiesDuringRun = -1;
        bool saved = false;
        // Acts at the first participants report and ignores later ones. By then the batch is open
        // and products are still to be sent, so a save that leaked into the run would show up in a
        // later request.
        run.interaction().atReport = [&](const ImportProgress &report) {
            if (report.title != "Importando participantes" || copiesDuringRun >= 0)
                return;
            // Counts only folders that carry this process's id, which leaves the folder of the
            // dead process out of the figure.
            copiesDuringRun =
                int(copyFolders()
                        .filter(QRegularExpression(QStringLiteral("^zelto_caxtor_%1_")
                                                       .arg(QCoreApplication::applicationPid())))
                        .size());
            saved = saveSucceeds(run.db.path(),
                                 "INSERT INTO produto (id_produto, descricao, qtd_estoque) "
                                 "VALUES (3, 'Produto novo', 1)");
        };
        run.run();
        // Noted and cleaned up before the first check: a failing check leaves the function at
        // once, and the folder would then make cleanup() fail as well.
        const bool leftoverStayed = QFileInfo::exists(leftover);
        QDir(leftover).removeRecursively();

        QCOMPARE(copiesDuringRun, copied ? 1 : 0);
        // A copy frees the original file, and a write-ahead log lets a writer in beside a reader.
        // In the rollback journal without a copy, the run's read lock keeps the save out.
        QCOMPARE(saved, copied || journal == "wal");
        // Old folders are cleared when a new copy is made. The two runs that read the file itself
        // make none, so the folder is still there after them.
        QCOMPARE(leftoverStayed, !copied);
        QCOMPARE(run.interaction().notifications, notifications);
        QVERIFY(run.interaction().messages.isEmpty());
        QCOMPARE(postedPaths(run.server).last(), QStringLiteral("complete"));
        // Holds even where the save got in: the stages keep reading the state from the beginning
        // of the run.
        for (const auto &request : run.server.requests())
            QVERIFY2(!request.body.contains("Produto novo"), request.path.constData());
        // Confirms on the file itself that the save took effect or not: addOneOfEach() leaves two
        // products, and the new one makes three.
        QCOMPARE(CaxtorReader::readProducts(run.db.path()).size(), std::size_t(saved ? 3 : 2));
    }

    // The point-of-sale program is writing when the run's reading begins: the reading waits
    // for it, and when the file stays locked the run stops with SQLite's own text.
    void fileLockedWhenTheReadingBegins_data() {
        QTest::addColumn<int>("holdMs"); // -1: past the end of the run
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("message");
        // The default time-out is well beyond the 300 ms that the writer holds its lock, so this
        // reading gets through.
        QTest::newRow("writer commits after 300 ms")
            << 300 << int(SqlConnection::defaultBusyTimeout.count()) << QString();
        QTest::newRow("writer holds past the time-out")
            << -1 << 250 << "Parou em: Preparando importacao\n\nErro: database is locked";
    }
    void fileLockedWhenTheReadingBegins() {
        QFETCH(int, holdMs);
        QFETCH(int, timeoutMs);
        QFETCH(QString, message);
        ScriptedRun run(addOneOfEach);
        run.openBatch();
        run.acceptAll();
        // The time-out belongs to SqlConnection as a whole, not to this run, so it has to be put
        // back afterwards.
        SqlConnection::setBusyTimeout(std::chrono::milliseconds(timeoutMs));
        SQLite::Database writer(run.db.path().toUtf8().constData(), SQLite::OPEN_READWRITE);
        // In the rollback journal an exclusive transaction shuts out readers too. The deletion
        // stays uncommitted, so whether the supplier is sent tells on which side of the commit the
        // reading began.
        writer.exec("BEGIN EXCLUSIVE; DELETE FROM fornecedor");
        // The commit is delivered by this thread's event loop, so the run has to wait for the lock
        // without blocking this thread. If it blocked here, the commit could not happen before the
        // time-out.
        if (holdMs >= 0)
            QTimer::singleShot(holdMs, this, [&writer] { writer.exec("COMMIT"); });
        run.run();
        // Restored before the checks, because a failing check returns early and would leave the
        // short time-out to the tests that follow.
        SqlConnection::setBusyTimeout(SqlConnection::defaultBusyTimeout);

        if (message.isEmpty()) {
            QVERIFY(run.interaction().messages.isEmpty());
            QCOMPARE(postedPaths(run.server).last(), QStringLiteral("complete"));
            // The reading began after the commit: only the customer is sent.
            QVERIFY(run.server.requests()[2].body.contains("Joao Cliente"));
            QVERIFY(!run.server.requests()[2].body.contains("Distribuidora Sul"));
        } else {
            QCOMPARE(run.interaction().messages.size(), 1);
            QCOMPARE(run.interaction().messages[0].text, message);
            // The reading begins before the batch: nothing was sent.
            QVERIFY(run.server.requests().isEmpty());
        }
    }

    // Which requests go out, in order, for each import type and stock option.
    void stagesFollowTypeAndOption_data() {
        QTest::addColumn<ImportProfile>("profile");
        QTest::addColumn<bool>("stockOption");
        QTest::addColumn<QStringList>("paths");
        const QStringList head{"start", "tax-profiles", "participants", "catalogs", "products"};
        const QStringList movements{"opening-stock", "stock-entries", "stock-adjustments", "sales"};
        const QStringList tail{"photos", "complete"};
        QTest::newRow("with movements")
            << ImportProfile::withMovements << true << head + movements + tail;
        // The page disables the option for this type, and the run ignores its value: the list is
        // the same as with the option on.
        QTest::newRow("with movements, option off ignored")
            << ImportProfile::withMovements << false << head + movements + tail;
        // Without movements there is no history to build the stock from, so one initial-stock
        // request takes the place of the four movement requests.
        QTest::newRow("without movements, stock on") << ImportProfile::withoutMovements << true
                                                     << head + QStringList{"initial-stock"} + tail;
        QTest::newRow("without movements, stock off")
            << ImportProfile::withoutMovements << false << head + tail;
    }
    void stagesFollowTypeAndOption() {
        QFETCH(ImportProfile, profile);
        QFETCH(bool, stockOption);
        QFETCH(QStringList, paths);
        ScriptedRun run(addOneOfEach);
        run.state().setImportProfile(profile);
        run.state().setImportStockQuantity(stockOption);
        run.openBatch();
        run.acceptAll();
        run.run();

        QCOMPARE(postedPaths(run.server), paths);
        for (const auto &request : run.server.requests()) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.headers.value("x-trasvik-token"), QByteArray("token-abc"));
            QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
            // The start request opens the batch, so it is the one body that cannot carry a batch
            // number.
            if (request.path.endsWith("/start"))
                continue;
            // Checks the raw text, which pins batch_id as the first key and as a number, although
            // the server answered with the text "5".
            QVERIFY2(request.body.startsWith(R"({"batch_id":5)"), request.body.constData());
            QVERIFY(Json::parse(request.body.toStdString()).is_object());
        }
        // The records of each stage: product 1 opens at 4 - 1 - 2 = 1 below its stock of 10.
        const auto bodyOf = [&](const char *path) {
            // Takes the first request whose last path segment matches. The added slash makes the
            // whole segment count, not just its ending.
            for (const auto &request : run.server.requests())
                if (request.path.endsWith(QByteArray("/") + path))
                    return Json::parse(request.body.toStdString());
            // A stage that was not sent gives a null value, whose size is 0, so the checks below
            // fail on it cleanly instead of parsing an empty body.
            return Json();
        };
        if (paths.contains("opening-stock")) {
            const Json opening = bodyOf("opening-stock")["products"];
            QCOMPARE(opening.size(), std::size_t(1));
            QCOMPARE(opening[0]["legacy_id"].get<std::string>(), std::string("1"));
            // Stock of 10 less the 1 that the movements add on balance: the server reaches 10
            // again after applying them to 9.
            QCOMPARE(opening[0]["opening_quantity"].get<double>(), 9.0);
            QCOMPARE(bodyOf("sales")["sales"].size(), std::size_t(1));
            QCOMPARE(bodyOf("stock-entries")["entries"].size(), std::size_t(1));
            QCOMPARE(bodyOf("stock-adjustments")["adjustments"].size(), std::size_t(1));
        }
        if (paths.contains("initial-stock")) {
            const Json initial = bodyOf("initial-stock")["products"];
            QCOMPARE(initial.size(), std::size_t(1)); // product 2 has no stock
            // The opening quantity is worked out from movements, so it has no place in a request
            // of an import that leaves them out.
            QVERIFY(!initial[0].contains("opening_quantity"));
        }
        QCOMPARE(bodyOf("participants")["participants"].size(), std::size_t(2));
        // Compared as text, so key order counts as well: legacy_id, name, is_active is not
        // alphabetical, and the comparison holds only because Json keeps keys in the order they
        // came.
        QCOMPARE(bodyOf("catalogs").dump(),
                 std::string(R"({"batch_id":5,"categories":[{"legacy_id":"1","name":"Bebidas",)"
                             R"("is_active":true}],"subcategories":[{"legacy_id":"1",)"
                             R"("category_legacy_id":"1","name":"Refrigerantes",)"
                             R"("is_active":true}]})"));
        QCOMPARE(bodyOf("complete").dump(), std::string(R"({"batch_id":5})"));

        QCOMPARE(run.interaction().notifications,
                 QStringList{"Etapa 1 concluida. Empresa criada e lote #5 aberto."});
        QVERIFY(run.interaction().messages.isEmpty());
        QCOMPARE(run.interaction().progressOpened, 1);
        QCOMPARE(run.interaction().progressClosed, 1);
        QCOMPARE(run.state().batchId(), std::optional<std::int64_t>(5));
        QVERIFY(!run.state().importing());
    }

    // Every report of one run, and how many requests had gone out when it was published:
    // each slice's progress comes before its request; empty lists send nothing.
    void progressOfOneRun() {
        ScriptedRun run([](const CaxtorFixture &db) {
            db.addCompany();
            // 450 products make exactly three slices of 150, so a fourth, empty slice at the
            // boundary would show up as an extra request.
            addProducts(db, 450);
        });
        run.openBatch();
        run.acceptAll();
        run.run();

        // Tax groups and catalogs go out although this database has no groups. Participants,
        // movements and photos are left out because there are no records for them.
        QCOMPARE(postedPaths(run.server),
                 QStringList({"start", "tax-profiles", "catalogs", "products", "products",
                              "products", "complete"}));
        QStringList seen = progressLines(run.interaction().progressReports);
        // Appends the number of requests sent so far, so that one text comparison covers both the
        // wording and the timing of a report.
        for (int i = 0; i < seen.size(); ++i)
            seen[i] += QStringLiteral(" @%1").arg(run.interaction().requestsAtReport.value(i));
        // The figure after the bar includes the slice about to go. With start, tax-profiles and
        // catalogs sent, the first product slice reports 150/450 at 3 requests, and the last one
        // reports 450/450 at 5, before the sixth request leaves.
        const QStringList expected{
            "1|Preparando importacao|Validando empresa e base selecionada... @0",
            "1|Importando empresa|Criando ou vinculando empresa e abrindo lote... @0",
            "2|Importando grupos fiscais|Criando Simples tributado e Substituicao tributaria... @1",
            "3|Lendo participantes|Abrindo clientes e fornecedores do CAXTOR... @2",
            "4|Importando grupos|Criando categorias e subcategorias do CAXTOR... @2",
            "4|Importando grupos|Enviando grupos e subgrupos...|0/0 @2",
            "5|Lendo produtos|Abrindo tabela de produtos do CAXTOR... @3",
            "5|Importando produtos|Enviando produtos para o retaguarda...|150/450 @3",
            "5|Importando produtos|Enviando produtos para o retaguarda...|300/450 @4",
            "5|Importando produtos|Enviando produtos para o retaguarda...|450/450 @5",
            "6|Calculando abertura|Conferindo saldo inicial antes dos movimentos... @6",
            "6|Saldo de abertura|Nenhum saldo de abertura necessario para os movimentos. @6",
            "7|Importando entradas|Lendo entradas e itens de estoque do CAXTOR... @6",
            "7|Entradas de estoque|Nenhuma entrada ativa encontrada na base CAXTOR. @6",
            "8|Importando ajustes|Lendo inventarios e ajustes do CAXTOR... @6",
            "8|Ajustes de estoque|Nenhum ajuste avulso encontrado na base CAXTOR. @6",
            "9|Importando vendas|Lendo vendas, itens e formas de pagamento... @6",
            "10|Lendo fotos|Abrindo fotos dos produtos do CAXTOR... @6",
            "10|Finalizando importacao|Fechando lote e compactando dados temporarios... @6",
        };
        QCOMPARE(seen, expected);
        for (const ImportProgress &report : run.interaction().progressReports) {
            // The total stays at ten whatever the database holds: stages with nothing to send are
            // still reported under their own number.
            QCOMPARE(report.totalSteps, 10);
            QVERIFY(!report.finishing);
        }
        // Slices of 150, together the products in reader order.
        QStringList sent;
        for (const auto &request : run.server.requests()) {
            if (!request.path.endsWith("/products"))
                continue;
            const Json products = Json::parse(request.body.toStdString())["products"];
            QCOMPARE(products.size(), std::size_t(150));
            for (const Json &product : products)
                sent << QString::fromStdString(product["legacy_id"].get<std::string>());
        }
        QStringList read;
        for (const CaxtorProduct &product : CaxtorReader::readProducts(run.db.path()))
            read << QString::fromStdString(product.legacy_id);
        // Equal lists rule out a product lost, repeated or reordered where one slice ends and the
        // next begins.
        QCOMPARE(sent, read);
    }

    // The SHA-256 sent is that of the state the stages read: a save that gets in once the copy
    // is made changes the file, not the digest, which comes from the copied bytes (the file is
    // not read a second time). Read as it is, the file cannot change under the reading.
    void sentHashIsOfTheStateRead_data() {
        QTest::addColumn<QString>("journal");
        QTest::addColumn<qint64>("freeBytes"); // -2: the file system's figure
        QTest::addColumn<bool>("saved");
        QTest::newRow("copy") << "delete" << qint64(-2) << true;
        QTest::newRow("write-ahead log") << "wal" << qint64(-2) << true;
        QTest::newRow("no room for a copy") << "delete" << qint64(1 << 20) << false;
    }
    void sentHashIsOfTheStateRead() {
        QFETCH(QString, journal);
        QFETCH(qint64, freeBytes);
        QFETCH(bool, saved);
        const std::unique_ptr<ScriptedRun> owned = runInJournal(journal, freeBytes);
        ScriptedRun &run = *owned;
        // Hashes the main database file as it lies on disk. A write-ahead log sits in a file of
        // its own and is not part of this.
        const auto fileHash = [&] {
            QFile file(run.db.path());
            return file.open(QIODevice::ReadOnly)
                       ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                             .toHex()
                       : QByteArray();
        };
        // Taken before the run, as the digest that the start request has to carry whatever is
        // saved later.
        const QByteArray before = fileHash();
        run.openBatch();
        run.acceptAll();
        bool savedAtStart = false;
        // This report is published before the start request goes out, so the save falls between
        // the beginning of the reading and the sending of the hash. A digest taken from the file
        // at sending time would differ in the copy row.
        run.interaction().atReport = [&](const ImportProgress &report) {
            if (report.title == "Importando empresa")
                savedAtStart =
                    saveSucceeds(run.db.path(), "UPDATE produto SET descricao = 'Outro' WHERE "
                                                "id_produto = 2");
        };
        run.run();

        QCOMPARE(savedAtStart, saved);
        // In the copy row the save succeeds and the file's hash changes; without room for a copy
        // the save is refused and the hash stays the same.
        if (journal != "wal") // a save in write-ahead-log mode goes to the log
            QCOMPARE(fileHash() == before, !saved);
        QVERIFY(!run.server.requests().isEmpty());
        const Json start = Json::parse(run.server.requests().first().body.toStdString());
        QCOMPARE(QByteArray::fromStdString(start["source_hash"].get<std::string>()), before);
        // The report kept for the page has to name the same digest that the server was given.
        QCOMPARE(run.state().report()->sourceHash.toLatin1(), before);
        QCOMPARE(postedPaths(run.server).last(), QStringLiteral("complete"));
    }

    // The start request, byte for byte: keys in order, the file's SHA-256, the typed URL and
    // token as normalised at the request.
    void startBody() {
        ScriptedRun run([](const CaxtorFixture &db) {
            // The company row is filled by position, with the complement before the district,
            // while the request sends the complement after the zipcode. A mix-up of the two would
            // show in the body.
            db.exec(R"sql(
                INSERT INTO cidade VALUES (7, 'Curitiba', 'PR');
                INSERT INTO dados_empresa VALUES (3, 'Mercado Sul Ltda', '', '12345678000199',
                    '9012', '41 3333-0000', 'contato@sul.com.br', 'Rua XV', '100', 'Sala 2',
                    'Centro', '80000-000', 7, NULL);
                INSERT INTO produto (id_produto, descricao) VALUES (1, 'A'), (2, 'B');
                INSERT INTO venda (id_venda, data_hora_finalizada) VALUES (1, '2024-01-01');
            )sql");
        });
        // Typed with blanks around it and a slash at the end. Both have to go before the path is
        // added, or the request would not arrive at exactly /api/base-import/caxtor/start.
        run.state().setRetaguardaUrl(QStringLiteral("  ") + run.server.origin() +
                                     QStringLiteral("/ "));
        run.state().setRetaguardaToken(QStringLiteral("  token-xyz "));
        run.state().setImportProfile(ImportProfile::withoutMovements);
        run.state().setImportStockQuantity(false);
        // A refusal ends the run after its first request, which is the one examined here.
        run.server.enqueue(Answer::json(400, R"({"ok":false,"message":"Empresa bloqueada"})"));
        run.run();

        // Nothing writes to the database during this run, so hashing the file afterwards gives the
        // digest of what was read.
        QFile file(run.db.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray hash =
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        const QByteArray path = run.db.path().toUtf8();
        // The empty trade name is sent as it is; the fallback to the legal name belongs to the
        // confirmation dialog. Counts of zero are sent too, so the object has its ten keys for any
        // database.
        const QByteArray expected =
            QByteArray(
                R"({"source_file":"@PATH@","source_hash":"@HASH@",)"
                R"("import_profile":"without_movements","import_stock_quantity":false,)"
                R"("company":{"legacy_id":"3","legal_name":"Mercado Sul Ltda","trade_name":"",)"
                R"("document":"12345678000199","state_registration":"9012","phone":"41 3333-0000",)"
                R"("email":"contato@sul.com.br","street":"Rua XV","number":"100",)"
                R"("district":"Centro","zipcode":"80000-000","complement":"Sala 2",)"
                R"("city":"Curitiba","state":"PR"},)"
                R"("counts":{"Produtos":2,"Fotos de produto":0,"Clientes":0,"Fornecedores":0,)"
                R"("Entradas":0,"Vendas":1,"Itens de venda":0,"Notas fiscais":0,)"
                R"("Notas de compra":0,"Caixas fechados":0}})")
                .replace("@PATH@", path)
                .replace("@HASH@", hash);
        QCOMPARE(run.server.requests().size(), 1);
        const auto &request = run.server.requests().first();
        QCOMPARE(request.path, QByteArray("/api/base-import/caxtor/start"));
        QCOMPARE(request.headers.value("x-trasvik-token"), QByteArray("token-xyz"));
        QCOMPARE(request.body, expected);
        QCOMPARE(run.interaction().notifications, QStringList{"Exception: Empresa bloqueada"});
    }

    // Answers of the start request: a batch, a resumed batch, or a notification that ends
    // the run without the failure dialog.
    void startAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<int>("batch"); // 0: the run ends after the start
        QTest::newRow("created") << 200
                                 << QByteArray(
                                        R"({"ok":true,"batch_id":"5","company_action":"created"})")
                                 << "Etapa 1 concluida. Empresa criada e lote #5 aberto." << 5;
        // Here the batch number comes as a JSON number and the status is 201. The number and its
        // text form are both accepted.
        QTest::newRow("linked") << 201
                                << QByteArray(
                                       R"({"ok":true,"batch_id":6,"company_action":"linked"})")
                                << "Etapa 1 concluida. Empresa vinculada e lote #6 aberto." << 6;
        // A refusal that names an open batch is not a failure: the run takes over that number and
        // goes on with it.
        QTest::newRow("duplicate resumes")
            << 409
            << QByteArray(
                   R"({"ok":false,"duplicate":true,"existing_batch_id":"17","message":"Lote aberto"})")
            << "Lote #17 ja estava aberto. Retomando." << 17;
        // Zero is no batch number, so the answer is treated as an ordinary refusal and its message
        // is shown.
        QTest::newRow("duplicate with batch 0")
            << 409
            << QByteArray(
                   R"({"ok":false,"duplicate":true,"existing_batch_id":0,"message":"Lote aberto"})")
            << "Exception: Lote aberto" << 0;
        // 17.5 must not be cut down to 17, which could be somebody else's batch. As the answer has
        // no message, the stage's fallback text is shown.
        QTest::newRow("duplicate with decimal batch")
            << 409 << QByteArray(R"({"ok":false,"duplicate":true,"existing_batch_id":17.5})")
            << "Exception: Falha ao iniciar importacao" << 0;
        QTest::newRow("refused without message") << 200 << QByteArray(R"({"ok":false})")
                                                 << "Exception: Falha ao iniciar importacao" << 0;
        // Success takes the JSON value true. The text "true" does not count, even with a usable
        // batch number beside it, and a null message gives the fallback text.
        QTest::newRow("ok as text is no success")
            << 200 << QByteArray(R"({"ok":"true","batch_id":3,"message":null})")
            << "Exception: Falha ao iniciar importacao" << 0;
        // Every later request needs the number, so a success without a readable one stops the run.
        QTest::newRow("success without a batch number")
            << 200 << QByteArray(R"({"ok":true,"batch_id":"abc"})")
            << "Exception: A API nao informou o numero do lote. Importacao nao iniciada." << 0;
        // The tags are stripped from the page, which leaves its heading as the text shown to the
        // user.
        QTest::newRow("html error page")
            << 502 << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>")
            << "Exception: A API retornou uma mensagem tecnica em vez de JSON: 502 Bad Gateway"
            << 0;
    }
    void startAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, notification);
        QFETCH(int, batch);
        ScriptedRun run;
        // The content type follows from the first character of the body, so that the error page
        // arrives labelled as HTML.
        run.server.enqueue(
            Answer::http(status, body.startsWith('<') ? "text/html" : "application/json", body));
        // Queued for the refused rows as well: a run that wrongly went on would get its answers
        // and give itself away in the list of paths.
        run.acceptAll();
        run.run();

        QCOMPARE(run.interaction().notifications, QStringList{notification});
        QVERIFY(run.interaction().messages.isEmpty());
        QCOMPARE(run.interaction().progressOpened, 1);
        QCOMPARE(run.interaction().progressClosed, 1);
        QVERIFY(!run.state().importing());
        if (batch == 0) {
            QCOMPARE(postedPaths(run.server), QStringList{"start"});
            QVERIFY(!run.state().batchId());
            return;
        }
        // A resumed batch gets every stage again.
        QCOMPARE(postedPaths(run.server),
                 QStringList({"start", "tax-profiles", "catalogs", "complete"}));
        // The tax group request holds nothing but the batch number, so its body shows which number
        // the run took over, for example 17 in the resumed row.
        QCOMPARE(run.server.requests()[1].body,
                 QByteArray(R"({"batch_id":)") + QByteArray::number(batch) + '}');
        QCOMPARE(run.state().batchId(), std::optional<std::int64_t>(batch));
    }

    // A later failure closes the progress dialog, then names the stage and the cleaned text.
    void failureNamesTheStage_data() {
        QTest::addColumn<int>("accepted"); // requests accepted after the start
        QTest::addColumn<Answer>("failure");
        QTest::addColumn<QString>("text");
        // After the start, seven requests are accepted: tax groups, participants, catalogs,
        // products, opening stock, entries and adjustments. The eighth is the sales request, which
        // gets the failure.
        QTest::newRow("sales message")
            << 7 << Answer::json(422, R"({"ok":false,"message":"Venda V1 sem pagamento"})")
            << "Parou em: Etapa 9/10 - vendas e pagamentos\n\nErro: Venda V1 sem pagamento";
        // A 200 with ok false is still a failure. Its message is null, so the text comes from the
        // stage's own fallback.
        QTest::newRow("tax groups fallback")
            << 0 << Answer::json(200, R"({"ok":false,"message":null})")
            << "Parou em: Etapa 2/10 - grupos fiscais\n\nErro: Falha ao criar grupos fiscais";
        // Nine accepted requests add sales and photos to those seven, which leaves the completion
        // to fail. Text that is not JSON is quoted behind a fixed introduction.
        QTest::newRow("complete not json")
            << 9 << Answer::http(500, "text/plain", "Exception: App\\Falha interna")
            << "Parou em: Etapa 10/10 - finalizacao\n\nErro: A API retornou uma mensagem tecnica "
               "em vez de JSON: Exception: App\\Falha interna";
    }
    void failureNamesTheStage() {
        QFETCH(int, accepted);
        QFETCH(Answer, failure);
        QFETCH(QString, text);
        ScriptedRun run(addOneOfEach);
        run.openBatch();
        run.acceptAll(accepted);
        run.server.enqueue(failure);
        run.acceptAll();
        run.run();

        // The start, the accepted ones and the failed one: 7 + 2 = 9 for the sales row. Spare
        // answers are queued, so further requests would have been answered and counted.
        QCOMPARE(run.server.requests().size(), accepted + 2); // nothing after the failure
        QCOMPARE(run.interaction().messages.size(), 1);
        QCOMPARE(run.interaction().messages[0].title, QStringLiteral("Importacao interrompida"));
        QCOMPARE(run.interaction().messages[0].text, text);
        // One message, and the progress dialog was no longer open when it appeared; otherwise the
        // two would lie on top of each other.
        QCOMPARE(run.interaction().progressOpenAtMessage, QList<bool>{false});
        QCOMPARE(run.interaction().progressClosed, 1);
        // The batch number outlives the failure, as the batch was opened on the server before the
        // run stopped.
        QCOMPARE(run.state().batchId(), std::optional<std::int64_t>(5));
    }

    // A database the run could not read to its end passes the preview; the run stops before
    // it sends anything, the reason in its failure dialog. A column only the movements read
    // stops only the import with movements.
    void unreadableDatabaseSendsNothing_data() {
        QTest::addColumn<QString>("damage"); // SQL, or "overflow page" for a damaged page
        QTest::addColumn<ImportProfile>("profile");
        QTest::addColumn<QString>("error"); // empty: the run completes
        const QString missing = "A base CAXTOR nao tem as tabelas e colunas que a importacao le "
                                "(%1). Nada foi enviado ao retaguarda.";
        // The text in brackets is SQLite's own, including the table alias of the query that
        // failed.
        QTest::newRow("products without a price")
            << "ALTER TABLE produto DROP COLUMN preco_venda" << ImportProfile::withoutMovements
            << missing.arg("no such column: p.preco_venda");
        QTest::newRow("no barcode table")
            << "DROP TABLE prod_cod_barras" << ImportProfile::withoutMovements
            << missing.arg("no such table: prod_cod_barras");
        QTest::newRow("payments without a creation time, with movements")
            << "ALTER TABLE venda_forma_pagamento DROP COLUMN data_hora_criado"
            << ImportProfile::withMovements << missing.arg("no such column: vp.data_hora_criado");
        // The same damage as in the row above. Without movements the payments are not read, so the
        // missing column does not matter and the run completes.
        QTest::newRow("payments without a creation time, without movements")
            << "ALTER TABLE venda_forma_pagamento DROP COLUMN data_hora_criado"
            << ImportProfile::withoutMovements << QString();
        // The bad link reads as page 16777215, which is 00ffffff in hexadecimal, the four bytes
        // written into the file below.
        QTest::newRow("damaged overflow page")
            << "overflow page" << ImportProfile::withoutMovements
            << "A base CAXTOR esta danificada (On tree page %1 cell 2: invalid page number "
               "16777215). Nada foi enviado ao retaguarda; repare a base no CAXTOR antes de "
               "importar.";
    }
    void unreadableDatabaseSendsNothing() {
        QFETCH(QString, damage);
        QFETCH(ImportProfile, profile);
        QFETCH(QString, error);
        // The damage is done in a fixture of its own, so that the finished file can be put in
        // place before the run's preview is read.
        CaxtorFixture db;
        addOneOfEach(db);
        if (damage == "overflow page") {
            // A long description spills into overflow pages at the end of the file; the
            // third one's link to the next leads past the end. The preview does not read it.
            db.exec("INSERT INTO produto (id_produto, descricao, descricao_detalhada) "
                    "VALUES (3, 'Longo', printf('%.*c', 20000, 'x'))");
            QFile file(db.path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Page positions below are counted in units of 4096 bytes. The check that follows
            // catches a file whose size does not fit that page size.
            const qint64 pageSize = 4096;
            QCOMPARE(file.size() % pageSize, 0);
            const qint64 pages = file.size() / pageSize;
            // Pages count from 0 here, so this is the start of the third page from the end. An
            // overflow page begins with the four-byte number of the next one, and the write
            // replaces exactly that.
            QVERIFY(file.seek((pages - 3) * pageSize));
            QCOMPARE(file.write(QByteArray::fromHex("00ffffff")), 4);
            // Closed before SQLite opens the file, so that the changed bytes are written out and
            // not still in the QFile buffer.
            file.close();
            // The message names the root page of the product table, which depends on how the file
            // was laid out, so it is looked up rather than written into the row. The schema is
            // undamaged and still readable.
            error = error.arg(SQLite::Database(db.path().toUtf8().constData())
                                  .execAndGet("SELECT rootpage FROM sqlite_master "
                                              "WHERE name = 'produto'")
                                  .getInt());
        } else {
            db.exec(damage);
        }
        ScriptedRun run([&](const CaxtorFixture &fixture) {
            // QFile::copy() does not overwrite, so the fixture's own database has to be removed
            // first.
            QFile::remove(fixture.path());
            QVERIFY(QFile::copy(db.path(), fixture.path()));
        });
        run.state().setImportProfile(profile);
        run.openBatch();
        run.acceptAll();
        run.run();

        if (error.isEmpty()) {
            QVERIFY(run.interaction().messages.isEmpty());
            QCOMPARE(postedPaths(run.server).last(), QStringLiteral("complete"));
            return;
        }
        QVERIFY(run.server.requests().isEmpty());
        QCOMPARE(run.interaction().messages.size(), 1);
        QCOMPARE(run.interaction().messages[0].title, QStringLiteral("Importacao interrompida"));
        // The failure is put down to the preparation, not to a numbered stage: the whole database
        // is checked before the first request.
        QCOMPARE(run.interaction().messages[0].text,
                 "Parou em: Preparando importacao\n\nErro: " + error);
        QCOMPARE(run.interaction().progressClosed, 1);
        QVERIFY(!run.state().batchId());
    }

    // A photo whose Base64 alone passes a request body would stop the last stage after every
    // other was sent: the run stops before it sends anything, naming the photo.
    void photoNoBodyHoldsSendsNothing() {
        CaxtorReadingOptions reading;
        // A limit of 1048576 bytes, small enough for one test photo to pass it.
        reading.maxBodyBytes = 1 << 20;
        ScriptedRun run(
            [](const CaxtorFixture &db) {
                addOneOfEach(db);
                // 800000 bytes fit the limit as they are, but Base64 turns every 3 bytes into 4
                // characters: 266667 groups make 1066668 characters, more than 1048576.
                db.exec("INSERT INTO prod_foto VALUES (900, 1, zeroblob(800000), 0, NULL)");
            },
            reading);
        run.openBatch();
        run.acceptAll();
        run.run();

        QVERIFY(run.server.requests().isEmpty());
        QCOMPARE(run.interaction().messages.size(), 1);
        QCOMPARE(run.interaction().messages[0].text,
                 QStringLiteral("Parou em: Preparando importacao\n\nErro: A foto 900 do produto 1 "
                                "passa sozinha do limite de 1 MB por requisicao."));
        QVERIFY(!run.state().batchId());
    }

    // A database gone after its preview: the run's reading fails before the batch opens.
    void databaseGoneAfterReading() {
        ScriptedRun run;
        // The preview was read when the run was built, so the page still believes in a database
        // that is no longer there.
        QVERIFY(QFile::remove(run.db.path()));
        run.openBatch();
        run.acceptAll();
        run.run();

        QVERIFY(run.server.requests().isEmpty());
        QCOMPARE(run.interaction().messages.size(), 1);
        // The reader's own text follows.
        const QString text = run.interaction().messages[0].text;
        const QString prefix = QStringLiteral("Parou em: Preparando importacao\n\nErro: ");
        // The rest of the text is the reader's and is not pinned here; it just must not be empty.
        QVERIFY2(text.startsWith(prefix) && text.size() > prefix.size(), qPrintable(text));
    }

    // A connection dropped mid-stage: the slice reached the server once, was not sent
    // again, and the run stopped at that stage.
    void droppedConnectionMidStage() {
        ScriptedRun run(addOneOfEach);
        run.openBatch();
        run.acceptAll(3); // tax groups, participants, catalogs
        // The request arrives but gets no answer, so the client cannot know whether the server
        // processed it. Sending it again could import the slice twice.
        run.server.enqueue(Answer::closeWithoutAnswer());
        // These answers would serve a repeated request, so a retry would show as a second products
        // entry in the list below.
        run.acceptAll();
        run.run();

        QCOMPARE(postedPaths(run.server),
                 QStringList({"start", "tax-profiles", "participants", "catalogs", "products"}));
        QCOMPARE(run.interaction().messages.size(), 1);
        QVERIFY2(run.interaction().messages[0].text.startsWith(
                     QStringLiteral("Parou em: Etapa 5/10 - produtos\n\nErro: ")),
                 qPrintable(run.interaction().messages[0].text));
        QCOMPARE(run.interaction().progressClosed, 1);
    }

    // While the start request runs the screen shows the import as running.
    void importingOnlyDuringStart() {
        ScriptedRun run;
        // The 200 ms delay holds the start request open while the checks below look at the page.
        run.server.enqueue(Answer::json(200, R"({"ok":true,"batch_id":8})")
                               .delayedBy(std::chrono::milliseconds(200)));
        run.acceptAll();
        int changes = 0;
        // Connected after the preview was read in the constructor, so only the run's own signals
        // are counted.
        connect(run.screen->state.get(), &CaxtorImportPageState::changed, this, [&] { ++changes; });
        auto task = runFullImport(run.screen->state);
        // Waits until the server has the request, which proves that the run is inside its start
        // stage. Checking straight after the call could come too early.
        QTRY_COMPARE(run.server.requests().size(), 1);
        QVERIFY(run.state().importing());
        QCOMPARE(run.state().startButtonText(), QStringLiteral("Importando..."));
        QVERIFY(!run.state().canStart());
        QVERIFY(!run.state().canGoBack());
        QVERIFY(run.state().showsImportWarning());
        awaitTask(std::move(task));
        QVERIFY(!run.state().importing());
        QCOMPARE(run.state().startButtonText(), QStringLiteral("Iniciar importacao"));
        QVERIFY(run.state().canStart());
        QCOMPARE(changes, 3); // importing on, off, and the run's report offered at its end
    }

    // Leaving the screen mid-run: nothing more is shown or sent, the progress dialog is
    // released once, and the run keeps its state alive on its own.
    void screenClosedDuringRun_data() {
        QTest::addColumn<int>("pendingRequest"); // index of the request answered late
        QTest::addColumn<QStringList>("notifications");
        QTest::newRow("during the start") << 0 << QStringList();
        // The answer below names no company_action, and the notification then speaks of a linked
        // company, not a created one.
        QTest::newRow("during tax groups")
            << 1 << QStringList{"Etapa 1 concluida. Empresa vinculada e lote #5 aberto."};
    }
    void screenClosedDuringRun() {
        QFETCH(int, pendingRequest);
        QFETCH(QStringList, notifications);
        ScriptedRun run(addOneOfEach);
        const auto late = std::chrono::milliseconds(300);
        if (pendingRequest == 0) {
            run.server.enqueue(Answer::json(200, R"({"ok":true,"batch_id":5})").delayedBy(late));
        } else {
            run.server.enqueue(Answer::json(200, R"({"ok":true,"batch_id":5})"));
            // A failure would show the dialog if the closed screen were not respected.
            run.server.enqueue(Answer::json(500, R"({"ok":false,"message":"x"})").delayedBy(late));
        }
        run.acceptAll();

        // A QPointer does not keep its object alive and turns null when the object is destroyed,
        // so it shows how long the state lives.
        QPointer<CaxtorImportPageState> watched = run.screen->state.get();
        auto task = runFullImport(run.screen->state);
        QTRY_COMPARE(run.server.requests().size(), pendingRequest + 1);
        // Has to come before the reset: state() goes through the very pointer that the next line
        // clears.
        run.state().setShown(false);
        run.screen->state.reset(); // the page lets go of its state
        // The page no longer holds the state, so what keeps it alive is the running task. Once the
        // task is done the pointer must be null, or the run would have leaked it.
        QVERIFY(watched);
        awaitTask(std::move(task));
        QVERIFY(!watched);

        // Nothing follows the late answer, whether it was a success or a failure: one request in
        // the first row, two in the second.
        QCOMPARE(run.server.requests().size(), pendingRequest + 1);
        QCOMPARE(run.interaction().notifications, notifications);
        QVERIFY(run.interaction().messages.isEmpty());
        QCOMPARE(run.interaction().progressOpened, 1);
        QCOMPARE(run.interaction().progressClosed, 1);
    }

    void databaseHash_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no file at the path
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QByteArray() << QString();
        QTest::newRow("abc") << QByteArray("abc")
                             << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        // 3145745 bytes: three times 1 MiB plus 17, so a file read in blocks of a power of two of
        // at least 32 bytes ends in an incomplete one.
        QByteArray large((3 << 20) + 17, '\0');
        // i * 31 alone would repeat every 256 bytes. Adding i / 4096 shifts each stretch of 4096
        // bytes against the one before, so neighbouring stretches differ and mixing them up
        // changes the digest.
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char(i * 31 + i / 4096);
        QTest::newRow("several blocks")
            << large
            << QString::fromLatin1(
                   QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex());
    }
    void databaseHash() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vorsk_db.db"));
        // The file is closed at the end of this block, so its content is on disk before it is
        // hashed. For the missing row nothing is created.
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // The leading colons pick the free function; without them the name would mean this test
        // slot. A missing file gives an empty text instead of an error.
        QCOMPARE(awaitTask(::databaseHash(path)), expected);
        QCOMPARE(databaseHashOf(dir.path()), QString()); // a folder is no file
    }
};

// The tests need an event loop for tasks, timers and the scripted server, but no window system.
QTEST_GUILESS_MAIN(CaxtorImportPipelineTest)
#include "CaxtorImportPipelineTest.moc"
