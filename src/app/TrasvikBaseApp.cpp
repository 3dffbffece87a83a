#include "app/TrasvikBaseApp.h"

#include "app/ProgramIcon.h"
#include "components/Colours.h"
#include "components/DoublePressFilter.h"
#include "components/EnterKeys.h"
#include "components/TextStyle.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>

namespace TrasvikBaseApp {

namespace {

// A light scheme derived from the seed colour: tinted neutral surfaces, the green as accent.
QPalette lightPaletteFromSeed(const QColor &seed) {
    // fromHsl() takes saturation and lightness from 0 to 255, so 246 is almost white and 28 almost
    // black, which keeps text readable on the surface.
    const QColor surface = QColor::fromHsl(seed.hslHue(), 24, 246);
    const QColor onSurface = QColor::fromHsl(seed.hslHue(), 12, 28);
    const QColor outline = QColor::fromHsl(seed.hslHue(), 10, 200);

    QPalette palette;
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::WindowText, onSurface);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, surface);
    palette.setColor(QPalette::Text, onSurface);
    palette.setColor(QPalette::Button, QColor::fromHsl(seed.hslHue(), 30, 232));
    // darker(130) divides the brightness by 1.3, so button text stays in the seed's hue but stands
    // out more from the pale button.
    palette.setColor(QPalette::ButtonText, seed.darker(130));
    palette.setColor(QPalette::Highlight, seed);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, seed);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, onSurface);
    palette.setColor(QPalette::PlaceholderText, outline.darker(140));
    palette.setColor(QPalette::Mid, outline);
    // The calls above name no colour group and so set every group, Disabled included. These three
    // must come after them, or disabled controls would look enabled.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, outline.darker(110));
    palette.setColor(QPalette::Disabled, QPalette::Text, outline.darker(110));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, outline.darker(110));
    return palette;
}

// Fusion draws scroll bar handles in the light button colour, near-white on the white cards:
// a grey handle on a clear track shows where a page can scroll.
QString scrollBarStyle() {
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 12px; margin: 0; }"
        "QScrollBar:horizontal { background: transparent; height: 12px; margin: 0; }"
        "QScrollBar::handle { background: #AEB8B4; border-radius: 4px; margin: 2px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: #7F8B86; }"
        "QScrollBar::handle:vertical { min-height: 32px; }"
        "QScrollBar::handle:horizontal { min-width: 32px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

} // namespace

void apply(QApplication &application) {
    QApplication::setApplicationName(QStringLiteral("Trasvik Base Zelto"));
    QApplication::setApplicationDisplayName(QStringLiteral("Trasvik Base Zelto"));
    QApplication::setWindowIcon(programIcon());
    // One locale, US English, whatever the system's: numbers and dates the toolkit formats keep
    // the form the texts are written for, and the toolkit's own words (standard buttons, socket
    // errors inside our failure texts) stay in English, without accents. No Qt translation is
    // loaded.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DoublePressFilter::install(application);
    enter_keys::installButtonPress(application);

    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(lightPaletteFromSeed(colours::programGreen));
    application.setStyleSheet(scrollBarStyle());

    application.setFont(text_style::programFont());
}

} // namespace TrasvikBaseApp
