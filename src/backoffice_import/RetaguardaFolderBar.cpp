#include "backoffice_import/RetaguardaFolderBar.h"

#include "components/Colours.h"
#include "components/ElidedPathLabel.h"
#include "components/TextStyle.h"

RetaguardaFolderBar::RetaguardaFolderBar(std::function<void()> pick, std::function<void()> reload,
                                         QWidget *parent)
    : PathPickerBar({QStringLiteral("folderPickerBar"), IconKind::Folder,
                     QStringLiteral("folderIcon"), QStringLiteral("folderPathLabel"),
                     QStringLiteral("reloadFolderButton"), QStringLiteral("Localizar pasta"),
                     QStringLiteral("pickFolderButton")},
                    std::move(pick), std::move(reload), parent) {
    m_normalText = pathLabel()->palette().color(QPalette::WindowText);
    setFolder({});
}

void RetaguardaFolderBar::setFolder(const QString &folder) {
    const bool none = folder.isEmpty();
    text_style::colour(pathLabel(), none ? colours::secondaryText : m_normalText);
    pathLabel()->setPath(folder, none ? QStringLiteral("Nenhuma pasta selecionada") : folder);
}
