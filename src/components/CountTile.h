#pragma once

#include "components/Card.h"

// A 150-pixel tile with a large green count above its label.
class CountTile : public Card {
    Q_OBJECT
public:
    CountTile(const QString &label, qint64 count, QWidget *parent = nullptr);
};
