#pragma once

#include "components/Section.h"

#include <QStringList>

// The card with a process log: one monospaced line per entry, in order, inside a
// 190-pixel area that scrolls instead of growing.
class ProcessLogPanel : public Section {
    Q_OBJECT
public:
    explicit ProcessLogPanel(const QStringList &lines, QWidget *parent = nullptr);
};
