#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// Text from outside the program (a service message, a user or file name, a reader's error)
// is shown exactly as it is: never read as markup, entities or links; and only as much of it
// as a person reads (readableText), so a huge text costs neither repaints nor memory.
namespace plain_text {
QLabel *label(const QString &text = {}, QWidget *parent = nullptr);
void show(QLabel *label, const QString &text);
void toolTip(QWidget *widget, const QString &text);
// For widgets that show text without a label: list entries, log lines, accessible names.
QString readable(const QString &text);
// Log lines as one text of readable lines.
QString lines(const QStringList &lines);
} // namespace plain_text
