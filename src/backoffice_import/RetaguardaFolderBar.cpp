#include "backoffice_import/RetaguardaFolderBar.h"

#include "components/ButtonLook.h"
#include "components/Colours.h"
#include "components/ElidedPathLabel.h"
#include "components/Icons.h"
#include "components/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

RetaguardaFolderBar::RetaguardaFolderBar(std::function<void()> pick, std::function<void()> reload,
                                         QWidget *parent)
    : Card(parent) {
    setObjectName(QStringLiteral("folderPickerBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("folderIcon"));
    icon->setPixmap(icons::pixmap(IconKind::Folder, colours::programGreen, 22));

    m_pathLabel = new ElidedPathLabel(QStringLiteral("folderPathLabel"), this);
    m_normalText = m_pathLabel->palette().color(QPalette::WindowText);
    setFolder({});

    auto *reloadButton = new QPushButton(icons::icon(IconKind::Refresh, colours::programGreen),
                                         QStringLiteral("Atualizar"), this);
    reloadButton->setObjectName(QStringLiteral("reloadFolderButton"));
    button_look::outlined(reloadButton);
    connect(reloadButton, &QPushButton::clicked, this, [reload = std::move(reload)] {
        if (reload)
            reload();
    });

    auto *pickButton = new QPushButton(icons::icon(IconKind::FolderOpen, Qt::white),
                                       QStringLiteral("Localizar pasta"), this);
    pickButton->setObjectName(QStringLiteral("pickFolderButton"));
    button_look::filled(pickButton);
    connect(pickButton, &QPushButton::clicked, this, [pick = std::move(pick)] {
        if (pick)
            pick();
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(icon);
    row->addWidget(m_pathLabel, 1);
    row->addWidget(reloadButton);
    row->addWidget(pickButton);
}

void RetaguardaFolderBar::setFolder(const QString &folder) {
    const bool none = folder.isEmpty();
    text_style::colour(m_pathLabel, none ? colours::secondaryText : m_normalText);
    m_pathLabel->setPath(folder, none ? QStringLiteral("Nenhuma pasta selecionada") : folder);
}
