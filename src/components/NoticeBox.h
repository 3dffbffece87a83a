#pragma once

#include "components/Card.h"

#include <QStringList>

// A coloured box with one text line per entry, in order. An empty list draws an empty box.
// (Not called MessageBox: windows.h defines that name as a macro.)
class NoticeBox : public Card {
    Q_OBJECT
public:
    NoticeBox(const QColor &background, const QColor &border, const QColor &text,
              const QStringList &lines, QWidget *parent = nullptr);
};
