/*
 * Installs the first Brazilian Portuguese Qt catalogue that loads, trying Qt's own folder before
 * the one beside the program.
 */
#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtTranslation(QCoreApplication &application) {
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    for (const QString &folder : folders) {
        auto *translator = new QTranslator(&application);
        if (translator->load(QStringLiteral("qtbase_pt_BR"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        // Only a translator that loaded is kept, owned by the application.
        delete translator;
    }
    return false;
}
