#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <qcorotask.h>

// What tells a workbook saved again from the one that was read: its size and modification
// time (a missing file has neither).
struct WorkbookStamp {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;

    static WorkbookStamp of(const QString &path);
    bool operator==(const WorkbookStamp &other) const = default;
};

// WorkbookStamp::of on a worker thread: a folder on the network may take its time to answer.
QCoro::Task<WorkbookStamp> workbookStamp(QString path);
