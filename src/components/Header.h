#pragma once

#include "components/Card.h"

// The program banner: a green icon box beside the program's name and version.
class Header : public Card {
    Q_OBJECT
public:
    explicit Header(QWidget *parent = nullptr);
};
