#include "core/TemporaryFolders.h"

#include "core/BackgroundRelease.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtGlobal>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#endif

namespace temporary_folders {

const TemporaryFolderKind &retaguardaPackage() {
    static const TemporaryFolderKind kind{QStringLiteral("zelto_retaguarda_"),
                                          {QStringLiteral("retaguarda_base.zip")}};
    return kind;
}

const TemporaryFolderKind &caxtorCopy() {
    // SQLite may leave a journal beside the copy when the program stops while writing it.
    static const TemporaryFolderKind kind{
        QStringLiteral("zelto_caxtor_"),
        {QStringLiteral("caxtor_copia.db"), QStringLiteral("caxtor_copia.db-journal")}};
    return kind;
}

QList<TemporaryFolderKind> allKinds() {
    return {retaguardaPackage(), caxtorCopy()};
}

QString create(const TemporaryFolderKind &kind, QString *error) {
    const QString parent = QDir::tempPath();
    removeLeftovers(parent, allKinds());
    QTemporaryDir directory(parent + u'/' + kind.prefix +
                            QString::number(QCoreApplication::applicationPid()) +
                            QStringLiteral("_XXXXXX"));
    if (!directory.isValid()) {
        if (error)
            *error = directory.errorString();
        return {};
    }
    directory.setAutoRemove(false);
    return directory.path();
}

void removeLeftoversInBackground() {
    releaseInBackground([parent = QDir::tempPath()] { removeLeftovers(parent, allKinds()); });
}

namespace {

bool isPlainEntry(const QFileInfo &info) {
    return !info.isSymLink() && !info.isJunction();
}

// Everything inside `folder`. Links and junctions go themselves: following one could remove
// what it leads to, anywhere.
void removeContent(const QString &folder, int depth) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!isPlainEntry(entry)) {
            // A link to a folder is removed as a folder on Windows.
            if (!QFile::remove(path))
                QDir().rmdir(path);
        } else if (entry.isDir()) {
            // The program makes no folders inside; a deep tree is not its doing.
            if (depth < 8)
                removeContent(path, depth + 1);
            QDir().rmdir(path);
        } else {
            QFile::remove(path);
        }
    }
}

} // namespace

void removeLeftovers(const QString &parent, const QList<TemporaryFolderKind> &kinds) {
    const QFileInfoList folders =
        QDir(parent).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const TemporaryFolderKind &kind : kinds) {
        const QRegularExpression name(QStringLiteral("^%1(\\d{1,10})_[A-Za-z0-9]+$")
                                          .arg(QRegularExpression::escape(kind.prefix)));
        for (const QFileInfo &folder : folders) {
            const QRegularExpressionMatch match = name.match(folder.fileName());
            if (!match.hasMatch() || !isPlainEntry(folder))
                continue;
            const qint64 pid = match.captured(1).toLongLong();
            if (processRunning(pid))
                continue;
            removeContent(folder.absoluteFilePath(), 0);
            QDir(parent).rmdir(folder.fileName());
        }
    }
}

bool processRunning(qint64 pid) {
    if (pid <= 0 || pid > 0x7fffffff)
        return false;
#ifdef Q_OS_WIN
    HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        // A process of another user cannot be opened but exists.
        return GetLastError() == ERROR_ACCESS_DENIED;
    // A process that ended stays openable while someone holds a handle to it.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    // Signal 0 checks only; a process of another user answers EPERM.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

} // namespace temporary_folders
