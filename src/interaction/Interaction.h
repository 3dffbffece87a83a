#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcorotask.h>

class ProgressObservable;
class RetaguardaCompanyDialogModel;

// One file-type filter of a file dialog, e.g. "Banco SQLite" with {"db", "sqlite", "sqlite3"}.
struct FileFilter {
    QString label;
    QStringList extensions; // without the dot
};

// The glyph beside a dialog's accept button.
enum class AcceptIcon {
    None,
    Play, // the button starts a long operation
};

// A modal question with two buttons; a click outside it counts as the cancel button.
struct ConfirmDialog {
    QString title;
    QStringList lines;
    QString cancelText;
    QString acceptText;
    AcceptIcon acceptIcon = AcceptIcon::None;
};

// A destructive action confirmed by typing an exact phrase: the accept button counts only when
// the field's text, with surrounding blanks removed, equals the phrase (case matters).
struct PhraseDialog {
    QString title;
    QStringList lines;  // shown above the field
    QString fieldLabel; // the field's label, e.g. "Digite EXCLUIR PLANILHA"
    QString phrase;     // empty: no field is shown and accepting counts as it is
    QString cancelText;
    QString acceptText;
    // true: accepting with another text does nothing and the dialog stays open;
    // false: it closes the dialog with false.
    bool keepOpenOnMismatch = false;
    AcceptIcon acceptIcon = AcceptIcon::None;
};

// "Arquivos da base" of the back-office import: one label-value line per legacy table, in a
// scrolling dialog closed by "Fechar" or a click outside.
struct RetaguardaFilesDialog {
    struct Line {
        QString label;
        QString value;
    };
    QList<Line> lines;
};

// The open progress dialog of one long operation; closing it twice does nothing.
class ProgressDialogHandle {
public:
    virtual ~ProgressDialogHandle() = default;
    virtual void close() = 0;
};

// What screen operations ask of the person in front of the window: notifications,
// dialogs, pickers. The app answers with widgets, tests with scripted answers.
// Dialogs are awaited without nested event loops; texts passed in are shown as plain text and
// only as much of each as a person reads (readableText): a service message of megabytes shows
// its first lines.
class Interaction {
public:
    virtual ~Interaction() = default;

    // A floating notification that disappears after 4 seconds.
    virtual void notify(const QString &text) = 0;
    // Opens an http(s) address in the default browser; false when the platform could not
    // start anything to open it (no browser known).
    virtual bool openUrl(const QUrl &url) = 0;

    // The platform's open-file dialog; starts in initialFolder when it exists. nullopt when
    // the person cancels. Callers pass a folder (dialogStartFolder), never an empty one: the
    // dialog's own default is the working folder.
    virtual QCoro::Task<std::optional<QString>> pickOpenFile(QString initialFolder,
                                                             FileFilter filter) = 0;
    // The platform's folder chooser; starts in initialFolder when it exists. nullopt on cancel.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString initialFolder) = 0;
    // The platform's save-file dialog in initialFolder (when it exists) with a suggested file
    // name. nullopt on cancel.
    virtual QCoro::Task<std::optional<QString>>
    pickSaveFile(QString initialFolder, QString suggestedName, FileFilter filter) = 0;
    // True when the person chose the accept button.
    virtual QCoro::Task<bool> confirm(ConfirmDialog dialog) = 0;
    // True only when the person typed the phrase and chose the accept button.
    virtual QCoro::Task<bool> confirmPhrase(PhraseDialog dialog) = 0;
    // A modal message with one button "OK"; returns when it is closed.
    virtual QCoro::Task<> showMessage(QString title, QString text) = 0;
    // Shows the modal progress dialog of a long operation until the handle closes it.
    virtual std::unique_ptr<ProgressDialogHandle>
    openProgress(std::shared_ptr<ProgressObservable> progress) = 0;

    // Back-office import dialogs.
    // "Arquivos da base"; returns when it is closed.
    virtual QCoro::Task<> showRetaguardaFiles(RetaguardaFilesDialog dialog) = 0;
    // "Conferir empresas do CADEMP": renders the model, forwards the person's events to it and
    // turns its open flag off when it closes. True when closed with "Confirmar empresas".
    virtual QCoro::Task<bool>
    resolveRetaguardaCompanies(std::shared_ptr<RetaguardaCompanyDialogModel> model) = 0;
};
