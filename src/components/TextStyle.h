#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The few text looks of the components. Labels show plain text only, so that data
// such as "<b>" is never read as markup.
namespace text_style {
QLabel *label(const QString &text, const QString &objectName, QWidget *parent = nullptr);
// Semibold, scaled from the widget's font.
void semibold(QLabel *label, double scale = 1.0);
// Small grey secondary text.
void secondary(QLabel *label);
void colour(QWidget *widget, const QColor &colour);

// The program's fonts. Each names its family first and then a chain of stand-ins of the same
// kind, so a machine without the first family gets a sans or a fixed-pitch font, never the
// system's default serif.
// "Tahoma" (every Windows workstation has it), 10 points: all text of the program.
QFont programFont();
// "Consolas": the process log.
QFont monospacedFont();
// "DejaVu Sans" or "DejaVu Sans Mono": the import report, drawn alike everywhere. Linux has
// them from its packages; the Windows program ships them in its folder.
QFont reportFont(bool fixedPitch);
// Makes the fonts shipped in the program's folder (fonts/*.ttf) known to the toolkit; at the
// first call only, from any thread. The font functions above call it too.
void loadShippedFonts();
} // namespace text_style
