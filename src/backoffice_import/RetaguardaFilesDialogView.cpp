#include "backoffice_import/RetaguardaFilesDialogView.h"

#include "components/InfoLine.h"
#include "components/ScreenFit.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

RetaguardaFilesDialogView::RetaguardaFilesDialogView(const RetaguardaFilesDialog &dialog,
                                                     QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("retaguardaFilesDialog"));
    setWindowTitle(QStringLiteral("Arquivos da base"));

    auto *lines = new QWidget;
    lines->setObjectName(QStringLiteral("filesList"));
    auto *linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(2);
    for (const RetaguardaFilesDialog::Line &line : dialog.lines)
        linesLayout->addWidget(new InfoLine(line.label, line.value));
    linesLayout->addStretch(1);

    auto *scroll = new DialogScrollArea(lines, 520);

    auto *buttons = new QDialogButtonBox;
    QPushButton *close = buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("closeFilesButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
    fitDialogToScreen(*this);
}
