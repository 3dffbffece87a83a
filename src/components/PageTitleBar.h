#pragma once

#include <QString>

class QToolButton;
class QWidget;

// The bar over every import screen: the back arrow ("Voltar ao menu") and the screen's title.
// The screen connects the arrow to its own way of leaving.
struct PageTitleBar {
    QWidget *bar = nullptr;
    QToolButton *backArrow = nullptr;
};

PageTitleBar pageTitleBar(const QString &title);
