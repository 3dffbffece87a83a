/*
 * Strips the program's exception prefix from display texts, with variants that differ in where
 * they look for it and whether they hide server details.
 */
#include "service/FailureText.h"

#include <QStringList>

namespace {
const QString exceptionPrefix = QStringLiteral("Exception: ");
}

QString cleanError(const QString &displayText) {
    // Only one leading prefix goes: "Exception: Exception: x" gives "Exception: x".
    if (displayText.startsWith(exceptionPrefix))
        return displayText.mid(exceptionPrefix.size());
    return displayText;
}

QString cleanRetaguardaError(const QString &displayText) {
    // Server internals (class paths, SQL errors, stack traces) mean nothing to the operator.
    static const QStringList internals = {QStringLiteral("App\\"), QStringLiteral("SQLSTATE"),
                                          QStringLiteral("BaseImportController"),
                                          QStringLiteral("Stack trace")};
    const QString text = cleanError(displayText);
    // One marker anywhere replaces the whole text; matching is case-sensitive, so "sqlstate" would
    // pass through.
    for (const QString &marker : internals) {
        if (text.contains(marker))
            return QStringLiteral("Erro interno ao importar. Veja o log do retaguarda e tente "
                                  "novamente apos o ajuste.");
    }
    return text;
}

QString guardedError(const QString &displayText) {
    QString text = displayText;
    // Unlike cleanError, this keeps what precedes the prefix: "Linha 3: Exception: x" becomes
    // "Linha 3: x".
    const qsizetype at = text.indexOf(exceptionPrefix);
    if (at >= 0)
        text.remove(at, exceptionPrefix.size());
    return text;
}
