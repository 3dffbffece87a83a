#pragma once

#include <QtGlobal>

// Bounds on what an outside workbook may cost. Every one of them fails the read with a
// message of its own, long before memory or time run out.
struct XlsxLimits {
    // The workbook file as a whole.
    qint64 maxFileBytes = qint64(512) << 20;
    // One part inflated; and past `ratioFloorBytes`, at most `maxRatio` times its stored size
    // (a ZIP bomb inflates a thousand times; real sheets some ten to forty times).
    qint64 maxPartBytes = qint64(1) << 30;
    qint64 ratioFloorBytes = qint64(64) << 20;
    qint64 maxRatio = 200;
    // One XML element that is read whole (a row, a shared string, a list of styles), and one
    // tag, comment or text run.
    qint64 maxElementBytes = qint64(32) << 20;
    // Slots of one sheet's grid (rows times the widest row), and entries of the shared-string
    // table.
    qint64 maxCells = 20'000'000;
    // The text of one sheet's cells, counted as they come (a shared string once per cell that
    // refers to it): a workbook of a few kilobytes can refer to one long text millions of times.
    qint64 maxTextBytes = qint64(1) << 30;
    // Entries of the other parts (relationships, sheets, number formats, cell formats), and
    // files of the archive. Real workbooks have some hundreds.
    qint64 maxPartEntries = 100'000;
    qint64 maxArchiveEntries = 100'000;
};
