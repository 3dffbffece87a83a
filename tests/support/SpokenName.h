#pragma once

#include <QString>

class QWidget;

namespace test_support {

// The name a screen reader announces: what the widget's accessibility interface reports,
// not the accessibleName property (which is empty when Qt names a widget by its text).
QString spokenName(QWidget *widget);

} // namespace test_support
