#pragma once

#include "components/Card.h"
#include "components/Icons.h"

#include <QString>
#include <functional>

class ElidedPathLabel;
class QLabel;
class QPushButton;

// One row above a reading: an icon, the path being read (cut in the middle when it does not
// fit) and the two ways to read, again ("Atualizar") or another path. Both buttons are always
// enabled.
class PathPickerBar : public Card {
    Q_OBJECT
public:
    struct Look {
        QString barName;
        IconKind icon;
        QString iconName;
        QString pathName;
        QString reloadName;
        QString pickText;
        QString pickName;
    };

    PathPickerBar(const Look &look, std::function<void()> pick, std::function<void()> reload,
                  QWidget *parent = nullptr);

protected:
    QLabel *icon() const { return m_icon; }
    ElidedPathLabel *pathLabel() const { return m_pathLabel; }

private:
    QLabel *m_icon;
    ElidedPathLabel *m_pathLabel;
};
