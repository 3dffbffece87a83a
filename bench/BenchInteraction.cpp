/*
 * Turns the import's progress reports into figures per step. openProgress() records the current
 * report and then one for each changed signal; record() starts a new entry when the step number
 * differs from the last one, and finishSteps() closes the entry before it. The watchdog supplies
 * the stalls and the processor time of its own thread, which is left out of the step's.
 */
#include "BenchInteraction.h"

#include "EventLoopWatchdog.h"
#include "ProcessFigures.h"
#include "progress/ProgressObservable.h"

#include <QObject>
#include <algorithm>
#include <cstdio>

// Keeps the progress object alive while the dialog is open. The emptied pointer marks the handle
// as closed, so close() followed by the destructor counts one closing. The owner must outlive it.
class BenchInteraction::Handle : public ProgressDialogHandle {
public:
    Handle(BenchInteraction &owner, std::shared_ptr<ProgressObservable> progress)
        : m_owner(owner)
        , m_progress(std::move(progress)) {}
    ~Handle() override { close(); }
    void close() override {
        if (!m_progress)
            return;
        // Cuts the connection to record(), since another holder may keep the progress object alive
        // and go on emitting.
        QObject::disconnect(m_progress.get(), nullptr, nullptr, nullptr);
        m_progress.reset();
        ++m_owner.progressClosed;
        m_owner.finishSteps();
    }

private:
    BenchInteraction &m_owner;
    std::shared_ptr<ProgressObservable> m_progress;
};

double BenchInteraction::now() const {
    return double(m_clock.nsecsElapsed()) / 1e9;
}

void BenchInteraction::notify(const QString &text) {
    notifications << text;
    std::printf("[%8.3f s] notification: %s\n", now(), qPrintable(text));
    std::fflush(stdout);
}

QCoro::Task<std::optional<QString>> BenchInteraction::pickOpenFile(QString, FileFilter) {
    co_return std::nullopt;
}

QCoro::Task<bool> BenchInteraction::confirm(ConfirmDialog dialog) {
    std::printf("[%8.3f s] confirmation \"%s\": %s\n", now(), qPrintable(dialog.title),
                qPrintable(dialog.acceptText));
    co_return true;
}

QCoro::Task<> BenchInteraction::showMessage(QString title, QString text) {
    messages << title + QStringLiteral(": ") + text;
    std::printf("[%8.3f s] message \"%s\": %s\n", now(), qPrintable(title), qPrintable(text));
    std::fflush(stdout);
    co_return;
}

std::unique_ptr<ProgressDialogHandle>
BenchInteraction::openProgress(std::shared_ptr<ProgressObservable> progress) {
    ++progressOpened;
    record(*progress->current());
    // Captures a raw pointer: a shared one inside the object's own connection would keep the
    // object alive.
    QObject::connect(progress.get(), &ProgressObservable::changed, progress.get(),
                     [this, raw = progress.get()] { record(*raw->current()); });
    return std::make_unique<Handle>(*this, std::move(progress));
}

void BenchInteraction::record(const ImportProgress &progress) {
    ++progressReports;
    lastReport = progress;
    if (steps.empty() || steps.back().step != progress.step) {
        finishSteps();
        StepFigures step;
        step.step = progress.step;
        step.firstTitle = progress.title;
        step.startSeconds = now();
        steps.push_back(step);
        m_stepCpuStart = process_figures::cpuSeconds() - m_watchdog.ownCpuSeconds();
        // Drops a stall seen before this step, so that it isn't charged to it.
        m_watchdog.takeWindowWorstMs();
        std::printf("[%8.3f s] step %d: %s\n", step.startSeconds, progress.step,
                    qPrintable(progress.title));
        std::fflush(stdout);
    }
    StepFigures &step = steps.back();
    ++step.reports;
    if (progress.currentRecord)
        step.lastRecord = std::max<std::int64_t>(step.lastRecord, *progress.currentRecord);
    if (progress.totalRecords)
        step.lastTotal = *progress.totalRecords;
}

void BenchInteraction::finishSteps() {
    // A positive wall time marks a step as ended, so a second call changes nothing; the 1e-9 floor
    // below keeps even an instant step marked. Call it while the watchdog runs, as ownCpuSeconds()
    // gives 0 after stop().
    if (steps.empty() || steps.back().wallSeconds > 0)
        return;
    StepFigures &step = steps.back();
    step.wallSeconds = std::max(now() - step.startSeconds, 1e-9);
    step.cpuSeconds = process_figures::cpuSeconds() - m_watchdog.ownCpuSeconds() - m_stepCpuStart;
    step.rssKbAtEnd = process_figures::currentRssKb();
    step.peakRssKbAtEnd = process_figures::peakRssKb();
    step.worstStallMs = m_watchdog.takeWindowWorstMs();
}
