#pragma once

#include "interaction/Interaction.h"

class QDialog;
class QWidget;
class Toast;

// Answers the operations' requests with real widgets and the platform's URL opener.
// Dialogs are window-modal children of the window, opened with open() and awaited.
class WidgetInteraction : public Interaction {
public:
    WidgetInteraction(QWidget &window, Toast &toast);

    void notify(const QString &text) override;
    bool openUrl(const QUrl &url) override;
    QCoro::Task<std::optional<QString>> pickOpenFile(QString initialFolder,
                                                     FileFilter filter) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString initialFolder) override;
    QCoro::Task<std::optional<QString>> pickSaveFile(QString initialFolder, QString suggestedName,
                                                     FileFilter filter) override;
    QCoro::Task<bool> confirm(ConfirmDialog dialog) override;
    QCoro::Task<bool> confirmPhrase(PhraseDialog dialog) override;
    QCoro::Task<> showMessage(QString title, QString text) override;
    std::unique_ptr<ProgressDialogHandle>
    openProgress(std::shared_ptr<ProgressObservable> progress) override;

    // Back-office import dialogs.
    QCoro::Task<> showRetaguardaFiles(RetaguardaFilesDialog dialog) override;
    QCoro::Task<bool>
    resolveRetaguardaCompanies(std::shared_ptr<RetaguardaCompanyDialogModel> model) override;

private:
    QDialog *openDialog() const;

    QWidget &m_window;
    Toast &m_toast;
};
