#pragma once

#include <QCoreApplication>
#include <QProcess>

// The id of a process that ran and has ended: this test program, asked only for its list of
// test functions. -1 when it could not be started.
inline qint64 deadProcessId() {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
    if (!child.waitForStarted())
        return -1;
    const qint64 pid = child.processId();
    child.waitForFinished();
    return pid;
}
