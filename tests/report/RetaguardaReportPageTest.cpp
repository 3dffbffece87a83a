#include "RetaguardaDemoBatch.h"
#include "backoffice_import/RetaguardaImportPage.h"
#include "support/AwaitTask.h"
#include "support/StandInSession.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using StandIn = test_support::StandInSession;
using test_support::awaitTask;

class RetaguardaReportPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "Salvar relatorio" after each kind of ending of a batch, out of reach while one runs.
    void buttonAfterEachEnding() {
        QTemporaryDir dataDir;
        StandIn standIn(dataDir.path());
        QTemporaryDir folder;
        report_test::writeDemoFolder(folder.path());
        RetaguardaScreen screen(standIn.session.serviceUrl, standIn.session.token);
        RetaguardaImportPage page(screen.state, [] {});
        page.show();
        report_test::readDemoFolder(screen, folder.path());
        auto *button = page.findChild<QPushButton *>(QStringLiteral("saveReportButton"));
        QVERIFY(button);
        // Picking and reading a folder is no ending, so there is nothing to save yet.
        QVERIFY(button->isHidden());
        QList<bool> enabledWhileRunning;
        bool refuseStart =
            true; // the first batch's start goes out with a token the service refuses
        // Called during a batch, on each progress report. The first call swaps the token, after
        // the reading but before the start request goes out; clearing refuseStart keeps later
        // calls from undoing the token restored below.
        screen.interaction.onReport = [&](const ImportProgress &) {
            enabledWhileRunning.append(button->isEnabled());
            if (refuseStart)
                screen.state->setRetaguardaToken(QStringLiteral("wrong-token"));
            refuseStart = false;
        };

        // Refused at the start: a report without a batch.
        report_test::confirmDemoBatch(screen, ImportProfile::withoutMovements);
        QCOMPARE(screen.interaction.messages.last().title,
                 QStringLiteral("Nao foi possivel iniciar"));
        // The failed start does leave a report here, only without a batch number.
        QVERIFY(screen.state->report() && !screen.state->report()->batchId);
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QVERIFY(!enabledWhileRunning.contains(true));

        // The next batch withdraws the failed one's report until it ends itself.
        enabledWhileRunning.clear();
        screen.state->setRetaguardaToken(standIn.session.token);
        report_test::confirmDemoBatch(screen, ImportProfile::withoutMovements);
        QCOMPARE(screen.interaction.messages.last().title, QStringLiteral("Fase concluida"));
        // Without this, the next check would also pass if no progress had been reported.
        QVERIFY(!enabledWhileRunning.isEmpty());
        QVERIFY(!enabledWhileRunning.contains(true));
        QVERIFY(button->isEnabled());

        QVERIFY(screen.state->report() && screen.state->report()->batchId);
        const std::int64_t batch = *screen.state->report()->batchId;
        QTemporaryDir saved;
        // The notification shows the path in the platform's separators, so the expected text is
        // built from the same form.
        const QString path = QDir::toNativeSeparators(saved.filePath(QStringLiteral("r.pdf")));
        screen.interaction.saveAnswers.enqueue(path);
        button->click();
        // The click returns before the save has to be done, so the test keeps processing events
        // until the notification arrives.
        QTRY_VERIFY(
            !screen.interaction.notifications.isEmpty() &&
            screen.interaction.notifications.last().startsWith(QStringLiteral("Relatorio")));
        QCOMPARE(screen.interaction.notifications.last(),
                 QStringLiteral("Relatorio salvo em ") + path);
        QCOMPARE(screen.interaction.savePicks.last().suggestedName,
                 QStringLiteral("relatorio_retaguarda_lote_%1.pdf").arg(batch));
        QVERIFY(QFile::exists(path));
    }
};

QTEST_MAIN(RetaguardaReportPageTest)
#include "RetaguardaReportPageTest.moc"
