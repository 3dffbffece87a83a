/*
 * Opens dialogs and the main window on a simulated small, scaled screen and checks that they lie
 * inside it. main() describes that screen in a temporary file and names it to Qt before the
 * QApplication exists, since the platform reads it while starting. Each data row then carries a
 * function that starts one dialog through Interaction; dialogsFit() finds the dialog as a child of
 * its window and hands it to checkFits(). Geometry is compared in logical pixels, and physical
 * sizes appear only in messages.
 */
#include "app/MainWindow.h"
#include "app/Toast.h"
#include "app/TrasvikBaseApp.h"
#include "app/WidgetInteraction.h"
#include "backoffice_import/RetaguardaCompanyDialogModel.h"
#include "progress/ProgressObservable.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <functional>

// A laptop screen of 1366 x 768 pixels at 150 %: 911 x 512 logical pixels. Every window and
// dialog of the program must fit inside it with its buttons on the screen.
namespace {

// The scale is logicalDpi / logicalBaseDpi, 144 / 96 = 1.5, while dpr stays 1. Then 1366 / 1.5 =
// 910.67 gives 911 and 768 / 1.5 = 512.
QString screenConfig() {
    return QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366,
        "height": 768, "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1.0}]})");
}

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Rounding can go one pixel past the real screen: a width of 911 gives 1366.5, shown as 1367. No
// check depends on it.
QString physical(const QSize &size) {
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return QStringLiteral("%1 x %2")
        .arg(qRound(size.width() * ratio))
        .arg(qRound(size.height() * ratio));
}

// The dialog's frame and each of its buttons lie on the screen and inside the dialog.
void checkFits(QDialog *dialog) {
    // A failed check returns from this function only, so dialogsFit() still goes on to delete the
    // dialog.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::qWait(50); // the layout settles
    const QRect room = available();
    qInfo("%s: %s physical pixels", qPrintable(dialog->windowTitle()),
          qPrintable(physical(dialog->frameGeometry().size())));
    QVERIFY2(
        room.contains(dialog->frameGeometry()),
        qPrintable(QStringLiteral("%1 outside %2")
                       .arg(QDebug::toString(dialog->frameGeometry()), QDebug::toString(room))));
    QList<QAbstractButton *> buttons;
    for (QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>())
        buttons += box->buttons();
    // Without this a dialog whose buttons are not found would pass, as the loop below would have
    // nothing to check. Only the progress dialog may have none.
    QVERIFY(!buttons.isEmpty() || dialog->objectName() == QStringLiteral("importProgressDialog"));
    for (QAbstractButton *button : buttons) {
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(room.contains(onScreen), qPrintable(button->text()));
        // A button can be on the screen and still lie past the dialog's own edge, where it is cut
        // off; the check against the screen alone would miss that.
        QVERIFY2(dialog->geometry().contains(onScreen), qPrintable(button->text()));
    }
}

QStringList manyLines(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("Linha %1 de uma mensagem longa do servico que nao cabe na "
                                    "tela de um notebook com a escala de 150 %.")
                         .arg(i));
    return lines;
}

// Keep count to one digit so that four digits follow the slash: 3 gives 0003, but 10 would give
// 00010. Only the first company has its flag set.
QList<RetaguardaCompanyCandidate> companies(int count) {
    QList<RetaguardaCompanyCandidate> list;
    for (int i = 1; i <= count; ++i)
        list.append({QString::number(i), QStringLiteral("EMPRESA %1 LTDA").arg(i),
                     QStringLiteral("11.222.333/000%1-81").arg(i), i == 1, Json::object()});
    return list;
}

QCoro::Task<Json> noLookup(QString) {
    co_return Json::object();
}

} // namespace

class ScaledScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slots in the order declared, so this comes first. If the screen file were
    // not applied, the other tests might pass just because their screen is larger.
    void screenIsScaled() {
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.5);
        QCOMPARE(available().size(), QSize(911, 512));
    }

    // Each dialog the program opens, with more content than the screen holds.
    void dialogsFit_data() {
        QTest::addColumn<std::function<void(Interaction &)>>("open");
        // The lambda is wrapped by hand because a row's value must have exactly the type of its
        // column.
        QTest::newRow("confirm") << std::function<void(Interaction &)>([](Interaction &ui) {
            ui.confirm({QStringLiteral("Iniciar importacao?"), manyLines(40),
                        QStringLiteral("Cancelar"), QStringLiteral("Comecar agora"),
                        AcceptIcon::Play});
        });
        QTest::newRow("phrase") << std::function<void(Interaction &)>([](Interaction &ui) {
            ui.confirmPhrase({QStringLiteral("Finalizar implantacao"), manyLines(30),
                              QStringLiteral("Digite FINALIZAR"), QStringLiteral("FINALIZAR"),
                              QStringLiteral("Cancelar"), QStringLiteral("Finalizar")});
        });
        QTest::newRow("message") << std::function<void(Interaction &)>([](Interaction &ui) {
            ui.showMessage(QStringLiteral("Importacao interrompida"),
                           manyLines(40).join(QLatin1Char('\n')));
        });
        QTest::newRow("files") << std::function<void(Interaction &)>([](Interaction &ui) {
            RetaguardaFilesDialog files;
            for (int i = 0; i < 40; ++i)
                files.lines.append({QStringLiteral("TABELA%1").arg(i), QStringLiteral("12 KB")});
            ui.showRetaguardaFiles(files);
        });
        QTest::newRow("companies") << std::function<void(Interaction &)>([](Interaction &ui) {
            ui.resolveRetaguardaCompanies(std::make_shared<RetaguardaCompanyDialogModel>(
                companies(3), QString(), noLookup, [](const QString &) {}));
        });
        QTest::newRow("progress") << std::function<void(Interaction &)>([](Interaction &ui) {
            // The handle is static to outlive this lambda. A local one would be destroyed on
            // return, before dialogsFit() looks for the dialog.
            static std::unique_ptr<ProgressDialogHandle> handle;
            handle = ui.openProgress(
                std::make_shared<ProgressObservable>(std::make_shared<const ImportProgress>(
                    ImportProgress{3, 10, QStringLiteral("Produtos"),
                                   manyLines(6).join(QLatin1Char(' ')), 120, 4000})));
        });
    }
    void dialogsFit() {
        QFETCH(std::function<void(Interaction &)>, open);
        QMainWindow window;
        Toast toast(&window);
        WidgetInteraction interaction(window, toast);
        // On 911 x 512 this is 895 x 464 at 8,40. setGeometry() leaves out the frame, so the 40
        // pixels above are room for the title bar.
        window.setGeometry(available().adjusted(8, 40, -8, -8));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open(interaction);
        QDialog *dialog = nullptr;
        // The dialog may appear only after the event loop has run, so the search is repeated until
        // it finds one.
        QTRY_VERIFY((dialog = window.findChild<QDialog *>()));
        checkFits(dialog);
        // Nobody answers the dialog, so it is removed here while the window, toast and interaction
        // it was opened with still exist.
        delete dialog;
    }

    // The whole window, title bar and borders included, opens inside the screen's free area.
    void mainWindowFits() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
        qInfo("window: %s physical pixels", qPrintable(physical(window.frameGeometry().size())));
        QVERIFY2(available().contains(window.frameGeometry()),
                 qPrintable(physical(window.frameGeometry().size())));
    }
};

int main(int argc, char *argv[]) {
    // The offscreen platform reads its screens from a file; a relative name, since a Windows
    // path's drive colon would end the platform's option.
    QTemporaryDir folder;
    // The working folder changes only until QApplication has read the relative file name. Going
    // back afterwards keeps the tests' own relative paths valid and lets Windows delete the
    // temporary folder, which it refuses for a current folder.
    const QString working = QDir::currentPath();
    QDir::setCurrent(folder.path());
    QFile config(QStringLiteral("screen.json"));
    if (!config.open(QIODevice::WriteOnly) || config.write(screenConfig().toUtf8()) < 0)
        return 1;
    // Closing writes out the buffered text, which has to be on disk before QApplication reads it.
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
    QApplication application(argc, argv);
    QDir::setCurrent(working);
    TrasvikBaseApp::apply(application);
    ScaledScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScaledScreenTest.moc"
