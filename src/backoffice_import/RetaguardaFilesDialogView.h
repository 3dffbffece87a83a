#pragma once

#include "interaction/Interaction.h"

#include <QDialog>

// "Arquivos da base": one label-value line per legacy table in a scrolling area 520 wide, and
// "Fechar". Dismissed also by a click outside or Escape.
class RetaguardaFilesDialogView : public QDialog {
    Q_OBJECT
public:
    explicit RetaguardaFilesDialogView(const RetaguardaFilesDialog &dialog,
                                       QWidget *parent = nullptr);
};
