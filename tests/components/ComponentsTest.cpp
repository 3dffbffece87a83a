/*
 * Builds the program's shared widgets one at a time and checks what they show and how they answer
 * to mouse, keys and focus, along with the fonts, icons and event helpers they use. Child labels,
 * buttons and the log are found by object name, so renaming one in a component breaks its lookup
 * here. A function ending in _data fills a table, and the function of the same name runs once for
 * each row, fetching columns by name. Tests that depend on layout, exposure or focus show their
 * window first.
 */
#include "components/Colours.h"
#include "components/CountTile.h"
#include "components/DoublePressFilter.h"
#include "components/ErrorPanel.h"
#include "components/FocusKeeper.h"
#include "components/Header.h"
#include "components/Icons.h"
#include "components/ImportOption.h"
#include "components/InfoLine.h"
#include "components/LoadingPanel.h"
#include "components/NoticeBox.h"
#include "components/ProcessLogPanel.h"
#include "components/Section.h"
#include "components/TextStyle.h"
#include "support/SpokenName.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using test_support::spokenName;

namespace {
// A missing label gives a marker naming it instead of a null dereference, so the comparison fails
// with the name that was not found.
QString childText(const QWidget &widget, const char *name) {
    auto *label = widget.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// Fixed pitch as the glyphs show it: under Wine, QFontInfo::fixedPitch() can be false for a
// monospaced font.
bool fixedPitch(const QFont &font) {
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(u'i');
    // A narrow letter, a wide one and a full stop must advance by exactly the same amount. The
    // check against zero keeps a font with no measurable glyphs from passing as fixed pitch.
    return width > 0 && metrics.horizontalAdvance(u'W') == width &&
           metrics.horizontalAdvance(u'.') == width;
}

// Collects the texts in the order findChildren reports the labels, which the line order test
// depends on. No match gives an empty list.
QStringList texts(const QWidget &widget, const char *name) {
    QStringList result;
    for (auto *label : widget.findChildren<QLabel *>(QString::fromLatin1(name)))
        result << label->text();
    return result;
}
} // namespace

class ComponentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void infoLineShowsDashOnlyForEmpty_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << ""
                               << "-";
        // A blank is not empty: it must appear as it is, and only a text of length zero turns into
        // the dash.
        QTest::newRow("one blank") << " "
                                   << " ";
        QTest::newRow("markup stays text") << "<b>x</b>"
                                           << "<b>x</b>";
    }

    void infoLineShowsDashOnlyForEmpty() {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        InfoLine line("CNPJ", value);
        QCOMPARE(childText(line, "infoLabel"), QString("CNPJ"));
        QCOMPARE(childText(line, "infoValue"), shown);
        // QLabel guesses the format by default and would render the tags as bold text; plain text
        // has to be set explicitly.
        QCOMPARE(line.findChild<QLabel *>("infoValue")->textFormat(), Qt::PlainText);
        QCOMPARE(line.findChild<QLabel *>("infoLabel")->width(), 150);
    }

    void countTileWritesPlainDigits() {
        // With this default locale a number formatted for the reader would come out as 1.000.000,
        // so a tile that used the locale would fail the check for 1000000.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        CountTile tile("Produtos", 1000000);
        // Reset before the comparisons: a failing QCOMPARE leaves the function at once, and the
        // Brazilian locale would then stay on for the tests that follow.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(childText(tile, "countValue"), QString("1000000"));
        QCOMPARE(childText(tile, "countLabel"), QString("Produtos"));
        QCOMPARE(tile.width(), 150);
    }

    void errorPanelShowsTextAsGivenAndRetries() {
        int retries = 0;
        // Outside text: a tag and an entity stay as they are.
        const QString text = "Exception: <b>Falha</b> &amp; base";
        ErrorPanel panel(text, [&] { ++retries; });
        QCOMPARE(childText(panel, "sectionTitle"), QString("Nao foi possivel ler a base"));
        QCOMPARE(childText(panel, "errorText"), text);
        QCOMPARE(panel.findChild<QLabel *>("errorText")->textFormat(), Qt::PlainText);
        auto *button = panel.findChild<QPushButton *>("retryButton");
        QCOMPARE(button->text(), QString("Tentar novamente"));
        QCOMPARE(spokenName(button), QString("Tentar novamente"));
        QVERIFY(!button->icon().isNull());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(retries, 1);

        // With no action to run, the button still exists but is disabled.
        ErrorPanel withoutAction("x", {});
        QVERIFY(!withoutAction.findChild<QPushButton *>("retryButton")->isEnabled());
    }

    void importOptionRunsItsAction() {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        int runs = 0;
        auto *option =
            new ImportOption(icons::icon(IconKind::Storefront, colours::programGreen),
                             "IMPORTAR CAXTOR", "Base SQLite do CAXTOR", [&] { ++runs; });
        // The option is created without a parent. Adding it to the window's layout makes it the
        // window's child, so it is deleted with the window.
        layout->addWidget(option);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(spokenName(option), QString("IMPORTAR CAXTOR"));
        QCOMPARE(childText(*option, "optionTitle"), QString("IMPORTAR CAXTOR"));
        QCOMPARE(childText(*option, "optionSubtitle"), QString("Base SQLite do CAXTOR"));

        // A click on the title label still reaches the card.
        auto *title = option->findChild<QLabel *>("optionTitle");
        QTest::mouseClick(option, Qt::LeftButton, {}, title->geometry().center());
        QCOMPARE(runs, 1);

        // Keys reach the card only as a focusable widget. Each key must run the action exactly
        // once, so the count goes 2, 3, 4; Key_Return is the main key and Key_Enter the one on the
        // keypad.
        option->setFocus();
        QTest::keyClick(option, Qt::Key_Space);
        QCOMPARE(runs, 2);
        QTest::keyClick(option, Qt::Key_Return);
        QCOMPARE(runs, 3);
        QTest::keyClick(option, Qt::Key_Enter);
        QCOMPARE(runs, 4);
    }

    void fixedTexts() {
        Header header;
        QCOMPARE(childText(header, "headerTitle"), QString("Trasvik Base Zelto"));
        // The version is spelled out here, so this line has to follow whenever the header's
        // version text changes.
        QCOMPARE(childText(header, "headerVersion"), QString("Versao 0.2.0+10"));

        LoadingPanel loading;
        QCOMPARE(childText(loading, "sectionTitle"), QString("Carregando dados"));
        QCOMPARE(childText(loading, "loadingText"),
                 QString("Consultando informacoes principais..."));

        auto *content = new QLabel("conteudo");
        Section section("Login", content);
        QCOMPARE(childText(section, "sectionTitle"), QString("Login"));
        QCOMPARE(section.content(), content);
        // The section becomes the parent of the widget it is given, and so deletes it; the label
        // needs no delete here.
        QCOMPARE(content->parentWidget(), &section);
    }

    void messageBoxKeepsLineOrder() {
        NoticeBox box(colours::warningBackground, colours::warningBorder, colours::warningText,
                      {"primeiro", "segundo", "terceiro"});
        QCOMPARE(texts(box, "messageLine"), QStringList({"primeiro", "segundo", "terceiro"}));

        // No lines must mean no message labels at all, not a single blank one.
        NoticeBox empty(colours::blockingBackground, colours::blockingBorder, colours::blockingText,
                        {});
        QVERIFY(texts(empty, "messageLine").isEmpty());
    }

    void processLogScrollsInsideFixedHeight() {
        QStringList lines;
        // 200 lines are far more than the log's 190 pixels can hold, so the text has to scroll.
        for (int i = 1; i <= 200; ++i)
            lines << QStringLiteral("linha %1").arg(i);
        ProcessLogPanel panel(lines);
        panel.resize(600, panel.sizeHint().height());
        // The scroll bar gets its real range only once the widget is laid out, so the panel is
        // shown before maximum() is read.
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        QCOMPARE(childText(panel, "sectionTitle"), QString("Log do processamento"));
        auto *log = panel.findChild<QPlainTextEdit *>("processLog");
        QCOMPARE(log->toPlainText(), lines.join('\n'));
        QCOMPARE(log->height(), 190);
        QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(log->verticalScrollBar()->maximum() > 0);
        // The size hint must not grow with the number of lines, or a long log would push the rest
        // of the page away.
        QVERIFY(panel.sizeHint().height() < 400);
        QVERIFY(fixedPitch(log->font()));
    }

    // Every font names its family first and resolves to it or to a stand-in of its own chain,
    // of the same kind, never to the system's default (a serif where a family is missing; on
    // Windows' headless platform, any font at all that the program does not ship). The
    // report's fonts are the same family everywhere: shipped with the Windows program.
    void fontsFallBackToTheirKind_data() {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("resolved"); // empty: any family of the chain
        QTest::newRow("program") << text_style::programFont() << "Tahoma" << false << "";
        QTest::newRow("process log") << text_style::monospacedFont() << "Consolas" << true << "";
        QTest::newRow("report") << text_style::reportFont(false) << "DejaVu Sans" << false
                                << "DejaVu Sans";
        QTest::newRow("report, fixed pitch")
            << text_style::reportFont(true) << "DejaVu Sans Mono" << true << "DejaVu Sans Mono";
    }

    void fontsFallBackToTheirKind() {
        QFETCH(QFont, font);
        QFETCH(QString, first);
        QFETCH(bool, fixed);
        QFETCH(QString, resolved);
        // value(0) yields an empty string for an empty family list, so the comparison fails
        // instead of reading out of range.
        QCOMPARE(font.families().value(0), first);
        // QFontInfo reports the family really in use after matching, while font.families() holds
        // only the ones asked for.
        const QString family = QFontInfo(font).family();
        QVERIFY2(font.families().contains(family),
                 qPrintable(family + QStringLiteral(" is not in ") + font.families().join(u", ")));
        if (!resolved.isEmpty())
            QCOMPARE(family, resolved);
        QCOMPARE(fixedPitch(font), fixed);
    }

    void everyIconDrawsSomething_data() {
        QTest::addColumn<int>("kind");
        // Walks the numbers from CloudUpload to Download. A kind placed outside these two in the
        // enum would not be tested.
        for (int kind = int(IconKind::CloudUpload); kind <= int(IconKind::Download); ++kind)
            QTest::newRow(qPrintable(QString::number(kind))) << kind;
    }

    void everyIconDrawsSomething() {
        QFETCH(int, kind);
        const QImage image = icons::pixmap(IconKind(kind), colours::programGreen, 24).toImage();
        // A size of 24 comes back as 48 by 48 pixels, two for each unit in both directions.
        QCOMPARE(image.size(), QSize(48, 48));
        int painted = 0;
        // Counts pixels that are more than half opaque, so faint smoothed edges do not add up. Of
        // the 2304 pixels, between 61 and 1151 must be painted.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 128;
        // Line art: some ink, but far from a filled square.
        QVERIFY2(painted > 60 && painted < 48 * 48 / 2, qPrintable(QString::number(painted)));
        // The corner stays fully transparent: the icon brings no background of its own.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    // A button disabled while its action runs must not hand the focus to the next text field.
    void focusStaysOffTextFieldsWhileButtonIsDisabled() {
        QWidget page;
        auto *button = new QPushButton(QStringLiteral("Validar"), &page);
        auto *field = new QLineEdit(QStringLiteral("12"), &page);
        auto *layout = new QVBoxLayout(&page);
        // The button goes in before the field, which makes the field the next stop when Qt moves
        // the focus off a disabled button.
        layout->addWidget(button);
        layout->addWidget(field);
        page.show();
        // Qt reports a focus widget only for the active window, so the page has to be active
        // before the focus can be checked.
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));
        button->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), button);

        // One keeper serves both renders, since the second must give back the focus that the
        // button lost in the first.
        FocusKeeper keeper(page);
        keeper.render([&] { button->setEnabled(false); });
        QVERIFY(QApplication::focusWidget() != field);
        // Focus arriving as if by Tab would select the whole "12", and the next key typed would
        // replace it.
        QVERIFY(!field->hasSelectedText());
        keeper.render([&] { button->setEnabled(true); });
        QCOMPARE(QApplication::focusWidget(), button);
    }

    // A second press of the same push button within the window is part of the first.
    void doublePressIsOnePress_data() {
        // The clicks column is the number of clicked signals expected from two presses of the
        // first button. The filter's window is 100 ms, so a wait of 150 makes the second press
        // count. A press on another button in between also ends the window, and a checkable button
        // is exempt, because each press there changes its state.
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("otherButtonBetween");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<int>("clicks");
        QTest::newRow("two quick clicks") << false << false << 0 << 1;
        QTest::newRow("after the window") << false << false << 150 << 2;
        QTest::newRow("another button between") << false << true << 0 << 2;
        QTest::newRow("a checkable choice") << true << false << 0 << 2;
    }
    void doublePressIsOnePress() {
        QFETCH(bool, checkable);
        QFETCH(bool, otherButtonBetween);
        QFETCH(int, waitMs);
        QFETCH(int, clicks);
        DoublePressFilter filter(std::chrono::milliseconds(100));
        // Installed on the application, the filter sees the events of both buttons. It is declared
        // before the page and so outlives it; when it is destroyed, Qt drops it from the
        // application, and later tests run without it.
        qApp->installEventFilter(&filter);
        QWidget page;
        auto *button = new QPushButton(QStringLiteral("Importar"), &page);
        button->setCheckable(checkable);
        auto *other = new QPushButton(QStringLiteral("Validar"), &page);
        auto *layout = new QVBoxLayout(&page);
        layout->addWidget(button);
        layout->addWidget(other);
        page.show();
        int count = 0;
        connect(button, &QPushButton::clicked, &page, [&count] { ++count; });
        QTest::mouseClick(button, Qt::LeftButton);
        if (otherButtonBetween)
            QTest::mouseClick(other, Qt::LeftButton);
        if (waitMs > 0)
            QTest::qWait(waitMs);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(count, clicks);
    }

    // Names and messages from outside show only what a person reads, in every component that
    // shows them; a readable one shows whole.
    void outsideTextIsCut_data() {
        // The long row keeps its first 1000 characters and gains three dots, 1003 in all. The
        // short row also shows that tags are neither stripped nor interpreted.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("company name") << "Mercado <b>Sul</b> Ltda"
                                      << "Mercado <b>Sul</b> Ltda";
        QTest::newRow("a million characters")
            << QString(1'000'000, 'n') << QString(1000, 'n') + "...";
    }
    void outsideTextIsCut() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        InfoLine line("Empresa", text);
        QCOMPARE(childText(line, "infoValue"), shown);
        NoticeBox box(colours::warningBackground, colours::warningBorder, colours::warningText,
                      {text});
        QCOMPARE(texts(box, "messageLine"), QStringList{shown});
        // The cut applies to each line by itself: "inicio" stays whole and does not use up any of
        // the long line's 1000 characters.
        ProcessLogPanel log({"inicio", text});
        QCOMPARE(log.findChild<QPlainTextEdit *>("processLog")->toPlainText(), "inicio\n" + shown);
    }
};

// Widgets need a full QApplication, which this macro creates before running the tests.
QTEST_MAIN(ComponentsTest)
#include "ComponentsTest.moc"
