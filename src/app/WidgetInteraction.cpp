/*
 * Turns the operations' requests into Qt dialogs, notifications and a browser launch. The awaited
 * methods share one course: build a dialog as a child of the window that deletes itself on close,
 * create a DialogAwait, open the dialog, suspend, and turn the dialog's result into the return
 * value. Because the dialog may be gone on resuming, whatever is needed afterwards is kept outside
 * it. openProgress() differs: it returns at once, and the handle it gives out ends the dialog.
 * notify() relies on the dialogs being direct children of the window to find the one in front.
 */
#include "app/WidgetInteraction.h"

#include "app/BrowserCommand.h"
#include "app/DialogAwait.h"
#include "app/Toast.h"
#include "backoffice_import/RetaguardaCompanyDialog.h"
#include "backoffice_import/RetaguardaCompanyDialogModel.h"
#include "backoffice_import/RetaguardaFilesDialogView.h"
#include "components/Icons.h"
#include "components/PlainText.h"
#include "components/ScreenFit.h"
#include "core/StartFolder.h"
#include "progress/ImportProgressDialog.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

// Builds the form QFileDialog expects: the label "Planilhas" with the extensions "xls" and "xlsx"
// becomes "Planilhas (*.xls *.xlsx)". Extensions are therefore given without a dot.
QString nameFilter(const FileFilter &filter) {
    QStringList patterns;
    for (const QString &extension : filter.extensions)
        patterns.append(QStringLiteral("*.") + extension);
    return filter.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Wide enough for the whole title in the title bar (its font is often larger, and the bar holds
// an icon and three buttons) and for each line up to a comfortable measure, so that a short
// line such as a company id never breaks; longer lines wrap.
int readableDialogWidth(const QFontMetrics &metrics, const QString &title,
                        const QStringList &lines) {
    constexpr int titleBarExtras = 160;
    constexpr int contentMargins = 48;
    constexpr int widestLine = 640;
    // A title 300 pixels wide asks for 300 * 6 / 5 + 160 = 520. A line of 200 asks for 248 and
    // changes nothing; a line of 700 is held to 640, which becomes the width. Only a long title
    // can pass 640, up to the final limit of 720.
    int width = metrics.horizontalAdvance(title) * 6 / 5 + titleBarExtras;
    for (const QString &line : lines)
        width =
            std::max(width, std::min(metrics.horizontalAdvance(line) + contentMargins, widestLine));
    return std::clamp(width, 360, 720);
}

// A window-modal dialog with one plain-text line per entry; callers add the buttons.
QDialog *textDialog(QWidget &window, const QString &title, const QStringList &lines) {
    // A direct child of the window, so that openDialog() finds it and notifications appear over
    // it.
    auto *dialog = new QDialog(&window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    // The lines scroll when the screen is too small for them; what callers add below (a field,
    // the buttons) stays in view.
    auto *text = new QWidget;
    auto *textLayout = new QVBoxLayout(text);
    textLayout->setContentsMargins(0, 0, 0, 0);
    for (const QString &line : lines) {
        auto *label = plain_text::label(line);
        label->setWordWrap(true);
        textLayout->addWidget(label);
    }
    auto *layout = new QVBoxLayout(dialog);
    // The stretch of 1 gives spare height to the lines, not to the field or buttons added later.
    layout->addWidget(new DialogScrollArea(text), 1);
    dialog->setMinimumWidth(readableDialogWidth(dialog->fontMetrics(), title, lines));
    fitDialogToScreen(*dialog);
    return dialog;
}

void addAcceptButton(QDialogButtonBox &buttons, const QString &text, AcceptIcon icon) {
    QPushButton *button = buttons.addButton(text, QDialogButtonBox::AcceptRole);
    // The icon takes the button's own text colour, so the two match under the palette in use.
    if (icon == AcceptIcon::Play)
        button->setIcon(icons::icon(IconKind::Play, button->palette().buttonText().color()));
}

// Ties the progress dialog's life to the operation's handle. The dialog also belongs to the
// window, which may destroy it first; the QPointer then turns null and close() does nothing.
class WidgetProgressHandle : public ProgressDialogHandle {
public:
    explicit WidgetProgressHandle(ImportProgressDialog *dialog)
        : m_dialog(dialog) {}
    // Dropping the handle, also when an exception unwinds the operation, takes the dialog down.
    ~WidgetProgressHandle() override { close(); }
    void close() override {
        if (!m_dialog)
            return;
        m_dialog->finish();
        // Deletion waits for the event loop, so close() may be called while the dialog is still
        // handling an event. Clearing the pointer makes a second close(), such as the
        // destructor's, do nothing.
        m_dialog->deleteLater();
        m_dialog.clear();
    }

private:
    QPointer<ImportProgressDialog> m_dialog;
};

} // namespace

// Both are kept as references, so the window and the toast must outlive this object and its
// pending dialogs.
WidgetInteraction::WidgetInteraction(QWidget &window, Toast &toast)
    : m_window(window)
    , m_toast(toast) {}

void WidgetInteraction::notify(const QString &text) {
    // What an action inside a dialog reports shows over that dialog, not behind it.
    if (QDialog *dialog = openDialog()) {
        Toast::showOver(*dialog, text);
        return;
    }
    m_toast.showText(text);
}

QDialog *WidgetInteraction::openDialog() const {
    // The newest of the window's dialogs that is shown (they are its children, in the order
    // they were opened).
    const QList<QDialog *> dialogs =
        m_window.findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    // A closed dialog can remain a hidden child until the event loop deletes it, so being in the
    // list is not enough.
    for (auto dialog = dialogs.rbegin(); dialog != dialogs.rend(); ++dialog)
        if ((*dialog)->isVisible())
            return *dialog;
    return nullptr;
}

// True means that the launch was accepted, not that a page was seen to open.
bool WidgetInteraction::openUrl(const QUrl &url) {
    // Callers pass only http(s) addresses.
#ifdef Q_OS_WIN
    // Through cmd's start, which hands the address to the default browser. The process runs
    // to its end on its own; its output and exit status do not matter.
    auto *process = new QProcess(&m_window);
    process->setProgram(BrowserCommand::program);
    // Native arguments reach the command line as they are, without QProcess adding quotes, so
    // windowsArguments() must return them in their final form.
    process->setNativeArguments(BrowserCommand::windowsArguments(url));
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // finished is not emitted for a process that never started, so that case needs its own
    // cleanup. deleteLater() acts only back in the event loop, which keeps the process valid for
    // the error() call below.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart)
                             process->deleteLater();
                     });
    process->start();
    // A process that cannot be created fails within start() on Windows.
    return process->error() != QProcess::FailedToStart;
#else
    return QDesktopServices::openUrl(url);
#endif
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first suspension.
QCoro::Task<std::optional<QString>> WidgetInteraction::pickOpenFile(QString initialFolder,
                                                                    FileFilter filter) {
    auto *dialog = new QFileDialog(&m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter(filter));
    dialog->setDirectory(dialogStartFolder(initialFolder));
    // Noted when chosen: the awaiting operation resumes only after the dialog, which deletes
    // itself on close, is gone.
    auto picked = std::make_shared<QString>();
    // The string is shared between this handler and the coroutine, so it survives the dialog that
    // owns the connection.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [picked](const QString &file) { *picked = file; });
    // Created before open(), here and in the other methods, so that the wait is in place before
    // the dialog can finish.
    DialogAwait await(dialog);
    dialog->open();
    const int result = co_await await.result();
    // An accepted dialog without a file counts as cancelled, so callers never receive an empty
    // path.
    if (result != QDialog::Accepted || picked->isEmpty())
        co_return std::nullopt;
    // Returned with Qt's forward slashes, unlike the folder and save paths, which are converted to
    // the platform's separators.
    co_return *picked;
}

// Same course as pickOpenFile(), but on Windows a choice of C:/Dados/Loja is returned as
// C:\Dados\Loja.
QCoro::Task<std::optional<QString>> WidgetInteraction::pickFolder(QString initialFolder) {
    auto *dialog = new QFileDialog(&m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(dialogStartFolder(initialFolder));
    auto picked = std::make_shared<QString>();
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [picked](const QString &folder) { *picked = folder; });
    DialogAwait await(dialog);
    dialog->open();
    const int result = co_await await.result();
    if (result != QDialog::Accepted || picked->isEmpty())
        co_return std::nullopt;
    co_return QDir::toNativeSeparators(*picked);
}

// Only chooses the path; creating or writing the file is left to the caller. By default
// QFileDialog itself asks before an existing file is accepted.
QCoro::Task<std::optional<QString>>
WidgetInteraction::pickSaveFile(QString initialFolder, QString suggestedName, FileFilter filter) {
    auto *dialog = new QFileDialog(&m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(nameFilter(filter));
    // Completes a name typed without an extension: with "zip" first in the list, "copia" becomes
    // "copia.zip". The order of the filter's extensions therefore matters.
    if (!filter.extensions.isEmpty())
        dialog->setDefaultSuffix(filter.extensions.first());
    dialog->setDirectory(dialogStartFolder(initialFolder));
    dialog->selectFile(suggestedName);
    auto picked = std::make_shared<QString>();
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [picked](const QString &file) { *picked = file; });
    DialogAwait await(dialog);
    dialog->open();
    const int result = co_await await.result();
    if (result != QDialog::Accepted || picked->isEmpty())
        co_return std::nullopt;
    co_return QDir::toNativeSeparators(*picked);
}

// Asks for a phrase to be typed before accepting. With an empty phrase no field is made and the
// dialog works like confirm().
QCoro::Task<bool> WidgetInteraction::confirmPhrase(PhraseDialog request) {
    QDialog *dialog = textDialog(m_window, request.title, request.lines);
    QLineEdit *field = nullptr;
    if (!request.phrase.isEmpty()) {
        auto *label = plain_text::label(request.fieldLabel);
        field = new QLineEdit;
        label->setBuddy(field);
        dialog->layout()->addWidget(label);
        dialog->layout()->addWidget(field);
    }
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(request.cancelText, QDialogButtonBox::RejectRole);
    addAcceptButton(*buttons, request.acceptText, request.acceptIcon);
    // Spaces around the typed text are ignored but case counts: " APAGAR " matches "APAGAR",
    // "apagar" does not. The phrase itself is not trimmed, so it must carry no outer spaces.
    auto matches = [field, phrase = request.phrase] {
        return !field || field->text().trimmed() == phrase;
    };
    // The accept button does not close the dialog by itself. On a mismatch the dialog either stays
    // open for another try or, without keepOpenOnMismatch, closes as if cancelled.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog,
                     [dialog, matches, keepOpen = request.keepOpenOnMismatch] {
                         if (matches())
                             dialog->accept();
                         else if (!keepOpen)
                             dialog->reject();
                     });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->layout()->addWidget(buttons);
    DialogAwait await(dialog);
    dialog->open();
    if (field)
        field->setFocus();
    // Escape and the title bar's close button also end in Rejected, so only a matching accept
    // yields true.
    co_return co_await await.result() == QDialog::Accepted;
}

QCoro::Task<bool> WidgetInteraction::confirm(ConfirmDialog request) {
    QDialog *dialog = textDialog(m_window, request.title, request.lines);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(request.cancelText, QDialogButtonBox::RejectRole);
    addAcceptButton(*buttons, request.acceptText, request.acceptIcon);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->layout()->addWidget(buttons);
    DialogAwait await(dialog);
    dialog->open();
    co_return co_await await.result() == QDialog::Accepted;
}

// The text is passed as a single entry and wraps as one label. The result is ignored: any way of
// closing the dialog lets the operation go on.
QCoro::Task<> WidgetInteraction::showMessage(QString title, QString text) {
    QDialog *dialog = textDialog(m_window, title, {text});
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    dialog->layout()->addWidget(buttons);
    DialogAwait await(dialog);
    dialog->open();
    co_await await.result();
}

// The caller must keep the returned handle for as long as the dialog should show; discarding it
// closes the dialog immediately. WA_DeleteOnClose is not set here because the handle does the
// deleting.
std::unique_ptr<ProgressDialogHandle>
WidgetInteraction::openProgress(std::shared_ptr<ProgressObservable> progress) {
    auto *dialog = new ImportProgressDialog(std::move(progress), &m_window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return std::make_unique<WidgetProgressHandle>(dialog);
}

// Back-office import dialogs.

QCoro::Task<> WidgetInteraction::showRetaguardaFiles(RetaguardaFilesDialog request) {
    // The view brings its own content and buttons, so only the lifetime, modality and waiting are
    // arranged here.
    auto *dialog = new RetaguardaFilesDialogView(request, &m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    DialogAwait await(dialog);
    dialog->open();
    co_await await.result();
}

QCoro::Task<bool>
WidgetInteraction::resolveRetaguardaCompanies(std::shared_ptr<RetaguardaCompanyDialogModel> model) {
    auto *dialog = new RetaguardaCompanyDialog(model, &m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    DialogAwait await(dialog);
    dialog->open();
    const int result = co_await await.result();
    // Done for both outcomes and before the caller resumes, so the model no longer counts as open
    // when the answer arrives. The shared pointer held by this coroutine keeps the model alive
    // after the dialog is gone.
    model->setOpen(false);
    co_return result == QDialog::Accepted;
}
