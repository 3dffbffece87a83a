#pragma once

#include <QString>
#include <QUrl>

// How the default browser is opened on Windows: the command interpreter, cmd, with "/c",
// "start", "" (start's window title, which it takes before the address) and the address.
namespace BrowserCommand {

inline const QString program = QStringLiteral("cmd");

// The command line after "cmd". The address goes fully percent-encoded and in double quotes,
// so that cmd reads & | < > ^ and spaces as part of it, never as commands of its own.
QString windowsArguments(const QUrl &address);

} // namespace BrowserCommand
