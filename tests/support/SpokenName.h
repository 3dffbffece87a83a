#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

namespace test_support {

// The name a screen reader announces: what the widget's accessibility interface reports,
// not the accessibleName property (which is empty when Qt names a widget by its text).
inline QString spokenName(QWidget *widget) {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

} // namespace test_support
