#pragma once

#include "backoffice_import/RetaguardaCompanyDialogModel.h"
#include "interaction/Interaction.h"
#include "progress/ImportProgress.h"
#include "progress/ProgressObservable.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QUrl>
#include <functional>

// Stands in for the person in front of the window: remembers what it was shown and answers
// dialogs from scripted queues (an empty queue cancels).
class RecordingInteraction : public Interaction {
public:
    struct Message {
        QString title;
        QString text;
    };
    struct FilePick {
        QString initialFolder;
        FileFilter filter;
        QString suggestedName; // of a save dialog
    };

    void notify(const QString &text) override {
        if (atNotify)
            atNotify(text);
        notifications.append(text);
    }
    bool openUrl(const QUrl &url) override {
        openedUrls.append(url);
        return browserOpens;
    }

    QCoro::Task<std::optional<QString>> pickOpenFile(QString initialFolder,
                                                     FileFilter filter) override {
        filePicks.append({initialFolder, filter});
        if (fileAnswers.isEmpty())
            co_return std::nullopt;
        co_return fileAnswers.dequeue();
    }

    QCoro::Task<std::optional<QString>> pickFolder(QString initialFolder) override {
        folderPicks.append(initialFolder);
        if (folderAnswers.isEmpty())
            co_return std::nullopt;
        co_return folderAnswers.dequeue();
    }

    QCoro::Task<std::optional<QString>> pickSaveFile(QString initialFolder, QString suggestedName,
                                                     FileFilter filter) override {
        if (atSavePick)
            atSavePick();
        savePicks.append({initialFolder, filter, suggestedName});
        if (saveAnswers.isEmpty())
            co_return std::nullopt;
        co_return saveAnswers.dequeue();
    }

    // Each queued text is typed and accepted in turn; an exhausted queue cancels.
    QCoro::Task<bool> confirmPhrase(PhraseDialog dialog) override {
        phraseDialogs.append(dialog);
        if (atPhraseDialog)
            atPhraseDialog();
        while (!typedPhrases.isEmpty()) {
            const bool matches = typedPhrases.dequeue().trimmed() == dialog.phrase;
            if (matches || !dialog.keepOpenOnMismatch)
                co_return matches;
        }
        co_return false;
    }

    QCoro::Task<bool> confirm(ConfirmDialog dialog) override {
        confirmations.append(dialog);
        co_return !confirmAnswers.isEmpty() && confirmAnswers.dequeue();
    }

    QCoro::Task<> showMessage(QString title, QString text) override {
        progressOpenAtMessage.append(progressShown);
        messages.append({title, text});
        co_return;
    }

    std::unique_ptr<ProgressDialogHandle>
    openProgress(std::shared_ptr<ProgressObservable> progress) override {
        ++progressOpened;
        progressShown = true;
        opened(*progress->current());
        QObject::connect(progress.get(), &ProgressObservable::changed, progress.get(),
                         [this, raw = progress.get()] { changed(*raw->current()); });
        return std::make_unique<Handle>(*this, std::move(progress));
    }

    // Back-office import dialogs.
    QCoro::Task<> showRetaguardaFiles(RetaguardaFilesDialog dialog) override {
        filesDialogs.append(dialog);
        co_return;
    }
    // Each dialog runs the next script (which may drive the model's events and await a
    // "Buscar") and closes with its answer; without a script the dialog is cancelled.
    QCoro::Task<bool>
    resolveRetaguardaCompanies(std::shared_ptr<RetaguardaCompanyDialogModel> model) override {
        companyDialogs.append(model);
        bool confirmed = false;
        if (!companyScripts.isEmpty()) {
            const CompanyScript script = companyScripts.dequeue();
            QCoro::Task<bool> answer = script(model);
            confirmed = co_await answer;
        }
        model->setOpen(false);
        co_return confirmed;
    }

    using CompanyScript =
        std::function<QCoro::Task<bool>(std::shared_ptr<RetaguardaCompanyDialogModel>)>;
    QList<RetaguardaFilesDialog> filesDialogs;
    QList<std::shared_ptr<RetaguardaCompanyDialogModel>> companyDialogs;
    QQueue<CompanyScript> companyScripts;

    QList<QString> notifications;
    QList<QUrl> openedUrls;
    bool browserOpens = true; // what openUrl answers
    QList<FilePick> filePicks;
    QQueue<std::optional<QString>> fileAnswers;
    QList<QString> folderPicks;
    QQueue<std::optional<QString>> folderAnswers;
    QList<FilePick> savePicks;
    QQueue<std::optional<QString>> saveAnswers;
    QList<PhraseDialog> phraseDialogs;
    QQueue<QString> typedPhrases;
    QList<ConfirmDialog> confirmations;
    QQueue<bool> confirmAnswers;
    QList<Message> messages;
    // Every report published while a progress dialog was open, in order.
    QList<ImportProgress> progressReports;
    int progressOpened = 0;
    int progressClosed = 0;
    bool progressShown = false;
    // For each message, whether a progress dialog was still open when it was shown.
    QList<bool> progressOpenAtMessage;

    // Hooks into a run. atReport: every report, the one a progress dialog opens with too;
    // onReport: every report published after the dialog opened; requestsSoFar: noted in
    // requestsAtReport with every report (-1 without it); atPhraseDialog: as a phrase dialog
    // opens; atNotify: as a notification comes; atSavePick: as the save dialog opens.
    std::function<void(const ImportProgress &)> atReport;
    std::function<void(const ImportProgress &)> onReport;
    std::function<int()> requestsSoFar;
    QList<int> requestsAtReport;
    std::function<void()> atPhraseDialog;
    std::function<void(const QString &)> atNotify;
    std::function<void()> atSavePick;

private:
    void opened(const ImportProgress &progress) {
        record(progress);
        requestsAtReport.append(requestsSoFar ? requestsSoFar() : -1);
        if (atReport)
            atReport(progress);
    }
    void changed(const ImportProgress &progress) {
        opened(progress);
        if (onReport)
            onReport(progress);
    }

    void record(const ImportProgress &progress) {
        if (progressShown)
            progressReports.append(progress);
    }

    class Handle : public ProgressDialogHandle {
    public:
        Handle(RecordingInteraction &owner, std::shared_ptr<ProgressObservable> progress)
            : m_owner(owner)
            , m_progress(std::move(progress)) {}
        ~Handle() override { close(); }
        void close() override {
            if (!m_progress)
                return;
            QObject::disconnect(m_progress.get(), nullptr, nullptr, nullptr);
            m_progress.reset();
            ++m_owner.progressClosed;
            m_owner.progressShown = false;
        }

    private:
        RecordingInteraction &m_owner;
        std::shared_ptr<ProgressObservable> m_progress;
    };
};
