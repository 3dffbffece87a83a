#include "pos_import/CaxtorImportPipeline.h"
#include "pos_import/CaxtorImportTestSupport.h"
#include "pos_import/DatabaseHash.h"
#include "report/ImportReport.h"
#include "support/AwaitTask.h"
#include "support/StandInSession.h"

#include <QTemporaryDir>
#include <QTest>

using StandIn = test_support::StandInSession;
using test_support::awaitTask;

// addColumn and QFETCH carry the profile through Qt's meta-type system, so the type is declared to
// it at global scope, ahead of its first use.
Q_DECLARE_METATYPE(ImportProfile)

namespace {

// A few slices of products and participants besides one record of every kind.
void addSlicedRecords(const CaxtorFixture &db) {
    addOneOfEach(db);
    // Each query includes its upper bound, because the last i below the limit still adds one more.
    // Ids 100 to 419 give 320 products and 100 to 309 give 210 participants; the totals of 322 and
    // 212 checked further down leave two of each for addOneOfEach(). The stock runs 1, 2, 0 and
    // again from 1, so some products have none.
    db.exec(QStringLiteral(R"sql(
        WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 419)
        INSERT INTO produto (id_produto, descricao, qtd_estoque) SELECT i, 'Item ' || i, i % 3 FROM n;
        WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 309)
        INSERT INTO cliente (id_cliente, nome) SELECT i, 'Cliente ' || i FROM n;
    )sql"));
}

// Gives the first stage with exactly this label, or null when the run had no such stage. The
// pointer leads into report.stages, so it holds only while that list lives unchanged.
const ImportReportStage *stageNamed(const ImportReport &report, const QString &label) {
    for (const ImportReportStage &stage : report.stages)
        if (stage.label == label)
            return &stage;
    return nullptr;
}

QStringList labelsOf(const ImportReport &report) {
    QStringList labels;
    for (const ImportReportStage &stage : report.stages)
        labels << stage.label;
    return labels;
}

// Stage label -> the stand-in's record kinds that stage sends.
const QList<QPair<QString, QStringList>> &caxtorStageKinds() {
    // Stage 6 has two labels because the profile decides which of them runs. Stage 4 sends two
    // kinds, whose stored counts are added up before the comparison. The stages without an entry
    // (company, tax groups, closing) are not compared with the store.
    static const QList<QPair<QString, QStringList>> kinds = {
        {"Etapa 3/10 - clientes e fornecedores", {"participants"}},
        {"Etapa 4/10 - grupos e subgrupos", {"categories", "subcategories"}},
        {"Etapa 5/10 - produtos", {"products"}},
        {"Etapa 6/10 - saldo de abertura", {"opening-stock"}},
        {"Etapa 6/10 - estoque inicial", {"initial-stock"}},
        {"Etapa 7/10 - entradas de estoque", {"stock-entries"}},
        {"Etapa 8/10 - ajustes de estoque", {"stock-adjustments"}},
        {"Etapa 9/10 - vendas e pagamentos", {"sales"}},
        {"Etapa 10/10 - fotos dos produtos", {"photos"}},
    };
    return kinds;
}

// Every stage of the report counts what the stand-in holds for it.
void compareWithStore(const ImportReport &report, StandIn &standIn) {
    // The optional is read unchecked, so the report must come from a run that got a batch. A check
    // that fails in this helper returns from the helper only; the calling test goes on with its
    // next line.
    const std::int64_t batch = *report.batchId;
    for (const auto &[label, kinds] : caxtorStageKinds()) {
        const ImportReportStage *stage = stageNamed(report, label);
        std::int64_t stored = 0;
        for (const QString &kind : kinds)
            stored += standIn.stored(batch, kind.toLatin1().constData());
        if (!stage) {
            // A stage may be absent only if nothing of its kinds was stored. With movements,
            // "Etapa 6/10 - estoque inicial" is absent and initial-stock must count 0.
            QVERIFY2(stored == 0, qPrintable(label));
            continue;
        }
        QVERIFY2(stage->records == stored,
                 qPrintable(QStringLiteral("%1: %2 in the report, %3 stored")
                                .arg(label)
                                .arg(stage->records)
                                .arg(stored)));
    }
}

} // namespace

class CaxtorReportRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once per
    // row. The expected labels number 5 + 4 + 2 = 11 with movements and 5 + 1 + 2 = 8 without.
    void caxtorRunCountsWhatTheServiceStored_data() {
        QTest::addColumn<ImportProfile>("profile");
        QTest::addColumn<QStringList>("stages");
        const QStringList head = {"Etapa 1/10 - empresa e lote", "Etapa 2/10 - grupos fiscais",
                                  "Etapa 3/10 - clientes e fornecedores",
                                  "Etapa 4/10 - grupos e subgrupos", "Etapa 5/10 - produtos"};
        // The closing is no second "Etapa 10/10" in the report.
        const QStringList tail = {"Etapa 10/10 - fotos dos produtos", "Fechamento do lote"};
        QTest::newRow("with movements")
            << ImportProfile::withMovements
            << head +
                   QStringList{"Etapa 6/10 - saldo de abertura", "Etapa 7/10 - entradas de estoque",
                               "Etapa 8/10 - ajustes de estoque",
                               "Etapa 9/10 - vendas e pagamentos"} +
                   tail;
        QTest::newRow("without movements")
            << ImportProfile::withoutMovements
            << head + QStringList{"Etapa 6/10 - estoque inicial"} + tail;
    }
    void caxtorRunCountsWhatTheServiceStored() {
        QFETCH(ImportProfile, profile);
        QFETCH(QStringList, stages);
        QTemporaryDir dataDir;
        StandIn standIn(dataDir.path());
        CaxtorFixture db;
        addSlicedRecords(db);
        CaxtorScreen screen(db.path(), standIn.session.serviceUrl, standIn.session.token);
        CaxtorImportPageState &state = *screen.state;
        awaitTask(state.loadInitialPreview());
        state.setImportProfile(profile);
        // A loaded preview alone offers no report; the offer comes with a run.
        QVERIFY(!state.showsSaveReport());
        awaitTask(runFullImport(screen.state));
        QVERIFY(screen.interaction.messages.isEmpty()); // still no message after a success

        QVERIFY(state.report());
        const ImportReport &report = *state.report();
        QCOMPARE(report.outcome, ImportReport::Outcome::Completed);
        QCOMPARE(report.resultText(), QStringLiteral("Concluida"));
        QCOMPARE(report.batchId, state.batchId());
        QVERIFY(!report.resumed);
        QCOMPARE(report.sourceHash, databaseHashOf(db.path()));
        QCOMPARE(report.sourceSize, std::optional<qint64>(QFileInfo(db.path()).size()));
        QCOMPARE(report.userName, QStringLiteral("Ana"));
        QCOMPARE(report.serviceUrl, standIn.session.serviceUrl);
        QCOMPARE(report.options, QStringList({profile == ImportProfile::withMovements
                                                  ? QStringLiteral("Tipo: com movimento")
                                                  : QStringLiteral("Tipo: sem movimento"),
                                              QStringLiteral("Importar estoque: sim")}));
        // Names and order must match exactly. The lines below rely on it too: first() and last()
        // need a list that is not empty, and the results of stageNamed() are used without a null
        // check.
        QCOMPARE(labelsOf(report), stages);
        for (const ImportReportStage &stage : report.stages) {
            QVERIFY2(stage.finished, qPrintable(stage.label));
            QVERIFY(stage.startedAt <= stage.endedAt);
        }
        QVERIFY(report.startedAt <= report.stages.first().startedAt);
        // The run ends at the moment its last stage ends, with no gap between the two times.
        QCOMPARE(report.endedAt, report.stages.last().endedAt);
        compareWithStore(report, standIn);
        // 322 products in slices of 150, 212 participants in slices of 200.
        QCOMPARE(stageNamed(report, "Etapa 5/10 - produtos")->records, 322);
        // 150 + 150 + 22 products make three requests, and 200 + 12 participants make two.
        QCOMPARE(stageNamed(report, "Etapa 5/10 - produtos")->requests, 3);
        QCOMPARE(stageNamed(report, "Etapa 3/10 - clientes e fornecedores")->requests, 2);
        QCOMPARE(stageNamed(report, "Fechamento do lote")->requests, 1);
        QCOMPARE(report.suggestedFileName(),
                 QStringLiteral("relatorio_caxtor_lote_%1.pdf").arg(*report.batchId));
        QVERIFY(state.showsSaveReport());
        QVERIFY(state.canSaveReport());
    }

    // Stopped by the sales, then resumed: each report counts what its own run brought.
    void caxtorInterruptedThenResumed() {
        QTemporaryDir dataDir;
        CaxtorFixture db;
        addSlicedRecords(db);
        std::int64_t batch = 0;
        {
            StandIn failing(dataDir.path(), {{"caxtor/sales", "Venda recusada."}});
            CaxtorScreen screen(db.path(), failing.session.serviceUrl, failing.session.token);
            awaitTask(screen.state->loadInitialPreview());
            awaitTask(runFullImport(screen.state));
            QCOMPARE(screen.interaction.messages.size(), 1);
            QVERIFY(screen.state->report());
            const ImportReport &report = *screen.state->report();
            QCOMPARE(report.outcome, ImportReport::Outcome::Interrupted);
            QCOMPARE(report.resultText(),
                     QStringLiteral("Interrompida em: Etapa 9/10 - vendas e pagamentos"));
            QCOMPARE(report.failureText, QStringLiteral("Venda recusada."));
            QCOMPARE(report.stages.last().label,
                     QStringLiteral("Etapa 9/10 - vendas e pagamentos"));
            QVERIFY(!report.stages.last().finished);
            // The refused request counts as sent, while its records do not count as brought.
            QCOMPARE(report.stages.last().requests, 1);
            QCOMPARE(report.stages.last().records, 0);
            QVERIFY(report.stages.last().endedAt.isValid());
            // The five common stages and the four with movements; the photos and the closing were
            // not reached.
            QCOMPARE(report.stages.size(), 9);
            compareWithStore(report, failing);
            QVERIFY(screen.state->canSaveReport());
            // Copied out because the report belongs to the screen, which is gone after this block.
            batch = *report.batchId;
        }

        StandIn standIn(dataDir.path());
        CaxtorScreen screen(db.path(), standIn.session.serviceUrl, standIn.session.token);
        awaitTask(screen.state->loadInitialPreview());
        awaitTask(runFullImport(screen.state));
        QVERIFY(screen.state->report());
        const ImportReport &report = *screen.state->report();
        QCOMPARE(report.outcome, ImportReport::Outcome::Completed);
        QVERIFY(report.resumed);
        // Resuming continues the interrupted batch under its old number instead of opening a new
        // one.
        QCOMPARE(report.batchId, std::optional<std::int64_t>(batch));
        // All 11 stages are listed again, including those the first run had finished.
        QCOMPARE(report.stages.size(), 11);
        // The resend replaces what the first run stored: the batch holds each record once, as
        // many as the resumed run sent.
        compareWithStore(report, standIn);
        QCOMPARE(stageNamed(report, "Etapa 9/10 - vendas e pagamentos")->records,
                 standIn.stored(batch, "sales"));
    }

    // A start that yields no batch leaves no report, and a started run withdraws the last one.
    void caxtorStartFailureOffersNoReport() {
        QTemporaryDir dataDir;
        StandIn standIn(dataDir.path());
        CaxtorFixture db;
        addOneOfEach(db);
        CaxtorScreen screen(db.path(), standIn.session.serviceUrl, standIn.session.token);
        awaitTask(screen.state->loadInitialPreview());
        awaitTask(runFullImport(screen.state));
        QVERIFY(screen.state->canSaveReport());

        screen.state->setRetaguardaToken(QStringLiteral("wrong-token"));
        awaitTask(runFullImport(screen.state));
        // The list belongs to the screen and has gathered the notifications of both runs.
        QCOMPARE(screen.interaction.notifications.size(), 2); // the start failure, as before
        QVERIFY(!screen.state->report());
        QVERIFY(!screen.state->canSaveReport());
        // The offer stays on show without a report behind it; only canSaveReport() turns false.
        QVERIFY(screen.state->showsSaveReport());
    }
};

// No window system is needed here: this main creates a QCoreApplication.
QTEST_GUILESS_MAIN(CaxtorReportRunTest)
#include "CaxtorReportRunTest.moc"
