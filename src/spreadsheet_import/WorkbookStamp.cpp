/*
 * Captures a file's existence, size and modification time as one comparable value, directly or on
 * a worker thread; a missing file gives the default stamp.
 */
#include "spreadsheet_import/WorkbookStamp.h"

#include "core/WorkerTask.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

WorkbookStamp WorkbookStamp::of(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified()};
}

QCoro::Task<WorkbookStamp> workbookStamp(QString path) {
    QFuture<WorkbookStamp> future = QtConcurrent::run([path] { return WorkbookStamp::of(path); });
    co_return co_await awaitWorker(std::move(future));
}
