#pragma once

#include "components/Card.h"

#include <functional>

class ElidedPathLabel;
class QPushButton;

// One row above the Caxtor reading: the database path (cut with an ellipsis when it does
// not fit) and the two ways to read a database, again or another one. Both buttons are
// always enabled.
class DatabasePickerBar : public Card {
    Q_OBJECT
public:
    DatabasePickerBar(std::function<void()> pick, std::function<void()> reload,
                      QWidget *parent = nullptr);

    void setPath(const QString &path);
    QString path() const;

private:
    ElidedPathLabel *m_pathLabel;
    QPushButton *m_reloadButton;
    QPushButton *m_pickButton;
};
