/*
 * Saves a report in one coroutine: it asks for a path, runs the writer on a pool thread and ends
 * with one notification. The report and the writer are moved into the worker's lambda, so they
 * live as long as the write needs them. `shown` is asked after both waits, because the screen may
 * close during either.
 */
#include "report/ImportReportSave.h"

#include "core/StartFolder.h"
#include "core/WorkerTask.h"
#include "interaction/Interaction.h"
#include "service/Failure.h"

#include <QDir>
#include <QException>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <qcorofuture.h>

namespace {

// Built outside the coroutine: g++ 12 rejects braced lists of literals inside them.
FileFilter pdfFilter() {
    return {QStringLiteral("PDF"), {QStringLiteral("pdf")}};
}

QCoro::Task<> writeOffTheLoop(std::shared_ptr<const ImportReport> report, ImportReportWriter writer,
                              QString path) {
    QFuture<void> future = QtConcurrent::run(
        [report = std::move(report), writer = std::move(writer), path] { writer(*report, path); });
    // The worker's own exception carries the text; awaitWorker unwraps it.
    co_await awaitWorker(std::move(future));
}

} // namespace

QCoro::Task<> saveImportReport(Interaction &interaction, std::shared_ptr<const ImportReport> report,
                               ImportReportWriter writer, std::function<bool()> shown) {
    // Without a report or a writer it ends quietly, before any dialog opens.
    if (!report || !writer)
        co_return;
    // No temporaries in a co_await's operand: g++ 12 destroys them twice.
    QCoro::Task<std::optional<QString>> dialog =
        interaction.pickSaveFile(dialogStartFolder(), report->suggestedFileName(), pdfFilter());
    const std::optional<QString> picked = co_await dialog;
    if (!picked || !shown())
        co_return;
    const QString path = QDir::toNativeSeparators(*picked);
    std::exception_ptr error;
    try {
        QCoro::Task<> writing = writeOffTheLoop(std::move(report), std::move(writer), path);
        co_await writing;
    } catch (...) {
        // Kept rather than handled here, so success and failure pass the same `shown` check and
        // share the notification below.
        error = std::current_exception();
    }
    if (!shown())
        co_return;
    interaction.notify(error ? displayTextOf(error) : QStringLiteral("Relatorio salvo em ") + path);
}
