#pragma once

#include <QString>

class QLabel;
class QWidget;

// Text from outside the program (a service message, a user or file name, a reader's error)
// is shown exactly as it is: never read as markup, entities or links.
namespace plain_text {
QLabel *label(const QString &text = {}, QWidget *parent = nullptr);
void show(QLabel *label, const QString &text);
} // namespace plain_text
