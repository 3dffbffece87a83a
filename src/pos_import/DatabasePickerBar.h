#pragma once

#include "components/PathPickerBar.h"

#include <functional>

// One row above the Caxtor reading: the database path (cut with an ellipsis when it does not
// fit) and the two ways to read a database, again or another one. Both buttons are always
// enabled.
class DatabasePickerBar : public PathPickerBar {
    Q_OBJECT
public:
    DatabasePickerBar(std::function<void()> pick, std::function<void()> reload,
                      QWidget *parent = nullptr);

    void setPath(const QString &path);
    QString path() const;
};
