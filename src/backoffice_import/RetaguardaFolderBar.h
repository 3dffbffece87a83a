#pragma once

#include "components/Card.h"

#include <QColor>

#include <functional>

class ElidedPathLabel;
class QPushButton;

// The row above the back-office reading (`DirectoryPickerBar`): the chosen folder, cut with an
// ellipsis when it does not fit, or "Nenhuma pasta selecionada" in grey; "Atualizar" reads the
// folder again and "Localizar pasta" chooses another. Both buttons are always enabled.
class RetaguardaFolderBar : public Card {
    Q_OBJECT
public:
    RetaguardaFolderBar(std::function<void()> pick, std::function<void()> reload,
                        QWidget *parent = nullptr);

    void setFolder(const QString &folder);

private:
    ElidedPathLabel *m_pathLabel;
    QColor m_normalText;
};
