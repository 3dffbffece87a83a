#pragma once

#include "interaction/Interaction.h"
#include "progress/ImportProgress.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

class EventLoopWatchdog;
class ProgressObservable;

// One step of the import's progress (1..10), as the progress dialog saw it.
struct StepFigures {
    int step = 0;
    QString firstTitle;
    double startSeconds = 0; // since the bench's clock started
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long rssKbAtEnd = 0;     // resident memory when the step ended
    long peakRssKbAtEnd = 0; // the process's peak so far
    double worstStallMs = 0;
    int reports = 0;
    std::int64_t lastRecord = 0; // the largest record count reported in the step
    std::int64_t lastTotal = 0;
};

// Answers the import as an unattended person would: every confirmation is accepted,
// notifications and messages are printed as they come, and the progress dialog only counts
// its reports and notes when each step of the import begins and ends.
class BenchInteraction : public Interaction {
public:
    BenchInteraction(const QElapsedTimer &clock, EventLoopWatchdog &watchdog)
        : m_clock(clock)
        , m_watchdog(watchdog) {}

    void notify(const QString &text) override;
    bool openUrl(const QUrl &) override { return true; }
    QCoro::Task<std::optional<QString>> pickOpenFile(QString, FileFilter) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickSaveFile(QString, QString, FileFilter) override {
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirm(ConfirmDialog dialog) override;
    QCoro::Task<bool> confirmPhrase(PhraseDialog) override { co_return true; }
    QCoro::Task<> showMessage(QString title, QString text) override;
    std::unique_ptr<ProgressDialogHandle>
    openProgress(std::shared_ptr<ProgressObservable> progress) override;
    // Back-office import dialogs: nothing to look at; companies are not resolved unattended.
    QCoro::Task<> showRetaguardaFiles(RetaguardaFilesDialog) override { co_return; }
    QCoro::Task<bool>
    resolveRetaguardaCompanies(std::shared_ptr<RetaguardaCompanyDialogModel>) override {
        co_return false;
    }

    // Ends the step being timed (the dialog's close does it too).
    void finishSteps();

    QStringList notifications;
    QStringList messages; // "title: text"
    int progressOpened = 0;
    int progressClosed = 0;
    int progressReports = 0;
    ImportProgress lastReport;
    std::vector<StepFigures> steps;

private:
    class Handle;
    void record(const ImportProgress &progress);
    double now() const;

    const QElapsedTimer &m_clock;
    EventLoopWatchdog &m_watchdog;
    double m_stepCpuStart = 0;
};
