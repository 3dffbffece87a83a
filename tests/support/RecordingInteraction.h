#pragma once

#include "interaction/Interaction.h"
#include "progress/ImportProgress.h"
#include "progress/ProgressObservable.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QUrl>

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
    };

    void notify(const QString &text) override { notifications.append(text); }
    void openUrl(const QUrl &url) override { openedUrls.append(url); }

    QCoro::Task<std::optional<QString>> pickOpenFile(QString initialFolder,
                                                     FileFilter filter) override {
        filePicks.append({initialFolder, filter});
        if (fileAnswers.isEmpty())
            co_return std::nullopt;
        co_return fileAnswers.dequeue();
    }

    QCoro::Task<bool> confirm(ConfirmDialog dialog) override {
        confirmations.append(dialog);
        co_return !confirmAnswers.isEmpty() && confirmAnswers.dequeue();
    }

    QCoro::Task<> showMessage(QString title, QString text) override {
        messages.append({title, text});
        co_return;
    }

    std::unique_ptr<ProgressDialogHandle>
    openProgress(std::shared_ptr<ProgressObservable> progress) override {
        ++progressOpened;
        progressShown = true;
        record(*progress->current());
        QObject::connect(progress.get(), &ProgressObservable::changed, progress.get(),
                         [this, raw = progress.get()] { record(*raw->current()); });
        return std::make_unique<Handle>(*this, std::move(progress));
    }

    QList<QString> notifications;
    QList<QUrl> openedUrls;
    QList<FilePick> filePicks;
    QQueue<std::optional<QString>> fileAnswers;
    QList<ConfirmDialog> confirmations;
    QQueue<bool> confirmAnswers;
    QList<Message> messages;
    // Every report published while a progress dialog was open, in order.
    QList<ImportProgress> progressReports;
    int progressOpened = 0;
    int progressClosed = 0;
    bool progressShown = false;

private:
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
