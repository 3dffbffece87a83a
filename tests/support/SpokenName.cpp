/*
 * Reads a widget's name through Qt's accessibility interface, giving an empty string without one.
 */
#include "support/SpokenName.h"

#include <QAccessible>
#include <QWidget>

namespace test_support {

QString spokenName(QWidget *widget) {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

} // namespace test_support
