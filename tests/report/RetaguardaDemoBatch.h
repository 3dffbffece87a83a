#pragma once

#include "RetaguardaFixture.h"
#include "backoffice_import/RetaguardaCompanyDialogModel.h"
#include "backoffice_import/RetaguardaTestSupport.h"
#include "support/AwaitTask.h"

#include <QTest>

namespace report_test {

// The demo base with lower-case table names, as the program probes them.
inline void writeDemoFolder(const QString &folder) {
    retaguarda_fixture::writeFolder(folder.toStdString(),
                                    retaguarda_fixture::lowerCaseTableNames());
}

// The folder picked and read by the stand-in.
inline void readDemoFolder(RetaguardaScreen &screen, const QString &folder) {
    screen.interaction.folderAnswers.enqueue(folder);
    test_support::awaitTask(screen.state->pickDirectory());
    QCOMPARE(screen.state->readingState(), RetaguardaImportPageState::ReadingState::Ready);
}

// A batch of the shown reading: the companies resolved, the type chosen and confirmed.
inline void confirmDemoBatch(RetaguardaScreen &screen, ImportProfile profile) {
    RetaguardaImportPageState &state = *screen.state;
    state.setImportProfile(profile);
    screen.interaction.companyScripts.enqueue(resolveDemoCompanies);
    screen.interaction.typedPhrases.enqueue(profile == ImportProfile::withMovements
                                                ? QStringLiteral("NYCNLOUF FPWTXQDJEL")
                                                : QString()); // no field without movements
    test_support::awaitTask(state.confirmStartImport());
}

inline void runDemoBatch(RetaguardaScreen &screen, const QString &folder, ImportProfile profile) {
    readDemoFolder(screen, folder);
    confirmDemoBatch(screen, profile);
}

} // namespace report_test
