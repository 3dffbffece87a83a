/*
 * Builds an error card from selectable text and a retry button. The content is assembled without a
 * parent before the base constructor runs, and Section then places it under a fixed title.
 */
#include "components/ErrorPanel.h"

#include "components/Colours.h"
#include "components/Icons.h"
#include "components/TextStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QWidget *errorContent(const QString &text, std::function<void()> retry) {
    auto *content = new QWidget;
    auto *textLabel = text_style::label(text, QStringLiteral("errorText"), content);
    textLabel->setWordWrap(true);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_style::colour(textLabel, colours::errorText);

    const QString buttonText = QStringLiteral("Tentar novamente");
    auto *button =
        new QPushButton(icons::icon(IconKind::Refresh, colours::programGreen), buttonText, content);
    button->setObjectName(QStringLiteral("retryButton"));
    // An empty function converts to false, which greys the button out. This test has to come
    // before the connect below, whose capture moves retry away.
    button->setEnabled(bool(retry));
    // The lambda owns the callable and the button is the connection's context, so both last as
    // long as the button.
    QObject::connect(button, &QPushButton::clicked, button, [retry = std::move(retry)] {
        if (retry)
            retry();
    });

    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(textLabel);
    layout->addWidget(button, 0, Qt::AlignLeft);
    return content;
}
} // namespace

ErrorPanel::ErrorPanel(const QString &text, std::function<void()> retry, QWidget *parent)
    : Section(QStringLiteral("Nao foi possivel ler a base"), errorContent(text, std::move(retry)),
              parent) {
    setObjectName(QStringLiteral("errorPanel"));
}
