#include "pos_import/DatabaseHash.h"

QString databaseHashOf(const QString &) {
    return {};
}
QCoro::Task<QString> databaseHash(QString path) {
    co_return databaseHashOf(path);
}
