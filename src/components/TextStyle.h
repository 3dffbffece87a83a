#pragma once

#include <QColor>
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
} // namespace text_style
