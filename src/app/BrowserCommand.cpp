#include "app/BrowserCommand.h"

namespace BrowserCommand {

QString windowsArguments(const QUrl &address) {
    // Fully encoded, the address holds no double quote that could end the quoted argument.
    const QString encoded = QString::fromLatin1(address.toEncoded(QUrl::FullyEncoded));
    return QStringLiteral("/c start \"\" \"%1\"").arg(encoded);
}

} // namespace BrowserCommand
