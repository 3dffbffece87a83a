#include "components/ScrollStop.h"

#include "components/Colours.h"

#include <QScrollArea>

namespace scroll_stop {

void make(QScrollArea *area, const QString &spokenName) {
    area->setFocusPolicy(Qt::StrongFocus);
    area->setAccessibleName(spokenName);
    // Matched by the property, so scroll areas inside this one keep their own look.
    area->setProperty("scrollStop", true);
    area->setStyleSheet(
        area->styleSheet() +
        QStringLiteral("QScrollArea[scrollStop=\"true\"] { border: 2px solid "
                       "transparent; border-radius: 6px; }"
                       "QScrollArea[scrollStop=\"true\"]:focus { border-color: %1; }")
            .arg(colours::programGreen.name()));
}

} // namespace scroll_stop
