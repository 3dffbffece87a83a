/*
 * Nests a row with a stretch on both sides in a column, so that the width beyond the content's
 * maximum is shared by the two sides.
 */
#include "components/CenteredColumn.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

void placeInCenteredColumn(QWidget *host, QWidget *content, int maxWidth,
                           VerticalPlacement vertical) {
    content->setMaximumWidth(maxWidth);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(content, 1000); // takes the width first, up to maxWidth
    row->addStretch(1);

    // host must not have a layout yet, as Qt does not replace an existing one.
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(24, 24, 24, 24);
    if (vertical == VerticalPlacement::Centred) {
        column->addStretch(1);
        column->addLayout(row);
        column->addStretch(1);
    } else {
        column->addLayout(row, 1);
    }
}
