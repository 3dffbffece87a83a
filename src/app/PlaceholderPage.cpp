/*
 * Shows a titled notice in place of an import screen, with one button that calls the given way
 * back.
 */
#include "app/PlaceholderPage.h"

#include "components/CenteredColumn.h"
#include "components/Section.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString &title, std::function<void()> back, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("placeholderPage"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Esta importacao ainda nao esta disponivel.")));
    auto *backButton = new QPushButton(QStringLiteral("Voltar"));
    backButton->setObjectName(QStringLiteral("backButton"));
    // The callback is copied, as the parameter ends with the constructor. MainWindow passes
    // popPage(), whose deleteLater() lets this click finish before the page goes.
    connect(backButton, &QPushButton::clicked, this, [back] { back(); });
    layout->addWidget(backButton, 0, Qt::AlignLeft);
    placeInCenteredColumn(this, new Section(title, content), 520);
}
