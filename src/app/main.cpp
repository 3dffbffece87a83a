#include "app/MainWindow.h"
#include "app/TrasvikBaseApp.h"
#include "core/BackgroundRelease.h"
#include "core/SqliteOpenGuard.h"
#include "core/TemporaryFolders.h"
#include "core/ThreadExitSafety.h"

#include <QApplication>
#include <SQLiteCpp/Database.h>

namespace {

// Loads the SQLite library before the first screen, so the first database read does not pay
// for it while the person waits. Its opens are guarded before any other thread uses it.
void prepareSqlite() {
    guardSqliteOpens();
    SQLite::Database warmUp(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_MEMORY);
}

} // namespace

int main(int argc, char *argv[]) {
    keepThreadExitSafe();
    prepareSqlite();
    QApplication application(argc, argv);
    TrasvikBaseApp::apply(application);
    temporary_folders::removeLeftoversInBackground();

    int status = 0;
    {
        MainWindow window;
        window.show();
        status = application.exec();
    }
    // Temporary copies still being removed are removed before the program ends.
    waitForBackgroundReleases();
    return status;
}
