/*
 * Changes the font and colour of widgets and builds the program's font chains. The widget helpers
 * read the present font or palette, alter it and set it back, so other attributes survive. The
 * font functions all go through chain, which has the shipped fonts loaded before it names any
 * family.
 */
#include "components/TextStyle.h"

#include "components/Colours.h"
#include "components/PlainText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <mutex>

namespace text_style {

QLabel *label(const QString &text, const QString &objectName, QWidget *parent) {
    auto *result = plain_text::label(text, parent);
    result->setObjectName(objectName);
    return result;
}

void semibold(QLabel *label, double scale) {
    QFont font = label->font();
    // Scales the present size, so repeated calls add up: 10 points at 1.2 give 12, then 14.4. The
    // font must be sized in points, as pointSizeF is -1 for one sized in pixels.
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
}

void secondary(QLabel *label) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    colour(label, colours::secondaryText);
}

void colour(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    // No colour group is named, so the colour also holds while the widget is disabled.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

namespace {
QFont chain(const QStringList &families, QFont::StyleHint hint) {
    loadShippedFonts();
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    return font;
}
} // namespace

QFont programFont() {
    QFont font = chain({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                        QStringLiteral("Verdana"), QStringLiteral("Segoe UI"),
                        QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
                       QFont::SansSerif);
    // The other fonts set no size and keep that of the application's default font.
    font.setPointSizeF(10);
    return font;
}

QFont monospacedFont() {
    QFont font = chain({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                        QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
                       QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QFont reportFont(bool fixedPitch) {
    if (!fixedPitch)
        return chain({QStringLiteral("DejaVu Sans"), QStringLiteral("Verdana"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
                     QFont::SansSerif);
    QFont font = chain({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Consolas"),
                        QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
                       QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

void loadShippedFonts() {
    static std::once_flag once;
    // Threads that arrive during the first run wait for it to end. The application object must
    // exist by then, because the folder comes from it and the search is not repeated.
    std::call_once(once, [] {
        const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
        for (const QString &name :
             folder.entryList({QStringLiteral("*.ttf")}, QDir::Files | QDir::NoSymLinks))
            QFontDatabase::addApplicationFont(folder.filePath(name));
    });
}

} // namespace text_style
