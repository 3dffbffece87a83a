/*
 * Puts a spinner and a fixed waiting text in a row and hands it to Section as content. The spinner
 * runs its own timer on show and hide, so the panel needs no start or stop call.
 */
#include "components/LoadingPanel.h"

#include "components/Colours.h"
#include "components/Spinner.h"
#include "components/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
QWidget *loadingContent() {
    auto *content = new QWidget;
    auto *spinner = new Spinner(colours::programGreen, 20, content);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    auto *text = text_style::label(QStringLiteral("Consultando informacoes principais..."),
                                   QStringLiteral("loadingText"), content);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(spinner);
    // The text takes the spare width; the spinner keeps its fixed 20 pixels.
    row->addWidget(text, 1);
    return content;
}
} // namespace

LoadingPanel::LoadingPanel(QWidget *parent)
    : Section(QStringLiteral("Carregando dados"), loadingContent(), parent) {
    setObjectName(QStringLiteral("loadingPanel"));
}
