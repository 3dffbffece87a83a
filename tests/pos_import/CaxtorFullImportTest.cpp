/*
 * Runs the full Caxtor import from a fixture database into a sandbox service and compares what the
 * service stored with what CaxtorReader reads from the same file. The page state loads its preview
 * first, then runFullImport sends the stages into one batch. One test checks contents and order
 * under each import profile; the other interrupts a run and resumes it through a second service on
 * the same data directory.
 */
#include "CaxtorImportTestSupport.h"
#include "CaxtorStore.h"
#include "SandboxServer.h"
#include "pos_import/CaxtorImportPipeline.h"
#include "pos_import/CaxtorReader.h"
#include "service/Json.h"
#include "service/Login.h"
#include "support/AwaitTask.h"
#include "support/StandInSession.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using test_support::awaitTask;

// Lets the enum travel through QTest's data columns; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ImportProfile)

namespace {

// Enough records for several slices of products and participants besides one of each kind.
void addManyRecords(const CaxtorFixture &db) {
    // The single records come first and the generated ids start at 100, so the two sets can be
    // told apart in the table.
    addOneOfEach(db);
    // Ids 100 to 419 give 320 products and 100 to 309 give 210 customers. Stock is the id modulo
    // 3, so item 100 has 1, item 101 has 2 and item 102 has none.
    db.exec(QStringLiteral(R"sql(
        WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 419)
        INSERT INTO produto (id_produto, descricao, qtd_estoque) SELECT i, 'Item ' || i, i % 3 FROM n;
        WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 309)
        INSERT INTO cliente (id_cliente, nome) SELECT i, 'Cliente ' || i FROM n;
    )sql"));
}

// Records are compared as JSON texts in a vector, so a missing, repeated or reordered record fails
// as surely as a changed field.
template <class Record> std::vector<std::string> jsonTexts(const std::vector<Record> &records) {
    std::vector<std::string> texts;
    for (const Record &record : records)
        texts.push_back(record.toJson().dump());
    return texts;
}

using StandIn = test_support::StandInSession;

} // namespace

class CaxtorFullImportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The service holds exactly the records the reader produced, in order, once.
    void serviceHoldsWhatTheReaderRead_data() {
        QTest::addColumn<ImportProfile>("profile");
        QTest::addColumn<bool>("stockOption");
        // The stock option is on in this row as well, to show that it has no effect when movements
        // are imported.
        QTest::newRow("with movements") << ImportProfile::withMovements << true;
        QTest::newRow("without movements, stock") << ImportProfile::withoutMovements << true;
        QTest::newRow("without movements, no stock") << ImportProfile::withoutMovements << false;
    }
    void serviceHoldsWhatTheReaderRead() {
        QFETCH(ImportProfile, profile);
        QFETCH(bool, stockOption);
        QTemporaryDir dataDir;
        StandIn standIn(dataDir.path());
        CaxtorFixture db;
        addManyRecords(db);
        CaxtorScreen screen(db.path(), standIn.session.serviceUrl, standIn.session.token);
        CaxtorImportPageState &state = *screen.state;
        awaitTask(state.loadInitialPreview());
        state.setImportProfile(profile);
        state.setImportStockQuantity(stockOption);
        awaitTask(runFullImport(screen.state));

        // Shows the first error dialog if the import failed; value(0) is used because it gives an
        // empty entry when the list is empty.
        QVERIFY2(screen.interaction.messages.isEmpty(),
                 qPrintable(screen.interaction.messages.value(0).text));
        QVERIFY(state.batchId());
        const std::int64_t batch = *state.batchId();
        QCOMPARE(
            screen.interaction.notifications,
            QStringList{
                QStringLiteral("Etapa 1 concluida. Empresa criada e lote #%1 aberto.").arg(batch)});
        const auto stored = sandbox::caxtorBatch(standIn.server().store(), batch);
        QVERIFY(stored && stored->completed);
        QCOMPARE(stored->importProfile, importProfileWireText(profile).toStdString());

        const QString path = db.path();
        const auto products = CaxtorReader::readProducts(path);
        const CaxtorCatalogs catalogs = CaxtorReader::readCatalogs(path);
        // The 320 generated products and 2 from addOneOfEach; this guards against comparing two
        // equally incomplete lists.
        QCOMPARE(products.size(), std::size_t(322));
        QCOMPARE(standIn.records(batch, "participants"),
                 jsonTexts(CaxtorReader::readParticipants(path)));
        QCOMPARE(standIn.records(batch, "categories"), jsonTexts(catalogs.categories));
        QCOMPARE(standIn.records(batch, "subcategories"), jsonTexts(catalogs.subcategories));
        QCOMPARE(standIn.records(batch, "products"), jsonTexts(products));

        const bool movements = profile == ImportProfile::withMovements;
        // Stages that the profile leaves out must have stored nothing at all.
        std::vector<std::string> empty;
        QCOMPARE(standIn.records(batch, "stock-entries"),
                 movements ? jsonTexts(CaxtorReader::readStockEntries(path)) : empty);
        QCOMPARE(standIn.records(batch, "stock-adjustments"),
                 movements ? jsonTexts(CaxtorReader::readStockAdjustments(path)) : empty);
        QCOMPARE(standIn.records(batch, "sales"),
                 movements ? jsonTexts(CaxtorReader::readSales(path)) : empty);
        QCOMPARE(standIn.records(batch, "photos"), jsonTexts(CaxtorReader::readPhotos(path)));

        // Opening stock: product 1 (10 in stock, movements of 4 - 1 - 2) and the generated
        // items, which have no movements.
        std::vector<std::string> opening;
        std::vector<CaxtorProduct> initial;
        for (const CaxtorProduct &product : products) {
            // Products without stock are sent to neither stock stage; the small tolerance treats
            // rounding remains as zero.
            if (std::fabs(product.stock_quantity) <= 0.0001)
                continue;
            initial.push_back(product);
            Json withOpening = product.toJson();
            // Product 1 opens at 10 - (4 - 1 - 2) = 9, so that its movements lead back to the 10
            // in stock. The others open at their current quantity.
            withOpening["opening_quantity"] =
                product.legacy_id == "1" ? 9.0 : product.stock_quantity;
            opening.push_back(withOpening.dump());
        }
        // At most one of the two stock stages receives records: opening stock with movements,
        // initial stock without them and with the option on, and neither in the third row.
        QCOMPARE(standIn.records(batch, "opening-stock"), movements ? opening : empty);
        QCOMPARE(standIn.records(batch, "initial-stock"),
                 !movements && stockOption ? jsonTexts(initial) : empty);
    }

    // A run that stopped at the sales resumes the open batch and sends every stage again.
    void resumeSendsEveryStageAgain() {
        // Both services below use this directory, which is how the open batch outlives the first
        // one.
        QTemporaryDir dataDir;
        CaxtorFixture db;
        addOneOfEach(db);
        std::int64_t batch = 0;
        {
            // The service refuses the sales stage with this message. The inner block ends its life
            // before the second service opens the same directory.
            StandIn failing(dataDir.path(), {{"caxtor/sales", "Venda recusada."}});
            CaxtorScreen screen(db.path(), failing.session.serviceUrl, failing.session.token);
            awaitTask(screen.state->loadInitialPreview());
            awaitTask(runFullImport(screen.state));
            QCOMPARE(screen.interaction.messages.size(), 1);
            QCOMPARE(screen.interaction.messages[0].text,
                     QStringLiteral(
                         "Parou em: Etapa 9/10 - vendas e pagamentos\n\nErro: Venda recusada."));
            // The batch number is kept outside the block, to check that the second run continues
            // this batch and opens no new one.
            batch = *screen.state->batchId();
        }

        StandIn standIn(dataDir.path());
        // A new screen knows nothing of the first run, so the open batch has to come from the
        // service.
        CaxtorScreen screen(db.path(), standIn.session.serviceUrl, standIn.session.token);
        awaitTask(screen.state->loadInitialPreview());
        awaitTask(runFullImport(screen.state));
        QVERIFY(screen.interaction.messages.isEmpty());
        QCOMPARE(screen.interaction.notifications,
                 QStringList{QStringLiteral("Lote #%1 ja estava aberto. Retomando.").arg(batch)});
        QCOMPARE(screen.state->batchId(), std::optional<std::int64_t>(batch));
        // Everything before the sales arrived twice, and the stand-in keeps a resent record once.
        const std::pair<const char *, std::int64_t> expected[] = {
            {"participants", 2},      {"categories", 1},    {"subcategories", 1},
            {"products", 2},          {"opening-stock", 1}, {"stock-entries", 1},
            {"stock-adjustments", 1}, {"sales", 1},         {"photos", 1}};
        // The kind doubles as the failure text, so a wrong count names its stage.
        for (const auto &[kind, count] : expected)
            QVERIFY2(sandbox::caxtorRecordCount(standIn.server().store(), batch, kind) == count,
                     kind);
        QVERIFY(sandbox::caxtorBatch(standIn.server().store(), batch)->completed);
    }
};

QTEST_GUILESS_MAIN(CaxtorFullImportTest)
#include "CaxtorFullImportTest.moc"
