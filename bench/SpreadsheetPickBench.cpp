// The spreadsheet screen's own work around the reader on a large workbook: reading it through
// "Selecionar XLSX" (reader and row records on a worker), reading it again (the first rows are
// replaced), building the validation's request body, changing the kind and closing the screen
// (both let go of the rows). For each, the wall time and the worst stall of the main event loop;
// at the end the process's peak memory.
//   spreadsheet-pick-bench <workbook.xlsx>

#include "EventLoopWatchdog.h"
#include "ProcessFigures.h"
#include "interaction/Interaction.h"
#include "service/HttpClient.h"
#include "spreadsheet_import/SpreadsheetImportPageState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Picks the bench's workbook; everything else is declined.
class PickInteraction : public Interaction {
public:
    explicit PickInteraction(QString path)
        : m_path(std::move(path)) {}
    void notify(const QString &text) override { std::printf("  notice: %s\n", qPrintable(text)); }
    bool openUrl(const QUrl &) override { return true; }
    QCoro::Task<std::optional<QString>> pickOpenFile(QString, FileFilter) override {
        // A copy: QCoro 0.8's return_value moves from an lvalue of another type.
        co_return std::optional<QString>(m_path);
    }
    QCoro::Task<std::optional<QString>> pickFolder(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickSaveFile(QString, QString, FileFilter) override {
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirm(ConfirmDialog) override { co_return false; }
    QCoro::Task<bool> confirmPhrase(PhraseDialog) override { co_return false; }
    QCoro::Task<> showMessage(QString, QString) override { co_return; }
    std::unique_ptr<ProgressDialogHandle>
    openProgress(std::shared_ptr<ProgressObservable>) override {
        return nullptr;
    }
    QCoro::Task<> showRetaguardaFiles(RetaguardaFilesDialog) override { co_return; }
    QCoro::Task<bool>
    resolveRetaguardaCompanies(std::shared_ptr<RetaguardaCompanyDialogModel>) override {
        co_return false;
    }

private:
    QString m_path;
};

QCoro::Task<> finishThen(QCoro::Task<> task, bool *done, QEventLoop *loop) {
    co_await std::move(task);
    *done = true;
    loop->quit();
}

// Runs one step on the event loop with the watchdog on; `settleMs` more of loop time lets work
// handed to a worker (freeing rows) run before the step counts as over.
void step(const char *name, const std::function<QCoro::Task<>()> &start, int settleMs = 300) {
    EventLoopWatchdog watchdog(10, 50);
    QEventLoop loop;
    bool done = false;
    QElapsedTimer clock;
    watchdog.start();
    clock.start();
    auto running = finishThen(start(), &done, &loop);
    if (!done)
        loop.exec();
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
    loop.exec();
    watchdog.stop();
    std::printf("%-34s %6.3f s wall, worst stall %5.1f ms, RSS %6.1f MB, peak so far %6.1f MB\n",
                name, wall, watchdog.worstMs(), double(process_figures::currentRssKb()) / 1024.0,
                double(process_figures::peakRssKb()) / 1024.0);
}

QCoro::Task<> nothing() {
    co_return;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: spreadsheet-pick-bench <workbook.xlsx>\n");
        return 2;
    }
    PickInteraction interaction(QString::fromLocal8Bit(argv[1]));
    HttpClient http;
    // A closed port: the validation fails at once, after its body was built.
    auto state = std::make_shared<SpreadsheetImportPageState>(
        interaction, http,
        TrasvikSession{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("t"),
                       QStringLiteral("bench")});

    step("read (Selecionar XLSX)", [&] { return state->pickSpreadsheet(); });
    std::printf("  %s\n", qPrintable(state->statusText()));
    step("read again (replaces the rows)", [&] { return state->pickSpreadsheet(); });
    step("validate (body, refused address)", [&] { return state->validate(); });
    std::printf("  %s\n", qPrintable(state->statusText()));
    step("change of kind (rows let go)", [&] {
        state->setSelectedType(SpreadsheetType::customers);
        return nothing();
    });
    step("read once more", [&] { return state->pickSpreadsheet(); });
    step("screen closed (state let go)", [&] {
        state.reset();
        return nothing();
    });
    std::printf("peak RSS: %.1f MB\n", double(process_figures::peakRssKb()) / 1024.0);
    return 0;
}
