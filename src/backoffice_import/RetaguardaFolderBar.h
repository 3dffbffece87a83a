#pragma once

#include "components/PathPickerBar.h"

#include <QColor>
#include <functional>

// The row above the back-office reading (`DirectoryPickerBar`): the chosen folder, cut with an
// ellipsis when it does not fit, or "Nenhuma pasta selecionada" in grey; "Atualizar" reads the
// folder again and "Localizar pasta" chooses another. Both buttons are always enabled.
class RetaguardaFolderBar : public PathPickerBar {
    Q_OBJECT
public:
    RetaguardaFolderBar(std::function<void()> pick, std::function<void()> reload,
                        QWidget *parent = nullptr);

    void setFolder(const QString &folder);

private:
    QColor m_normalText;
};
