/*
 * Runs WidgetInteraction and Toast on real windows and checks what a person would see and what the
 * caller gets back. The dialog tests start a coroutine that waits for the answer, look for the
 * dialog among the window's children, act on it, then wait for the coroutine to finish. The
 * coroutines write into locals of the test, so a dialog has to be closed, and its result awaited,
 * before the test returns. The notification tests compare the toast's text and its place at rest,
 * as it slides in over several turns of the event loop.
 */
#include "app/WidgetInteraction.h"
#include "app/Toast.h"
#include "components/PageTitleBar.h"
#include "support/DocumentsFolder.h"
#include "support/SpokenName.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

using test_support::spokenName;

namespace {

// The whole text has to match, including any & that marks a shortcut letter. The first match wins,
// and null means there is none.
QPushButton *buttonNamed(QWidget *root, const QString &text) {
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The text is taken by value so that it lives in the coroutine while the dialog is open.
// interaction and closed are references and have to outlive the dialog; the caller drops the task
// and watches closed instead.
QCoro::Task<> showMessage(Interaction &interaction, QString text, bool &closed) {
    co_await interaction.showMessage(QStringLiteral("Erro"), std::move(text));
    closed = true;
}

// The answer stays empty while the dialog is open, so a test can tell "not answered yet" from a
// false answer.
QCoro::Task<> askPhrase(Interaction &interaction, PhraseDialog request,
                        std::optional<bool> &answer) {
    answer = co_await interaction.confirmPhrase(std::move(request));
}

} // namespace

class WidgetInteractionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The typed-phrase dialog: blanks around the phrase are ignored, case is not.
    void phraseDialog_data() {
        QTest::addColumn<bool>("keepOpenOnMismatch");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("result");
        // How many times the test fills in the field and clicks Confirmar. It may not exceed the
        // number of texts in typed, which are used one per click.
        QTest::addColumn<int>("acceptsBeforeClose");
        QTest::newRow("exact") << false << QStringList{"EXCLUIR NFE"} << true << 1;
        QTest::newRow("blanks") << false << QStringList{"  EXCLUIR NFE "} << true << 1;
        QTest::newRow("small letters close") << false << QStringList{"excluir nfe"} << false << 1;
        // The first click finds small letters and leaves the dialog open with no answer; the
        // second, with the right phrase, closes it with true. In the row above the same mismatch
        // closes the dialog with false.
        QTest::newRow("small letters stay")
            << true << QStringList{"excluir nfe", "EXCLUIR NFE"} << true << 2;
    }
    void phraseDialog() {
        QFETCH(bool, keepOpenOnMismatch);
        QFETCH(QStringList, typed);
        QFETCH(bool, result);
        QFETCH(int, acceptsBeforeClose);

        QMainWindow window;
        // Declared after the window and so destroyed before it. In the other order the window, if
        // it is the parent, would try to delete an object on the stack.
        Toast toast(&window);
        WidgetInteraction interaction(window, toast);
        window.show();
        std::optional<bool> answer;
        PhraseDialog request{QStringLiteral("Reverter lote NF-e"),
                             {QStringLiteral("Isso exclui o lote.")},
                             QStringLiteral("Digite EXCLUIR NFE"),
                             QStringLiteral("EXCLUIR NFE"),
                             QStringLiteral("Cancelar"),
                             QStringLiteral("Confirmar"),
                             keepOpenOnMismatch};
        askPhrase(interaction, std::move(request), answer);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QDialog *>()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Reverter lote NF-e"));
        auto *field = dialog->findChild<QLineEdit *>();
        QVERIFY(field);
        // The field has to announce the prompt as its name, or a screen reader would give no hint
        // of what to type.
        QCOMPARE(spokenName(field), QStringLiteral("Digite EXCLUIR NFE"));
        for (int i = 0; i < acceptsBeforeClose; ++i) {
            // In the second round this shows that the mismatch of the first gave no answer.
            QVERIFY(!answer);
            field->setText(typed.at(i));
            buttonNamed(dialog, QStringLiteral("Confirmar"))->click();
        }
        // The coroutine may resume in a later turn of the event loop, so the answer is waited for
        // and not read straight after the click.
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, result);
    }

    // A notification lies over no control of the page: not the back arrow at the top, not the
    // check box it asks to tick, not the button row at the foot.
    void notificationCoversNoControl_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024 x 700") << QSize(1024, 700);
        QTest::newRow("1366 x 768") << QSize(1366, 768);
    }
    void notificationCoversNoControl() {
        QFETCH(QSize, size);
        QMainWindow window;
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pageTitleBar(QStringLiteral("Importar Planilha")).bar);
        layout->addWidget(new QLineEdit);
        // The stretch takes the spare height, which pushes the check box and the buttons to the
        // foot and leaves the title bar and the field at the top, near the notification.
        layout->addStretch(1);
        layout->addWidget(new QCheckBox(QStringLiteral(
            "Aceito criar categorias/perfis tributarios genericos indicados pela validacao.")));
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(new QPushButton(QStringLiteral("Salvar relatorio")));
        buttons->addWidget(new QPushButton(QStringLiteral("Voltar")));
        layout->addLayout(buttons);
        // The window takes ownership of the page, and with it of the widgets in its layouts, so
        // none of them is deleted by hand.
        window.setCentralWidget(page);
        Toast toast(&window);
        WidgetInteraction interaction(window, toast);
        window.resize(size);
        window.show();
        // A long text makes the notification large, which is when it is most likely to reach a
        // control.
        interaction.notify(QStringLiteral("Relatorio salvo em C:\\Users\\ana\\Documents\\"
                                          "relatorio_retaguarda_lote_12.pdf, com todas as etapas "
                                          "e os totais do processamento."));
        QVERIFY(toast.isVisible());
        // While it slides the geometry keeps changing; the place that counts is the one where it
        // comes to rest.
        QTRY_COMPARE(toast.isSliding(), false);
        const QRect shown = toast.geometry();
        for (QWidget *control : page->findChildren<QWidget *>()) {
            // Check boxes and push buttons are both QAbstractButton. Labels and plain containers
            // are skipped: the page itself fills the window, so the notification is bound to lie
            // over it.
            if (!qobject_cast<QAbstractButton *>(control) && !qobject_cast<QLineEdit *>(control))
                continue;
            // A control's own position is relative to its parent, which may be the title bar.
            // Mapping it to the window gives the same coordinates as the toast's geometry.
            const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
            QVERIFY2(!shown.intersects(place),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5; notification at %6,%7 %8x%9")
                                    .arg(spokenName(control))
                                    .arg(place.x())
                                    .arg(place.y())
                                    .arg(place.width())
                                    .arg(place.height())
                                    .arg(shown.x())
                                    .arg(shown.y())
                                    .arg(shown.width())
                                    .arg(shown.height())));
        }
    }

    // A notification slides down into its place at the top: its text is there at once, the
    // slide ends centred at the top margin, also when the window changes size meanwhile, and
    // a newer notification replaces the text in place.
    void notificationSlidesIntoPlace() {
        QWidget window;
        Toast toast(&window);
        window.resize(1024, 700);
        window.show();
        const QString first = QStringLiteral("Selecione a pasta da base primeiro.");
        toast.showText(first);
        QVERIFY(toast.isVisible());
        QCOMPARE(toast.text(), first);
        // Read before the event loop runs again, so the toast is still above its final place.
        QVERIFY(toast.y() < Toast::topMargin);
        QTRY_COMPARE(toast.isSliding(), false);
        // Worked out only after the text is set, since the toast's width may depend on it. For
        // example, a toast 400 wide in a window of 1024 stands at x = 312.
        const QPoint place((window.width() - toast.width()) / 2, Toast::topMargin);
        QCOMPARE(toast.pos(), place);

        const QString newer = QStringLiteral("IMPORTAR LUMBRO: regras de importacao pendentes.");
        toast.showText(newer);
        QCOMPARE(toast.text(), newer);
        QVERIFY(!toast.isSliding());
        // The place still comes from the first text's width, so the newer text may not shift the
        // left edge either.
        QCOMPARE(toast.pos(), place);

        // Hiding comes first because a visible toast only swaps its text, as just checked; a
        // hidden one slides in again.
        toast.hide();
        toast.showText(first);
        QVERIFY(toast.isSliding());
        // The resize falls in the middle of the slide, which must not end at the x meant for the
        // old width. The toast 400 wide would now belong at 483 instead of 312.
        window.resize(1366, 768);
        QTRY_COMPARE(toast.isSliding(), false);
        QCOMPARE(window.width(), 1366);
        QCOMPARE(toast.pos(), QPoint((window.width() - toast.width()) / 2, Toast::topMargin));
        QCOMPARE(toast.text(), first);
    }

    // While a dialog is open a notification shows over it (a failed lookup in the company
    // dialog); afterwards over the window again.
    void notificationShowsOverTheOpenDialog() {
        QMainWindow window;
        Toast toast(&window);
        WidgetInteraction interaction(window, toast);
        window.resize(1024, 700);
        window.show();
        std::optional<bool> answer;
        askPhrase(interaction,
                  PhraseDialog{QStringLiteral("Conferir empresas do CADEMP"),
                               {QStringLiteral("Empresa 1")},
                               {},
                               {},
                               QStringLiteral("Cancelar"),
                               QStringLiteral("OK"),
                               false},
                  answer);
        QDialog *dialog = nullptr;
        // The search and the visibility test are repeated together, so a dialog that exists but is
        // not shown yet does not end the wait.
        QTRY_VERIFY((dialog = window.findChild<QDialog *>()) && dialog->isVisible());
        interaction.notify(QStringLiteral("Emitente nao encontrado."));
        // The notification over a dialog is another Toast, a child of that dialog, while the
        // window's own stays hidden.
        auto *over = dialog->findChild<Toast *>();
        QVERIFY(over && over->isVisible());
        QCOMPARE(over->text(), QStringLiteral("Emitente nao encontrado."));
        QVERIFY(!toast.isVisible());

        dialog->reject();
        QTRY_VERIFY(answer.has_value());
        // Waits until the dialog object is gone, not just hidden, so that the next notification
        // has only the window to show over.
        QTRY_VERIFY(!window.findChild<QDialog *>());
        interaction.notify(QStringLiteral("Lote 3 revertido."));
        QVERIFY(toast.isVisible());
    }

    // A dialog opens wide enough for its whole title and keeps a short identifier on one line.
    void dialogShowsTitleAndIdentifier() {
        QMainWindow window;
        Toast toast(&window);
        WidgetInteraction interaction(window, toast);
        window.show();
        const QString title = QStringLiteral("Importacao interrompida - Trasvik Base Zelto");
        const QString identifier = QStringLiteral("Empresa 1b9d6bcd-bbfd-4b2d-9b5d-ab8dfbbd4bed");
        std::optional<bool> answer;
        askPhrase(interaction,
                  PhraseDialog{title,
                               {identifier},
                               {},
                               {},
                               QStringLiteral("Cancelar"),
                               QStringLiteral("OK"),
                               false},
                  answer);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QDialog *>()));
        QTRY_VERIFY(dialog->isVisible());
        // The title bar is drawn by the platform, so the dialog's own font serves as the measure
        // of how wide the title is.
        const QFontMetrics metrics(dialog->font());
        QVERIFY(dialog->width() > metrics.horizontalAdvance(title));
        QLabel *line = nullptr;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text() == identifier)
                line = label;
        QVERIFY(line);
        // A label at least as wide as its text on one line has no need to wrap it.
        QVERIFY(line->width() >= metrics.horizontalAdvance(identifier));
        // Ends the coroutine while answer, which it writes to, is still in scope.
        dialog->reject();
        QTRY_VERIFY(answer.has_value());
    }

    // Open and save dialogs start in the folder asked for, and in Documents when it is missing,
    // never in the working folder (a program's install folder when started from its shortcut).
    void fileDialogsStartFolder_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("save in a folder") << true << true;
        QTest::newRow("save, folder missing") << true << false;
        QTest::newRow("open, folder missing") << false << false;
    }
    void fileDialogsStartFolder() {
        QFETCH(bool, save);
        QFETCH(bool, folderExists);
        QTemporaryDir parent;
        // The missing folder is named inside a new, empty temporary folder, so it cannot exist by
        // chance.
        const QString folder = folderExists ? parent.path() : parent.filePath("nao-existe");
        QMainWindow window;
        Toast toast(&window);
        WidgetInteraction interaction(window, toast);
        window.show();
        const FileFilter pdf{QStringLiteral("PDF"), {QStringLiteral("pdf")}};
        std::optional<QString> picked;
        // Not a conditional inside the co_await: g++ 12 destroys such temporaries twice.
        auto ask = [&]() -> QCoro::Task<> {
            // The coroutine reaches save, folder and the rest through the lambda's captures, which
            // live in ask itself. That is why ask is a named variable that outlasts the task and
            // not a lambda called on the spot.
            QCoro::Task<std::optional<QString>> dialog =
                save ? interaction.pickSaveFile(folder, QStringLiteral("r.pdf"), pdf)
                     : interaction.pickOpenFile(folder, pdf);
            picked = co_await dialog;
        };
        // The task is kept so that its end can be seen. A cancelled dialog leaves picked empty,
        // just as one still open does, so picked alone could not tell them apart.
        QCoro::Task<> asking = ask();
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QFileDialog *>()));
        const QString start = folderExists ? folder : test_support::documentsFolder();
        // Both sides go through QDir, so a difference in separators alone does not fail the
        // comparison.
        QCOMPARE(dialog->directory().absolutePath(), QDir(start).absolutePath());
        QVERIFY(dialog->directory() != QDir::current());
        dialog->reject();
        QTRY_VERIFY(asking.isReady());
        QVERIFY(!picked);
    }

    // A service message of any size shows its first lines, in a notification as in a dialog,
    // and leaves the window usable; a short one shows whole.
    void outsideTextShowsWhatAPersonReads_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "Lote <b>42</b> aberto."
                               << "Lote <b>42</b> aberto.";
        // One line without a break is cut by its length: the first 1000 characters stay and "..."
        // follows.
        QTest::newRow("a million characters")
            << QString(1'000'000, 'm') << QString(1000, 'm') + "...";
        // Here the number of lines decides: 19 whole lines and a twentieth ending in "..." remain.
        // That is 119 characters before the dots, far below the 1000 that cut the row above.
        QTest::newRow("a hundred thousand lines")
            << QString("linha\n").repeated(100'000) << QString("linha\n").repeated(19) + "linha...";
    }
    void outsideTextShowsWhatAPersonReads() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QMainWindow window;
        window.resize(900, 700);
        Toast toast(&window);
        WidgetInteraction interaction(window, toast);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        interaction.notify(text);
        QCOMPARE(toast.text(), shown);
        // Even the longest text must leave part of the window uncovered.
        QVERIFY(toast.height() < window.height());

        bool closed = false;
        showMessage(interaction, text, closed);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<QDialog *>()));
        QStringList lines;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            lines << label->text();
        // Comparing the whole list also demands that the dialog has just one label, so the text
        // cut off cannot turn up in a second one.
        QCOMPARE(lines, QStringList{shown});
        // Closing the dialog lets the coroutine set closed, which has to happen before that local
        // goes away.
        dialog->accept();
        QTRY_VERIFY(closed);
    }
};

QTEST_MAIN(WidgetInteractionTest)
#include "WidgetInteractionTest.moc"
