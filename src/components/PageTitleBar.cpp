/*
 * Builds the title bar from parentless widgets and returns the bar together with its arrow. The
 * arrow's click is not connected here, so pressing it does nothing until the caller wires it.
 */
#include "components/PageTitleBar.h"

#include "components/Colours.h"
#include "components/Icons.h"
#include "components/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QToolButton>

PageTitleBar pageTitleBar(const QString &title) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("titleBar"));
    // A plain child widget does not fill its own background by default; without this the card
    // colour set below would not show.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, colours::cardBackground);
    bar->setPalette(palette);

    auto *backArrow = new QToolButton;
    backArrow->setObjectName(QStringLiteral("titleBackButton"));
    backArrow->setIcon(icons::icon(IconKind::ArrowBack, colours::programGreen));
    backArrow->setIconSize(QSize(22, 22));
    backArrow->setAutoRaise(true);
    // A ring shows the keyboard focus; it is always there, so the arrow keeps its size.
    backArrow->setStyleSheet(
        QStringLiteral("QToolButton { border: 2px solid transparent;"
                       " border-radius: 6px; padding: 2px; }"
                       "QToolButton:hover { background: %1; }"
                       "QToolButton:focus { border-color: %2; }")
            .arg(colours::tileBackground.name(), colours::programGreen.name()));
    // The arrow shows no text, so it is named for screen readers and hover.
    backArrow->setAccessibleName(QStringLiteral("Voltar ao menu"));
    backArrow->setToolTip(QStringLiteral("Voltar ao menu"));

    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    text_style::semibold(titleLabel, 1.3);

    // Adding the arrow and the label to this layout makes them children of the bar, so deleting
    // the bar deletes both.
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 24, 10);
    row->setSpacing(10);
    row->addWidget(backArrow);
    row->addWidget(titleLabel, 1);
    // The bar still has no parent: it belongs to the caller until it is placed in a layout or
    // given one.
    return {bar, backArrow};
}
