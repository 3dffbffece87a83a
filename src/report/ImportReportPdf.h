#pragma once

#include <QString>

struct ImportReport;

// Writes the report as an A4 PDF: heading, source, company and options, one row per stage (and
// per table of a back-office batch), the result and a bar chart of the records per stage. Long
// tables continue on the next page under their repeated header. Safe on a worker thread; throws
// Failure::platform with a Portuguese text when the file cannot be written.
void writeImportReportPdf(const ImportReport &report, const QString &path);
