#include "RetaguardaFixture.h"
#include "RetaguardaTestSupport.h"
#include "SandboxServer.h"
#include "service/Login.h"
#include "support/AwaitTask.h"
#include "support/StandInSession.h"

#include <QTemporaryDir>
#include <QTest>

using test_support::awaitTask;
using ReadingState = RetaguardaImportPageState::ReadingState;

Q_DECLARE_METATYPE(ImportProfile)

namespace {

using StandIn = test_support::StandInSession;

} // namespace

class RetaguardaSandboxImportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A person's whole road: pick the legacy folder, read it, resolve the companies, confirm
    // and follow the batch to "Fase concluida", against the stand-in.
    void folderToCompletedBatch_data() {
        QTest::addColumn<ImportProfile>("profile");
        QTest::newRow("with movements") << ImportProfile::withMovements;
        QTest::newRow("without movements") << ImportProfile::withoutMovements;
    }
    void folderToCompletedBatch() {
        QFETCH(ImportProfile, profile);
        StandIn standIn;
        QTemporaryDir folder;
        retaguarda_fixture::writeFolder(folder.path().toStdString(),
                                        retaguarda_fixture::lowerCaseTableNames());
        RetaguardaScreen screen(standIn.session.serviceUrl, standIn.session.token);
        RetaguardaImportPageState &state = *screen.state;

        screen.interaction.folderAnswers.enqueue(folder.path());
        awaitTask(state.pickDirectory());
        QCOMPARE(state.readingState(), ReadingState::Ready);
        const RetaguardaPreview &reading = *state.preview();
        QCOMPARE(reading.main_company->legal_name, QStringLiteral("Comercial Horizonte Ltda"));
        QCOMPARE(reading.tables.size(), 13);
        QVERIFY2(reading.can_import_registrations, qPrintable(reading.blockers.join(" / ")));
        QCOMPARE(reading.company_candidates.size(), 2);
        QVERIFY(state.processLog().last().endsWith(QStringLiteral("Base lida com sucesso.")));

        state.setImportProfile(profile);
        screen.interaction.companyScripts.enqueue(resolveDemoCompanies);
        screen.interaction.typedPhrases.enqueue(QStringLiteral("NYCNLOUF FPWTXQDJEL"));
        screen.interaction.typedPhrases.enqueue(QString()); // no field without movements
        awaitTask(state.confirmStartImport());

        QCOMPARE(state.principalLegacyId(), std::optional<QString>("1"));
        QCOMPARE(screen.interaction.messages.size(), 1);
        const auto &message = screen.interaction.messages.first();
        QVERIFY2(message.title == u"Fase concluida", qPrintable(message.text));
        QVERIFY(message.text.endsWith(profile == ImportProfile::withMovements
                                          ? QStringLiteral(" processado com movimentos.")
                                          : QStringLiteral(" processado sem movimentos.")));
        QCOMPARE(screen.interaction.notifications.size(), 1);
        QVERIFY(!state.starting());
        QList<int> steps;
        for (const ImportProgress &report : screen.interaction.progressReports)
            if (steps.isEmpty() || steps.last() != report.step)
                steps << report.step;
        QCOMPARE(steps, QList<int>({1, 2, 3, 4, 5, 6}));
    }
};

QTEST_GUILESS_MAIN(RetaguardaSandboxImportTest)
#include "RetaguardaSandboxImportTest.moc"
