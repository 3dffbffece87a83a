/*
 * Builds a tile of fixed width with a large count above its caption, using the card background for
 * its frame. The constructor does all the work.
 */
#include "components/CountTile.h"

#include "components/Colours.h"
#include "components/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

CountTile::CountTile(const QString &label, qint64 count, QWidget *parent)
    : Card(colours::tileBackground, colours::cardBorder, parent) {
    setObjectName(QStringLiteral("countTile"));
    setFixedWidth(150);
    // Maximum keeps the tile from being stretched taller than its content needs.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);

    // Plain digits: the locale's grouping would make 1000000 read differently per machine.
    auto *countLabel =
        text_style::label(QString::number(count), QStringLiteral("countValue"), this);
    text_style::semibold(countLabel, 1.6);
    text_style::colour(countLabel, colours::programGreen);
    auto *labelWidget = text_style::label(label, QStringLiteral("countLabel"), this);
    text_style::secondary(labelWidget);
    // The width is fixed, so a long caption has to wrap onto more lines.
    labelWidget->setWordWrap(true);
    // Joins both texts for assistive tools: "Produtos" with 1200 becomes "Produtos 1200".
    setAccessibleName(label + QLatin1Char(' ') + countLabel->text());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(2);
    layout->addWidget(countLabel);
    layout->addWidget(labelWidget);
    layout->addStretch(1);
}
