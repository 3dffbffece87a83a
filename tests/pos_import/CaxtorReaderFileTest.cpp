#include "fixtures/CaxtorFixture.h"
#include "pos_import/CaxtorCursors.h"
#include "pos_import/CaxtorImportReading.h"
#include "pos_import/CaxtorQueries.h"
#include "pos_import/CaxtorReader.h"
#include "pos_import/DatabaseHash.h"
#include "pos_import/SqlConnection.h"
#include "pos_import/SqlStatement.h"
#include "service/Failure.h"
#include "support/AwaitTask.h"
#include "support/FifoFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <functional>
#include <optional>

namespace {

// Gives an empty array when the file cannot be opened. Two failed digests would compare equal, so
// the caller first makes sure that its reference digest is not empty.
QByteArray digestOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// One live row for every read kind.
void addOneOfEach(const CaxtorFixture &db) {
    db.addCompany();
    // The rows are tied together so that no reader filters its own away: the sale is finalised and
    // its invoice is marked as production, the stock entry has an item, and the photo is a
    // non-empty blob. A reader that came back empty would fail the size check in
    // fileStaysByteIdentical.
    db.exec(R"sql(
        INSERT INTO prod_grupo VALUES (1, 'Frios', NULL);
        INSERT INTO prod_subgrupo VALUES (1, 1, 'Queijos', NULL);
        INSERT INTO produto (id_produto, descricao) VALUES (1, 'Queijo');
        INSERT INTO prod_cod_barras VALUES (1, 1, '789', NULL, NULL);
        INSERT INTO cliente (id_cliente, nome) VALUES (1, 'Zeca');
        INSERT INTO fornecedor (id_fornecedor, razao_social) VALUES (1, 'Distribuidora');
        INSERT INTO nota_fiscal (id_nota_fiscal, is_ambiente_producao, xml_enviado_autorizacao)
            VALUES (1, 1, '<nfe/>');
        INSERT INTO venda (id_venda, data_hora_finalizada, id_nota_fiscal) VALUES (1, '2024-01-01', 1);
        INSERT INTO venda_item (id_venda_item, id_venda, id_produto, qtd) VALUES (1, 1, 1, 2);
        INSERT INTO venda_forma_pagamento (id_venda_forma_pagamento, id_venda, forma_pagamento)
            VALUES (1, 1, 1);
        INSERT INTO entrada (id_entrada, data_hora) VALUES (1, '2024-01-01');
        INSERT INTO entrada_item (id_entrada_item, id_entrada, id_produto) VALUES (1, 1, 1);
        INSERT INTO prod_ajuste_estoque (id_prod_ajuste_estoque, id_produto, qtd_ajuste)
            VALUES (1, 1, 3);
        INSERT INTO prod_foto VALUES (1, 1, X'FFD8FF', 1, NULL);
    )sql");
}

// Pairs a label with a call that returns how many records were read, so that one loop can run
// readers with different result types. The label doubles as the failure message, which is why it
// is a plain C string.
const std::vector<std::pair<const char *, std::function<std::size_t(const QString &)>>> &
readKinds() {
    using namespace CaxtorReader;
    static const std::vector<std::pair<const char *, std::function<std::size_t(const QString &)>>>
        kinds{
            {"preview", [](const QString &p) { return readPreview(p).counts.size(); }},
            {"catalogs", [](const QString &p) { return readCatalogs(p).categories.size(); }},
            {"products", [](const QString &p) { return readProducts(p).size(); }},
            {"participants", [](const QString &p) { return readParticipants(p).size(); }},
            {"sales", [](const QString &p) { return readSales(p).size(); }},
            {"entries", [](const QString &p) { return readStockEntries(p).size(); }},
            {"adjustments", [](const QString &p) { return readStockAdjustments(p).size(); }},
            {"photos", [](const QString &p) { return readPhotos(p).size(); }},
        };
    return kinds;
}

// A database whose reading stalls until release(): a writer holds the file locked, and the
// read waits for it in SQLite's busy wait (made long enough here), then reads the file.
class StalledDatabase {
public:
    StalledDatabase() {
        m_other.addCompany();
        m_writer.emplace(m_other.path().toUtf8().constData(), SQLite::OPEN_READWRITE);
        m_writer->exec("BEGIN EXCLUSIVE");
        SqlConnection::setBusyTimeout(std::chrono::minutes(1));
    }
    ~StalledDatabase() {
        release();
        SqlConnection::setBusyTimeout(SqlConnection::defaultBusyTimeout);
    }
    QString path() const { return m_other.path(); }
    bool release() {
        if (m_writer)
            m_writer->exec("COMMIT");
        m_writer.reset();
        return true;
    }

private:
    CaxtorFixture m_other;
    std::optional<SQLite::Database> m_writer;
};

// The path is taken by value because the coroutine outlives the call that starts it. The two
// pointers must stay valid until it ends. The failure text is written before the done flag, so
// whoever sees the flag set can read the text.
QCoro::Task<> readPreviewInto(QString path, bool *done, QString *failure) {
    try {
        co_await CaxtorReader::loadFromPath(path);
    } catch (const Failure &error) {
        *failure = error.displayText();
    }
    *done = true;
}

} // namespace

class CaxtorReaderFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // SQLite writes what it sorts to files in the temporary folder, beside the database's
    // copy: the product queries' sorts hold no product rows and no description per barcode,
    // only the products' order sorted once by its keys. With the barcode index, the barcodes
    // are sorted product by product; without it, by small keys only.
    void productSortsHoldOnlyKeys_data() {
        QTest::addColumn<bool>("barcodeIndex");
        QTest::newRow("barcode index") << true;
        QTest::newRow("no barcode index") << false;
    }
    void productSortsHoldOnlyKeys() {
        QFETCH(bool, barcodeIndex);
        CaxtorFixture db;
        db.exec("INSERT INTO produto (id_produto, descricao) VALUES (1, 'b'), (2, 'A');"
                "INSERT INTO prod_cod_barras (id_prod_cod_barras, id_produto, codigo_barra) "
                "VALUES (1, 1, '7890'), (2, 2, '7891')");
        if (barcodeIndex)
            db.exec("CREATE INDEX cb_produto ON prod_cod_barras(id_produto)");
        SqlConnection connection = SqlConnection::openReadOnly(db.path());
        ProductCursor::sortOnce(connection);
        const auto plan = [&](const char *sql) {
            SqlStatement explain =
                connection.prepare(("EXPLAIN QUERY PLAN " + std::string(sql)).c_str());
            QStringList lines;
            while (explain.step())
                lines << QString::fromUtf8(explain.sqliteText(3).data(),
                                           qsizetype(explain.sqliteText(3).size()));
            return lines;
        };
        QVERIFY(plan(caxtor_queries::productsInOrder).filter("TEMP B-TREE").isEmpty());
        const QStringList barcodes = plan(caxtor_queries::productBarcodesInOrder);
        QCOMPARE(barcodes.filter("TEMP B-TREE"),
                 QStringList{barcodeIndex ? "USE TEMP B-TREE FOR RIGHT PART OF ORDER BY"
                                          : "USE TEMP B-TREE FOR ORDER BY"});
        // The order itself: a second cursor walks it again without sorting.
        ProductCursor::sortOnce(connection);
        const auto products = readAll(ProductCursor(connection));
        QCOMPARE(products.size(), std::size_t(2));
        QCOMPARE(products[0].legacy_id, std::string("2"));
        QCOMPARE(products[1].barcodes, std::vector<std::string>{"7890"});
    }

    void fileStaysByteIdentical_data() {
        QTest::addColumn<QString>("journal");
        QTest::newRow("rollback journal") << "delete";
        QTest::newRow("write-ahead log") << "wal";
        QTest::newRow("write-ahead log left by a writer that stopped") << "wal-pending";
    }

    void fileStaysByteIdentical() {
        QFETCH(QString, journal);
        CaxtorFixture db;
        addOneOfEach(db);
        QString path = db.path();
        // The journal mode is stored in the database file, so it has to be switched before the
        // reference digest is taken.
        if (journal != "delete")
            db.exec("PRAGMA journal_mode = WAL");
        if (journal == "wal-pending") {
            // A writer commits to the log without checkpointing, and the files are taken as
            // they are: the last product lives only in the -wal file.
            SQLite::Database writer(db.path().toUtf8().constData(), SQLite::OPEN_READWRITE);
            // With automatic checkpoints off, the commit stays in the log. The copies are made
            // while this writer is still open, because closing the last connection would normally
            // move the log into the main file and delete it.
            writer.exec("PRAGMA wal_autocheckpoint = 0;"
                        "INSERT INTO produto (id_produto, descricao) VALUES (2, 'Novo')");
            QDir(db.folder()).mkdir("copia");
            path = db.folder() + "/copia/vorsk_db.db";
            QVERIFY(QFile::copy(db.path(), path));
            QVERIFY(QFile::copy(db.path() + "-wal", path + "-wal"));
            // Without content in the log this case would be no different from the plain
            // write-ahead one.
            QVERIFY(QFileInfo(path + "-wal").size() > 0);
        }

        const QByteArray before = digestOf(path);
        QVERIFY(!before.isEmpty());
        // Every digest is compared with the first one, so the label in the message names the first
        // reader after which the main file differed.
        for (const auto &[kind, read] : readKinds()) {
            QVERIFY2(read(path) > 0, kind);
            QVERIFY2(digestOf(path) == before, kind);
        }
        // One product is in the main file and the other only in the log. Reading two proves that
        // the log is taken into account, and that the earlier reads did not discard it.
        if (journal == "wal-pending")
            QCOMPARE(CaxtorReader::readProducts(path).size(), std::size_t(2));
    }

    // Another program writing: the reading waits for the writer to let go, and when it does
    // not, fails with SQLite's own text once the time-out has passed.
    void readWaitsForAWriter_data() {
        QTest::addColumn<int>("holdMs"); // -1: past the end of the reading
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("failure");
        QTest::newRow("writer commits after 300 ms")
            << 300 << int(SqlConnection::defaultBusyTimeout.count()) << QString();
        QTest::newRow("writer holds past the time-out") << -1 << 250 << "database is locked";
    }
    void readWaitsForAWriter() {
        QFETCH(int, holdMs);
        QFETCH(int, timeoutMs);
        QFETCH(QString, failure);
        CaxtorFixture db;
        db.addCompany();
        SqlConnection::setBusyTimeout(std::chrono::milliseconds(timeoutMs));
        // In the rollback journal an exclusive lock keeps every reader out, as each commit
        // of the point-of-sale program does for a moment.
        SQLite::Database writer(db.path().toUtf8().constData(), SQLite::OPEN_READWRITE);
        writer.exec("BEGIN EXCLUSIVE; UPDATE dados_empresa SET nome = 'Mercado Novo'");
        if (holdMs >= 0)
            QTimer::singleShot(holdMs, this, [&writer] { writer.exec("COMMIT"); });

        QElapsedTimer elapsed;
        elapsed.start();
        QString failed;
        std::string tradeName;
        try {
            tradeName =
                test_support::awaitTask(CaxtorReader::loadFromPath(db.path())).company.trade_name;
        } catch (...) {
            failed = displayTextOf(std::current_exception());
        }
        const qint64 waited = elapsed.elapsed();
        SqlConnection::setBusyTimeout(SqlConnection::defaultBusyTimeout);

        QCOMPARE(failed, failure);
        if (failure.isEmpty()) {
            QCOMPARE(tradeName, std::string("Mercado Novo"));
            QVERIFY2(waited >= holdMs - 20, qPrintable(QString::number(waited)));
        } else {
            QVERIFY2(waited >= timeoutMs - 20, qPrintable(QString::number(waited)));
        }
    }

    void failedReadReleasesTheFile() {
        CaxtorFixture db;
        // The text 'x' stands where a number is expected, so the read throws while it is working
        // through the items. The destructors then have to close the statement and the connection.
        db.exec("INSERT INTO venda_item (id_venda_item, id_venda, cancelado) "
                "VALUES (1, 1, 0), (2, 1, 0), (3, 1, 'x'), (4, 1, 0)");
        QVERIFY_THROWS_EXCEPTION(Failure, CaxtorReader::readSales(db.path()));
        // A statement or connection left open would still hold a read lock.
        db.exec("BEGIN EXCLUSIVE; DELETE FROM venda_item; COMMIT;");
    }

    // A FIFO or a folder where the database should be is refused by every opening of the path
    // (the screen's reading, the import's fingerprint and its reading) before SQLite sees it:
    // a FIFO held the reading, "Carregando dados...", for ever.
    void notARegularFile_data() {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("opening");
        for (const char *opening : {"preview", "hash", "import reading"}) {
            QTest::addRow("FIFO, %s", opening) << true << QString::fromLatin1(opening);
            QTest::addRow("folder, %s", opening) << false << QString::fromLatin1(opening);
        }
    }

    void notARegularFile() {
        QFETCH(bool, fifo);
        QFETCH(QString, opening);
        CaxtorFixture db;
        const QString path = db.folder() + QStringLiteral("/outra.db");
        std::optional<test_support::FifoFixture> queue;
        if (!test_support::makeNonRegularFile(path, fifo, queue))
            QSKIP("This system cannot make this fixture (no FIFOs on Windows).");
        if (opening == "hash" && !fifo) {
            // No file there: the fingerprint is the empty text, as for a missing file.
            QCOMPARE(test_support::awaitTask(databaseHash(path), 20000), QString());
            return;
        }
        try {
            if (opening == "preview")
                (void)test_support::awaitTask(CaxtorReader::loadFromPath(path), 20000);
            else if (opening == "hash")
                (void)test_support::awaitTask(databaseHash(path), 20000);
            else
                (void)test_support::awaitTask(CaxtorImportReading::open(path), 20000);
            QFAIL("no failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(),
                     QStringLiteral("Exception: Base CAXTOR nao encontrada em %1: o caminho nao e "
                                    "um arquivo comum.")
                         .arg(path));
        }
        if (queue)
            QVERIFY2(!queue->released(), "the opening waited on the FIFO");
    }

    void newerReadDoesNotWaitForAnOlderOne() {
        CaxtorFixture db;
        db.addCompany();
        StalledDatabase stalled;
        bool slowDone = false;
        QString slowFailure;
        QCoro::Task<> slow = readPreviewInto(stalled.path(), &slowDone, &slowFailure);
        QTest::qWait(100); // time for the slow read to reach the database
        const CaxtorPreview quick =
            test_support::awaitTask(CaxtorReader::loadFromPath(db.path()), 10000);
        QCOMPARE(quick.company.legacy_id, std::string("1"));
        QVERIFY2(!slowDone, qPrintable(slowFailure));
        QTRY_VERIFY_WITH_TIMEOUT(stalled.release(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(slowDone, 10000);
        QCOMPARE(slowFailure, QString());
    }
};

QTEST_GUILESS_MAIN(CaxtorReaderFileTest)
#include "CaxtorReaderFileTest.moc"
