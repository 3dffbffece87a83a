#include "RetaguardaDemoBatch.h"
#include "RetaguardaFixture.h"
#include "RetaguardaStore.h"
#include "backoffice_import/RetaguardaFiles.h"
#include "backoffice_import/RetaguardaTestSupport.h"
#include "report/ImportReport.h"
#include "support/AwaitTask.h"
#include "support/StandInSession.h"

#include <QTemporaryDir>
#include <QTest>

using report_test::runDemoBatch;
using StandIn = test_support::StandInSession;
using report_test::writeDemoFolder;
using test_support::awaitTask;

// Lets the enum travel as a test data column, because addColumn and QFETCH need a type that
// QMetaType knows.
Q_DECLARE_METATYPE(ImportProfile)

namespace {

QStringList labelsOf(const ImportReport &report) {
    QStringList labels;
    for (const ImportReportStage &stage : report.stages)
        labels << stage.label;
    return labels;
}

} // namespace

class RetaguardaReportRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void retaguardaBatchCountsWhatTheServiceStaged_data() {
        QTest::addColumn<ImportProfile>("profile");
        QTest::newRow("with movements") << ImportProfile::withMovements;
        QTest::newRow("without movements") << ImportProfile::withoutMovements;
    }
    void retaguardaBatchCountsWhatTheServiceStaged() {
        QFETCH(ImportProfile, profile);
        QTemporaryDir dataDir;
        StandIn standIn(dataDir.path());
        QTemporaryDir folder;
        writeDemoFolder(folder.path());
        RetaguardaScreen screen(standIn.session.serviceUrl, standIn.session.token);
        runDemoBatch(screen, folder.path(), profile);
        // The size is compared first because QCOMPARE leaves the test on failure, which keeps the
        // index 0 below valid. The same holds for the QVERIFY calls placed before a dereference.
        QCOMPARE(screen.interaction.messages.size(), 1);
        QCOMPARE(screen.interaction.messages[0].title, QStringLiteral("Fase concluida"));

        const RetaguardaImportPageState &state = *screen.state;
        QVERIFY(state.report());
        const ImportReport &report = *state.report();
        QCOMPARE(report.outcome, ImportReport::Outcome::Completed);
        QVERIFY(report.batchId);
        const std::int64_t batch = *report.batchId;
        QCOMPARE(report.sourceHash, state.preview()->source_hash);
        QCOMPARE(report.sourcePath, folder.path());
        const QStringList files = retaguardaFilesToUpload(folder.path());
        QCOMPARE(report.sourceFiles.size(), files.size());
        QCOMPARE(report.sourceFiles.first().size, QFileInfo(files.first()).size());
        QVERIFY(report.packageSize && *report.packageSize > 0);
        QCOMPARE(report.companyName, QStringLiteral("Comercial Horizonte Ltda"));
        QCOMPARE(report.options.value(0), profile == ImportProfile::withMovements
                                              ? QStringLiteral("Tipo: com movimento")
                                              : QStringLiteral("Tipo: sem movimento"));
        // The order counts as well as the labels: the checks below pick stages by index, 2 being
        // "Carregando staging" and 4 "Processando base mae".
        QCOMPARE(labelsOf(report),
                 QStringList({"Preparando staging", "Limpando staging", "Carregando staging",
                              "Validando staging", "Processando base mae", "Finalizando lote"}));

        // Adds up the rows the service stored for this batch, table by table. The sum must then
        // equal both the loading stage's records and the report's total.
        std::int64_t staged = 0;
        for (const ImportReportTable &table : report.tables) {
            const std::int64_t rows = sandbox::stagedRowCount(standIn.server().store(), batch,
                                                              table.table.toStdString(), false);
            QVERIFY2(table.loaded == rows, qPrintable(table.table));
            QVERIFY(table.finished);
            staged += rows;
        }
        // Without this count a report with no tables would pass the loop above unnoticed.
        QCOMPARE(report.tables.size(), qsizetype(13));
        QCOMPARE(report.stages[2].records, staged);
        // Processed records are counted apart from the staged ones.
        QCOMPARE(report.stages[4].records, 0);
        QCOMPARE(report.stages[4].processed, report.processedRecords.value_or(0));
        QCOMPARE(report.totalRecords(), staged);

        // Each company as the dialog confirmed it: the Sao Paulo branch under its newer document.
        QCOMPARE(report.companies.size(), qsizetype(state.companyResolution().size()));
        // Flattens a company into one line, "id original > final change issuer role", so that one
        // text comparison covers all its fields and a failure can print the whole list.
        QStringList companies;
        for (const ImportReportCompany &company : report.companies)
            companies << QStringLiteral("%1 %2 > %3 %4 %5 %6")
                             .arg(company.legacyId, company.originalDocument, company.document,
                                  company.documentChanged ? "troca" : "-", company.issuerName,
                                  company.principal ? "principal" : "-");
        QVERIFY2(
            companies.contains(QStringLiteral(
                "1 11.222.333/0001-81 > 11.222.333/0001-81 - Comercial Horizonte Ltda principal")),
            qPrintable(companies.join(u'\n')));
        // The filter matches substrings, so the legacy id can be left out; exactly one line may
        // match.
        QVERIFY2(companies
                         .filter(QStringLiteral(
                             "44.555.666/0001-81 > 77.888.999/0001-81 troca Horizonte Sao Paulo "
                             "Comercio Ltda -"))
                         .size() == 1,
                 qPrintable(companies.join(u'\n')));

        const Json applied = sandbox::retaguardaAppliedCounts(standIn.server().store(), batch);
        // Equal sizes rule out totals left out of the report, and at() throws for a key the
        // service did not count.
        QCOMPARE(report.serviceTotals.size(), qsizetype(applied.size()));
        for (const ImportReportTotal &total : report.serviceTotals)
            QCOMPARE(total.value, applied.at(total.key.toStdString()).get<std::int64_t>());
        // A count the service lacks is read as 0, but the report must still hold a value: an empty
        // optional does not equal an optional of 0.
        if (profile == ImportProfile::withMovements)
            QCOMPARE(report.processedRecords, std::optional<std::int64_t>(applied.value(
                                                  "product-movements", std::int64_t(0))));
        QCOMPARE(report.suggestedFileName(),
                 QStringLiteral("relatorio_retaguarda_lote_%1.pdf").arg(batch));
        QVERIFY(state.canSaveReport());
    }

    // A refused step ends the report there with the dialog's text; a refused start has no batch.
    void retaguardaFailures_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("stoppedAt");
        QTest::addColumn<bool>("hasBatch");
        // The start is refused before a batch number is handed out, while validation comes after
        // it, so these rows cover a report without a batch and one with it.
        QTest::newRow("start") << "retaguarda/staging/start"
                               << "Preparando staging" << false;
        QTest::newRow("validate") << "retaguarda/staging/validate"
                                  << "Validando staging" << true;
    }
    void retaguardaFailures() {
        QFETCH(QString, endpoint);
        QFETCH(QString, stoppedAt);
        QFETCH(bool, hasBatch);
        QTemporaryDir dataDir;
        // The map pairs an endpoint with the text it refuses with; that text must reach both the
        // dialog and failureText unchanged.
        StandIn standIn(dataDir.path(), {{endpoint.toStdString(), "Recusado pelo teste."}});
        QTemporaryDir folder;
        writeDemoFolder(folder.path());
        RetaguardaScreen screen(standIn.session.serviceUrl, standIn.session.token);
        runDemoBatch(screen, folder.path(), ImportProfile::withoutMovements);
        QCOMPARE(screen.interaction.messages.size(), 1);
        QCOMPARE(screen.interaction.messages[0].title, QStringLiteral("Nao foi possivel iniciar"));

        QVERIFY(screen.state->report());
        const ImportReport &report = *screen.state->report();
        QCOMPARE(report.outcome, ImportReport::Outcome::Interrupted);
        // For the validate row this reads "Interrompida em: Validando staging".
        QCOMPARE(report.resultText(), QStringLiteral("Interrompida em: ") + stoppedAt);
        QCOMPARE(report.failureText, screen.interaction.messages[0].text);
        QCOMPARE(report.failureText, QStringLiteral("Recusado pelo teste."));
        // The refused stage is the last one in the list and stays unfinished.
        QVERIFY(!report.stages.last().finished);
        QCOMPARE(bool(report.batchId), hasBatch);
        if (!hasBatch)
            QCOMPARE(report.suggestedFileName(),
                     QStringLiteral("relatorio_retaguarda_lote_sem_lote.pdf"));
        // An interrupted report can be saved too, even one without a batch.
        QVERIFY(screen.state->canSaveReport());
    }
};

QTEST_GUILESS_MAIN(RetaguardaReportRunTest)
#include "RetaguardaReportRunTest.moc"
