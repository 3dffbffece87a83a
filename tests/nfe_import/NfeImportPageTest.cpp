/*
 * Drives the NF-e import page as a person would, against an HTTP server that gives scripted
 * answers. The checks read widgets by object name, the page's state and the request bodies the
 * server received. Each test builds its own Screen, so no queued answer or field text passes from
 * one test to the next. An answer has to be queued before the click that sends its request, and
 * the test must then run the event loop until the result shows, because the click returns before
 * the answer arrives.
 */
#include "nfe_import/NfeImportPage.h"
#include "nfe_import/NfeImportPageState.h"
#include "nfe_import/ScanSummaryView.h"
#include "service/HttpClient.h"
#include "support/RecordingInteraction.h"
#include "support/ScriptedHttpServer.h"
#include "support/SpokenName.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using test_support::ScriptedHttpServer;
using test_support::spokenName;
using Answer = ScriptedHttpServer::Answer;

namespace {

// The page as the window opens it, over a scripted service.
struct Screen {
    // Members are destroyed from last to first, so the page goes before the state, and the state
    // before the client, interaction and server it was built with. Keep this order when adding
    // members.
    ScriptedHttpServer server;
    RecordingInteraction interaction;
    HttpClient http;
    std::shared_ptr<NfeImportPageState> state;
    std::unique_ptr<NfeImportPage> page;
    int closes = 0;

    Screen() {
        // The user name carries a bold tag on purpose: a label that rendered rich text would
        // swallow it.
        state = std::make_shared<NfeImportPageState>(
            interaction, http,
            TrasvikSession{server.origin(), QStringLiteral("tok"), QStringLiteral("Ana <b>")});
        // The callback captures this, so a Screen has to stay where it was built.
        page = std::make_unique<NfeImportPage>(state, [this] { ++closes; });
        page->resize(1000, 900);
        // isVisible() is true only when the parents are shown too, so the later visibility checks
        // depend on this call.
        page->show();
    }

    // A wrong name or a widget of another type ends the whole test program here, which lets
    // callers use the pointer without a null check.
    template <typename T = QWidget> T *find(const QString &objectName) const {
        T *widget = page->findChild<T *>(objectName);
        if (!widget)
            qFatal("no widget %s", qPrintable(objectName));
        return widget;
    }
    QPushButton *button(const char *objectName) const {
        return find<QPushButton>(QString::fromLatin1(objectName));
    }
    QString status() const { return find<QLabel>(QStringLiteral("statusLabel"))->text(); }
    // Which of chips and buttons can be pressed, in their order on the screen.
    QList<bool> enabled() const {
        // Positions are fixed: two chips, then scan, import, rollback, finalize. A single false in
        // fourth place therefore means that just the import button is off.
        QList<bool> result;
        for (const char *name : {"productsChip", "participantsChip", "scanButton", "importButton",
                                 "rollbackButton", "finalizeButton"})
            result << button(name)->isEnabled();
        return result;
    }
};

// The answer has no counts of records that already exist, which the status text later shows as 0.
// The literals join into one JSON text.
const QByteArray scanWithTwoCombinations =
    R"({"ok":true,"counts":{"products":2,"participants":1},"samples":{"tax_profiles":[)"
    R"({"Cfop":"5102","csosn":"102","aliquotaicms":"0.00","codpis":"49","codcofins":"49","total":2},)"
    R"({"Cfop":"5405","csosn":"500","aliquotaicms":"0.00","codpis":"04","codcofins":"04","total":1}]}})";

} // namespace

class NfeImportPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What a person sees at each step: fields named by their labels, the rules of the buttons
    // while a request runs, the summary after a scan, the batch field after an import.
    void rendersEachStep() {
        Screen screen;
        QCOMPARE(screen.find<QLabel>(QStringLiteral("pageTitle"))->text(),
                 QStringLiteral("Importar NF-e"));
        auto *url = screen.find<QLineEdit>(QStringLiteral("urlEdit"));
        auto *document = screen.find<QLineEdit>(QStringLiteral("companyDocumentEdit"));
        auto *batch = screen.find<QLineEdit>(QStringLiteral("batchIdEdit"));
        QCOMPARE(url->text(), screen.server.origin());
        QCOMPARE(spokenName(url), QStringLiteral("URL"));
        QCOMPARE(spokenName(document),
                 QStringLiteral("CNPJ/CPF da empresa no Zelto e no w_nfe.emitente"));
        QCOMPARE(spokenName(batch), QStringLiteral("ID do lote"));
        auto *connected = screen.find<QLabel>(QStringLiteral("connectedLabel"));
        QCOMPARE(connected->text(), QStringLiteral("Conectado: Ana <b>"));
        // text() returns the same string whatever the format, so only this check proves that the
        // tag is shown literally.
        QCOMPARE(connected->textFormat(), Qt::PlainText);
        QCOMPARE(screen.status(), QStringLiteral("Informe o CNPJ/CPF e confira os dados da NF-e."));
        QVERIFY(screen.button("productsChip")->isChecked());
        QVERIFY(screen.button("participantsChip")->isChecked());
        // isHidden() asks about the widget's own flag, so a hidden parent could not make this pass
        // by accident.
        QVERIFY(screen.find<QProgressBar>(QStringLiteral("busyBar"))->isHidden());
        QVERIFY(screen.find<ScanSummaryView>(QStringLiteral("scanSummary"))->isHidden());
        // Import stays off until a scan has succeeded, while rollback and finalize are on even
        // with an empty batch field.
        QCOMPARE(screen.enabled(), QList<bool>({true, true, true, false, true, true}));

        QTest::keyClicks(document, QStringLiteral("19816041000188"));
        QCOMPARE(screen.state->companyDocument(), QStringLiteral("19816041000188"));
        // The chip starts checked, so one click leaves participants out. The import request
        // further down has to carry that choice.
        screen.button("participantsChip")->click();
        QVERIFY(!screen.state->importParticipants());

        // The answer is held back for 200 ms so that the request is still open while the busy
        // state is checked.
        screen.server.enqueue(
            Answer::json(200, scanWithTwoCombinations).delayedBy(std::chrono::milliseconds(200)));
        screen.button("scanButton")->click();
        // No event loop runs between the click and this check, so the page must lock its buttons
        // within the click itself.
        QCOMPARE(screen.enabled(), QList<bool>({false, false, false, false, false, false}));
        QVERIFY(screen.find<QProgressBar>(QStringLiteral("busyBar"))->isVisible());
        // QTRY_VERIFY keeps processing events while it polls, and that is what lets the answer
        // arrive.
        QTRY_VERIFY(!screen.state->busy());
        QCOMPARE(screen.enabled(), QList<bool>({true, true, true, true, true, true}));
        QCOMPARE(screen.status(), QStringLiteral("Encontrado: 2 produtos e 1 participantes. Ja "
                                                 "existem: 0 produtos e 0 participantes."));
        auto *summary = screen.find<ScanSummaryView>(QStringLiteral("scanSummary"));
        QVERIFY(summary->isVisible());
        QCOMPARE(summary->findChild<QLabel *>(QStringLiteral("scanSummaryHeading"))->text(),
                 QStringLiteral("Principais combinacoes fiscais"));
        QStringList lines;
        for (QLabel *line : summary->findChildren<QLabel *>(QStringLiteral("scanSummaryLine")))
            lines << line->text();
        // The order follows the scan answer. Its first entry, with Cfop 5102, csosn 102 and total
        // 2, becomes the first line, and the csosn appears without a label.
        QCOMPARE(lines,
                 QStringList({"CFOP 5102 | 102 | ICMS 0.00 | PIS 49 | COFINS 49 | 2 produtos",
                              "CFOP 5405 | 500 | ICMS 0.00 | PIS 04 | COFINS 04 | 1 produtos"}));

        screen.server.enqueue(Answer::json(200, R"({"ok":true,"batch_id":9})"));
        screen.button("importButton")->click();
        QTRY_VERIFY(!screen.state->busy());
        // The bodies are compared byte for byte, so key order and spacing count as well as the
        // values.
        QCOMPARE(screen.server.requests().last().body,
                 QByteArray(R"({"company_document":"19816041000188","products":true,)"
                            R"("participants":false})"));
        QCOMPARE(batch->text(), QStringLiteral("9"));
        QCOMPARE(spokenName(batch), QStringLiteral("ID do lote (ultimo: 9)"));
        QCOMPARE(screen.status(), QStringLiteral("Importacao concluida. Lote 9 criado."));

        // A failed scan: the service's words as plain text, and no summary nor import.
        screen.server.enqueue(Answer::json(422, R"({"ok":false,"message":"<i>CNPJ</i> errado"})"));
        screen.button("scanButton")->click();
        QTRY_VERIFY(!screen.state->busy());
        QCOMPARE(screen.status(), QStringLiteral("<i>CNPJ</i> errado"));
        QCOMPARE(screen.find<QLabel>(QStringLiteral("statusLabel"))->textFormat(), Qt::PlainText);
        // This is the pointer found after the first scan: the page hides the same view instead of
        // building a new one.
        QVERIFY(summary->isHidden());
        QVERIFY(!screen.button("importButton")->isEnabled());
    }

    // No scan or import runs here and the answer names no batch, so the 15 in the status can only
    // come from the typed text.
    void batchFieldTypedAndLeaving() {
        Screen screen;
        QTest::keyClicks(screen.find<QLineEdit>(QStringLiteral("batchIdEdit")),
                         QStringLiteral("15"));
        screen.server.enqueue(Answer::json(200, R"({"ok":true})"));
        screen.button("finalizeButton")->click();
        QTRY_COMPARE(screen.status(), QStringLiteral("Lote 15 finalizado."));
        // Finalizing must go through without asking the user to type a phrase.
        QVERIFY(screen.interaction.phraseDialogs.isEmpty());

        // Leaving does two things: it calls the close callback exactly once and marks the state as
        // no longer shown.
        screen.find<QToolButton>(QStringLiteral("titleBackButton"))->click();
        QCOMPARE(screen.closes, 1);
        QVERIFY(!screen.state->isShown());
    }
};

// Widgets need the full application object that QTEST_MAIN creates. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(NfeImportPageTest)
#include "NfeImportPageTest.moc"
