/*
 * Sets up the generic PathPickerBar as the database row by handing it names, icon, button label
 * and the two callbacks. The path has no field here: setPath stores it in the base's label and
 * path() asks that label for it.
 */
#include "pos_import/DatabasePickerBar.h"

#include "components/ElidedPathLabel.h"

#include <QLabel>

DatabasePickerBar::DatabasePickerBar(std::function<void()> pick, std::function<void()> reload,
                                     QWidget *parent)
    : PathPickerBar({QStringLiteral("databasePickerBar"), IconKind::Database,
                     QStringLiteral("databaseIcon"), QStringLiteral("databasePathLabel"),
                     QStringLiteral("reloadDatabaseButton"), QStringLiteral("Localizar arquivo"),
                     QStringLiteral("pickDatabaseButton")},
                    std::move(pick), std::move(reload), parent) {
    icon()->setAccessibleName(QStringLiteral("Banco de dados"));
}

void DatabasePickerBar::setPath(const QString &path) {
    pathLabel()->setPath(path, path);
}

QString DatabasePickerBar::path() const {
    return pathLabel()->path();
}
