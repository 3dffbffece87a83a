/*
 * Lays out the icon, the path and the two buttons in one row, and forwards the clicks to the
 * functions given at construction. Names and the pick text come from the look; the path itself is
 * not set here, and subclasses reach its label through pathLabel().
 */
#include "components/PathPickerBar.h"

#include "components/ButtonLook.h"
#include "components/Colours.h"
#include "components/ElidedPathLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

PathPickerBar::PathPickerBar(const Look &look, std::function<void()> pick,
                             std::function<void()> reload, QWidget *parent)
    : Card(parent) {
    setObjectName(look.barName);
    // The hinted height is also the upper limit, so spare height on the page does not stretch the
    // bar.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    m_icon = new QLabel(this);
    m_icon->setObjectName(look.iconName);
    m_icon->setPixmap(icons::pixmap(look.icon, colours::programGreen, 22));

    m_pathLabel = new ElidedPathLabel(look.pathName, this);

    auto *reloadButton = new QPushButton(icons::icon(IconKind::Refresh, colours::programGreen),
                                         QStringLiteral("Atualizar"), this);
    reloadButton->setObjectName(look.reloadName);
    button_look::outlined(reloadButton);
    // An empty function is accepted: the click then does nothing.
    connect(reloadButton, &QPushButton::clicked, this, [reload = std::move(reload)] {
        if (reload)
            reload();
    });

    auto *pickButton =
        new QPushButton(icons::icon(IconKind::FolderOpen, Qt::white), look.pickText, this);
    pickButton->setObjectName(look.pickName);
    button_look::filled(pickButton);
    connect(pickButton, &QPushButton::clicked, this, [pick = std::move(pick)] {
        if (pick)
            pick();
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(m_icon);
    // Only the path stretches, so the buttons stay at the right edge whatever its length.
    row->addWidget(m_pathLabel, 1);
    row->addWidget(reloadButton);
    row->addWidget(pickButton);
}
