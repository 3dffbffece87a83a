#include "components/InfoLine.h"

#include "components/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

InfoLine::InfoLine(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("infoLine"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *labelWidget = text_style::label(label, QStringLiteral("infoLabel"), this);
    text_style::secondary(labelWidget);
    labelWidget->setFixedWidth(150);
    labelWidget->setWordWrap(true);
    labelWidget->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Only the empty text is missing; a blank is a value the source really holds.
    auto *valueWidget = text_style::label(value.isEmpty() ? QStringLiteral("-") : value,
                                          QStringLiteral("infoValue"), this);
    // Before setWordWrap, which adds height-for-width to the policy: without it the line
    // takes the height of its value wrapped at a guessed narrow width.
    valueWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    valueWidget->setWordWrap(true);
    valueWidget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    valueWidget->setTextInteractionFlags(Qt::TextSelectableByMouse);
    labelWidget->setBuddy(valueWidget);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    row->addWidget(labelWidget);
    row->addWidget(valueWidget, 1);
}
