#pragma once

#include "components/Section.h"

#include <functional>

// The card shown when a screen's main information could not be read. The text is shown
// as given; the button runs the retry action (it is disabled without one).
class ErrorPanel : public Section {
    Q_OBJECT
public:
    ErrorPanel(const QString &text, std::function<void()> retry, QWidget *parent = nullptr);
};
