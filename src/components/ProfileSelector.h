#pragma once

#include "service/ImportProfile.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

// The two-choice import type selector ("Com movimento" / "Sem movimento") of the point-of-sale
// and back-office screens. A click reports the chosen profile; setProfile() sets the checked half.
class ProfileSelector : public QWidget {
    Q_OBJECT
public:
    explicit ProfileSelector(std::function<void(ImportProfile)> choose, QWidget *parent = nullptr);

    void setProfile(ImportProfile profile);

private:
    QPushButton *m_withMovements;
    QPushButton *m_withoutMovements;
};

// The stock option under the selector: a check box with a hint whose lines start under the
// option's text, not under its box. A click reports the new value.
class StockOption : public QWidget {
    Q_OBJECT
public:
    StockOption(const QString &text, const QString &checkBoxName, QLabel *hint,
                std::function<void(bool)> toggle, int spacing, QWidget *parent = nullptr);

    QCheckBox *checkBox() const { return m_checkBox; }

private:
    QCheckBox *m_checkBox;
};
