#pragma once

#include "components/Section.h"

// The card shown while a screen's main information loads.
class LoadingPanel : public Section {
    Q_OBJECT
public:
    explicit LoadingPanel(QWidget *parent = nullptr);
};
