#pragma once

#include "report/ImportReport.h"

#include <QString>
#include <functional>
#include <memory>
#include <qcorotask.h>

class Interaction;

// Writes the report to a file; runs on a worker thread and throws a Failure with a Portuguese
// text when the file cannot be written.
using ImportReportWriter = std::function<void(const ImportReport &report, const QString &path)>;

// "Salvar relatorio": the save dialog (one group "PDF", extension "pdf") with the report's
// suggested name, the file written off the event loop, then the notification "Relatorio salvo
// em " + path or the failure's text. A cancelled dialog does nothing; once `shown` says the
// screen is gone nothing is shown.
QCoro::Task<> saveImportReport(Interaction &interaction, std::shared_ptr<const ImportReport> report,
                               ImportReportWriter writer, std::function<bool()> shown);
