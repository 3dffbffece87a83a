#include "pos_import/CaxtorImportPage.h"
#include "pos_import/CaxtorImportPipeline.h"
#include "pos_import/CaxtorImportTestSupport.h"
#include "support/AwaitTask.h"
#include "support/DocumentsFolder.h"
#include "support/StandInSession.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using StandIn = test_support::StandInSession;
using test_support::awaitTask;

namespace {

// The point-of-sale screen over a small fixture, served by the stand-in.
struct ReportScreen {
    // Order matters here: members are built from the top and destroyed from the bottom. standIn
    // takes its folder from dataDir, and the state is given the interaction, the client and the
    // session, so these stand above it and outlive the fixture's own hold on it.
    QTemporaryDir dataDir;
    StandIn standIn{dataDir.path()};
    CaxtorFixture db;
    RecordingInteraction interaction;
    // Whether "Salvar relatorio" could be pressed when each notification came.
    QList<bool> saveEnabledAtNotification;
    HttpClient http;
    std::shared_ptr<CaxtorImportPageState> state;
    std::unique_ptr<CaxtorImportPage> page;
    QPushButton *button = nullptr;

    ReportScreen() {
        addOneOfEach(db);
        state = std::make_shared<CaxtorImportPageState>(
            interaction, http, standIn.session, CaxtorImportSettings{db.path(), db.folder()});
        page = std::make_unique<CaxtorImportPage>(state, [] {});
        button = page->findChild<QPushButton *>(QStringLiteral("saveReportButton"));
        // Samples the button at the moment of each notification, which a check after the run could
        // not recover. A button that was not found counts as disabled.
        interaction.atNotify = [this](const QString &) {
            saveEnabledAtNotification.append(button && button->isEnabled());
        };
        // The page must be shown because isVisible() on the button is false while its parent is
        // hidden.
        page->show();
        awaitTask(state->loadInitialPreview());
    }

    void run() {
        // The start of an import asks for confirmation, so each run puts one "yes" in the queue.
        interaction.confirmAnswers.enqueue(true);
        awaitTask(state->confirmStartImport());
    }
};

} // namespace

class CaxtorReportPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Offered once a run has ended, out of reach while the next one runs, kept by a new reading.
    void buttonFollowsTheRuns() {
        ReportScreen screen;
        QVERIFY(screen.button);
        QCOMPARE(screen.button->text(), QStringLiteral("Salvar relatorio"));
        // isHidden() tells that the button itself is hidden, whatever the state of its parents.
        QVERIFY(screen.button->isHidden());

        screen.run();
        QVERIFY(screen.interaction.messages.isEmpty());
        QVERIFY(screen.button->isVisible());
        QVERIFY(screen.button->isEnabled());

        screen.run(); // resumes nothing: the first batch was closed
        // Two notifications came over the two runs, and the button was disabled at both; it is
        // enabled again once the awaited run has ended.
        QCOMPARE(screen.saveEnabledAtNotification, QList<bool>({false, false}));
        QVERIFY(screen.button->isEnabled());

        awaitTask(screen.state->reloadCurrentPath());
        QVERIFY(screen.button->isVisible());
        QVERIFY(screen.button->isEnabled());
    }

    void saveFlow_data() {
        QTest::addColumn<QString>("answer"); // file name in a temporary folder; empty: cancel
        QTest::addColumn<QString>("notification");
        QTest::newRow("saved") << "relatorio.pdf"
                               << "Relatorio salvo em ";
        QTest::newRow("cancelled") << ""
                                   << "";
        // The folder "falta" is never created, so the file cannot be opened for writing.
        QTest::newRow("folder missing") << "falta/relatorio.pdf"
                                        << "Nao foi possivel salvar o relatorio em ";
    }
    void saveFlow() {
        QFETCH(QString, answer);
        QFETCH(QString, notification);
        ReportScreen screen;
        screen.run();
        // The import notifies too, so later checks count from here rather than from zero.
        const int before = screen.interaction.notifications.size();
        QTemporaryDir folder;
        const QString path = QDir::toNativeSeparators(folder.filePath(answer));
        // For the cancelled case nothing is queued, and the empty queue acts as a dismissed
        // dialog.
        if (!answer.isEmpty())
            screen.interaction.saveAnswers.enqueue(path);

        screen.button->click();
        // The click only starts the flow, so the test polls while events are processed until the
        // dialog has been requested.
        QTRY_COMPARE(screen.interaction.savePicks.size(), 1);
        const RecordingInteraction::FilePick &pick = screen.interaction.savePicks.first();
        QCOMPARE(pick.suggestedName,
                 QStringLiteral("relatorio_caxtor_lote_%1.pdf").arg(*screen.state->batchId()));
        QCOMPARE(pick.initialFolder, test_support::documentsFolder());
        QCOMPARE(pick.filter.label, QStringLiteral("PDF"));
        QCOMPARE(pick.filter.extensions, QStringList{QStringLiteral("pdf")});
        if (notification.isEmpty()) {
            // The absence of a notification cannot be polled for, so the test gives the flow 100
            // ms and then checks that the count is unchanged.
            QTest::qWait(100);
            QCOMPARE(screen.interaction.notifications.size(), before);
            return;
        }
        QTRY_COMPARE(screen.interaction.notifications.size(), before + 1);
        const QString shown = screen.interaction.notifications.last();
        // Only the beginning is compared, because more text may follow the path.
        QVERIFY2(shown.startsWith(notification + path), qPrintable(shown));
        QFile file(path);
        // The file must exist in the "saved" case and must not in the missing folder case, so
        // opening it is compared with the row. A PDF file starts with the five bytes read next.
        QCOMPARE(file.open(QIODevice::ReadOnly), answer == u"relatorio.pdf");
        if (file.isOpen())
            QVERIFY(file.read(5) == "%PDF-");
        QVERIFY(screen.button->isEnabled()); // the same report can be saved again
    }

    // The screen is left while the save dialog is open: nothing is written or shown.
    void screenLeftDuringTheDialog() {
        ReportScreen screen;
        screen.run();
        const int before = screen.interaction.notifications.size();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("relatorio.pdf"));
        screen.interaction.saveAnswers.enqueue(path);
        // The hook hides the screen during the request while a path is still queued, so a missing
        // file shows that the screen's state was heeded, not that the dialog was cancelled.
        screen.interaction.atSavePick = [&] { screen.state->setShown(false); };
        // Awaiting the task instead of clicking means the flow is over when the checks run, with
        // no delay needed.
        awaitTask(screen.state->saveReport());
        QCOMPARE(screen.interaction.notifications.size(), before);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(CaxtorReportPageTest)
#include "CaxtorReportPageTest.moc"
