#pragma once

#include "components/Icons.h"

#include <QString>

class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Small pieces the import screens build their forms from.
namespace form {

// A text field under its visible label; the label is the field's buddy, so the field is
// announced and reached (Alt+letter) by it.
QWidget *labelledField(QLabel *label, QLineEdit *field);
QWidget *labelledField(const QString &labelText, QLineEdit *field);

// The service's address under "URL" with the "Conectado: <user>" line below it; that line holds
// the user's name as the service gave it, so it is plain text.
QWidget *serviceAddress(QLineEdit *urlEdit, const QString &connectedText,
                        const QString &connectedName);

// A button in one of the two looks: filled for the action that moves the work forward,
// outlined for the others. With an IconKind the icon is white on the filled look and green
// on the outlined one.
QPushButton *actionButton(const QIcon &icon, const QString &text, const QString &objectName,
                          bool filled = false);
QPushButton *actionButton(IconKind icon, const QString &text, const QString &objectName,
                          bool filled = false);

// One half of the two-choice selector; the pair reads as one control with a shared border.
// greyWhenDisabled: the text turns grey while the pair is disabled.
enum class SegmentSide { First, Second };
QPushButton *segment(const QIcon &icon, const QString &text, const QString &objectName,
                     SegmentSide side, bool greyWhenDisabled = false);

} // namespace form
