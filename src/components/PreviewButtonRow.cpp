/*
 * Creates and connects the three buttons once, then updates them in place from the flags passed to
 * render(). The start button is created without text or icon, so render() has to run before the
 * row is ready to show.
 */
#include "components/PreviewButtonRow.h"

#include "components/ButtonLook.h"
#include "components/Colours.h"
#include "components/Icons.h"

#include <QHBoxLayout>
#include <QPushButton>

// Needs a struct filled by previewButtonRow(), since the pointers are used unchecked. The flags
// are independent: running changes only the icon, so a caller that wants the start button off
// during a run must also pass canStart as false.
void PreviewButtonRow::render(const QString &startText, bool running, bool canGoBack, bool canStart,
                              bool showsSaveReport, bool canSaveReport) const {
    back->setEnabled(canGoBack);
    start->setText(startText);
    start->setIcon(icons::icon(running ? IconKind::Hourglass : IconKind::Play, Qt::white));
    start->setEnabled(canStart);
    // Hiding leaves no gap: the layout skips a hidden button, and the leading stretch keeps the
    // others at the right.
    saveReport->setVisible(showsSaveReport);
    saveReport->setEnabled(canSaveReport);
}

// The three functions share one type, so the compiler does not notice a swapped order.
PreviewButtonRow previewButtonRow(const QString &startName, QObject *context,
                                  std::function<void()> saveReport, std::function<void()> back,
                                  std::function<void()> start) {
    PreviewButtonRow buttons;
    buttons.back = new QPushButton(icons::icon(IconKind::ArrowBack, colours::programGreen),
                                   QStringLiteral("Voltar"));
    buttons.back->setObjectName(QStringLiteral("backButton"));
    button_look::outlined(buttons.back);
    QObject::connect(buttons.back, &QPushButton::clicked, context, std::move(back));

    buttons.saveReport = new QPushButton(icons::icon(IconKind::Download, colours::programGreen),
                                         QStringLiteral("Salvar relatorio"));
    buttons.saveReport->setObjectName(QStringLiteral("saveReportButton"));
    button_look::outlined(buttons.saveReport);
    QObject::connect(buttons.saveReport, &QPushButton::clicked, context, std::move(saveReport));

    buttons.start = new QPushButton;
    buttons.start->setObjectName(startName);
    button_look::filled(buttons.start);
    QObject::connect(buttons.start, &QPushButton::clicked, context, std::move(start));

    buttons.row = new QWidget;
    buttons.row->setObjectName(QStringLiteral("previewButtonRow"));
    auto *layout = new QHBoxLayout(buttons.row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(buttons.saveReport);
    layout->addWidget(buttons.back);
    layout->addWidget(buttons.start);
    // The row has no parent yet, so the caller must place it; copies of the struct point to the
    // same widgets.
    return buttons;
}
