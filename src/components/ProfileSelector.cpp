/*
 * Links two buttons into an exclusive pair for the import profile, and pairs a check box with an
 * indented hint for the stock option. User clicks go out through the functions given at
 * construction, while the profile comes back in through setProfile(), which reports nothing.
 */
#include "components/ProfileSelector.h"

#include "components/Colours.h"
#include "components/FormPieces.h"
#include "components/Icons.h"
#include "components/TextStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

ProfileSelector::ProfileSelector(std::function<void(ImportProfile)> choose, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("importProfileSelector"));
    const QColor green = colours::programGreen;
    m_withMovements =
        form::segment(icons::icon(IconKind::Exchange, green), QStringLiteral("Com movimento"),
                      QStringLiteral("withMovementsButton"), form::SegmentSide::First);
    m_withoutMovements =
        form::segment(icons::icon(IconKind::Inventory, green), QStringLiteral("Sem movimento"),
                      QStringLiteral("withoutMovementsButton"), form::SegmentSide::Second);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_withMovements);
    group->addButton(m_withoutMovements);
    // clicked is not emitted by setChecked(), so setProfile() cannot loop back into choose. Both
    // handlers keep their own copy of choose, which must not be empty.
    connect(m_withMovements, &QPushButton::clicked, this,
            [choose] { choose(ImportProfile::withMovements); });
    connect(m_withoutMovements, &QPushButton::clicked, this,
            [choose] { choose(ImportProfile::withoutMovements); });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_withMovements);
    row->addWidget(m_withoutMovements);
    row->addStretch(1);
}

void ProfileSelector::setProfile(ImportProfile profile) {
    const bool withMovements = profile == ImportProfile::withMovements;
    // An exclusive group refuses to uncheck its checked button. Going from with to without
    // movements, this call changes nothing, and the next one checks the second half, which
    // releases the first.
    m_withMovements->setChecked(withMovements);
    m_withoutMovements->setChecked(!withMovements);
    // Tab lands on the chosen half, as on a group of radio buttons (the arrows choose the
    // other). The toolkit moves that stop only when a half takes the focus.
    if (!m_withMovements->hasFocus() && !m_withoutMovements->hasFocus()) {
        QPushButton *chosen = withMovements ? m_withMovements : m_withoutMovements;
        QPushButton *other = withMovements ? m_withoutMovements : m_withMovements;
        chosen->setFocusPolicy(Qt::StrongFocus);
        // ClickFocus takes this half out of the Tab order but still lets the mouse focus it.
        other->setFocusPolicy(Qt::ClickFocus);
    }
}

// The hint must not be null; the layout below makes it a child of this widget, which then deletes
// it.
StockOption::StockOption(const QString &text, const QString &checkBoxName, QLabel *hint,
                         std::function<void(bool)> toggle, int spacing, QWidget *parent)
    : QWidget(parent) {
    m_checkBox = new QCheckBox(text);
    m_checkBox->setObjectName(checkBoxName);
    connect(m_checkBox, &QCheckBox::clicked, this,
            [toggle = std::move(toggle)](bool checked) { toggle(checked); });
    text_style::secondary(hint);
    // The hint starts where the option's text does: a style with a 16-pixel box and 6 pixels of
    // spacing gives an indent of 22.
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                       style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    hint->setContentsMargins(indent, 0, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(m_checkBox);
    layout->addWidget(hint);
}
