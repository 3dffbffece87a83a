// A stand-in for the program, for tests that end it abruptly: it packs a back-office folder or
// copies a point-of-sale database as the program does, and at the step it is told it writes
// "pronto" and waits to be killed (a minute at most, so it never outlives a broken test).
//
//   KilledProgram pack  <entry0 | entry1 | packed>  <folder>
//   KilledProgram copy  <copying | copied>          <database>

#include "backoffice_import/RetaguardaFiles.h"
#include "backoffice_import/RetaguardaPackage.h"
#include "pos_import/DatabaseCopy.h"
#include "pos_import/SqlConnection.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void readyToBeKilled() {
    std::fputs("pronto\n", stdout);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(1));
    std::exit(3);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    const QString &mode = arguments.at(1);
    const QString &step = arguments.at(2);
    const QString &source = arguments.at(3);
    try {
        if (mode == "pack") {
            buildRetaguardaPackage(retaguardaFilesToUpload(source), [&](int index) {
                if (step == QStringLiteral("entry%1").arg(index))
                    readyToBeKilled();
            });
            if (step == "packed")
                readyToBeKilled();
        } else if (mode == "copy") {
            SqlConnection connection = SqlConnection::openReadOnly(source);
            connection.execute("BEGIN");
            connection.execute("SELECT COUNT(*) FROM sqlite_master");
            // While copying: copies are made one after another and kept, so the kill that
            // follows "pronto" finds the next one half written.
            std::vector<std::unique_ptr<DatabaseCopy>> copies;
            copies.push_back(DatabaseCopy::make(source));
            if (step == "copied")
                readyToBeKilled();
            std::fputs("pronto\n", stdout);
            std::fflush(stdout);
            for (int i = 0; i < 200; ++i)
                copies.push_back(DatabaseCopy::make(source));
            return 4;
        }
    } catch (...) {
        return 1;
    }
    return 2;
}
