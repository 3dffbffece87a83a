#include "pos_import/DatabasePickerBar.h"

#include "components/ButtonLook.h"
#include "components/Colours.h"
#include "components/ElidedPathLabel.h"
#include "components/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

DatabasePickerBar::DatabasePickerBar(std::function<void()> pick, std::function<void()> reload,
                                     QWidget *parent)
    : Card(parent) {
    setObjectName(QStringLiteral("databasePickerBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("databaseIcon"));
    icon->setPixmap(icons::pixmap(IconKind::Database, colours::programGreen, 22));
    icon->setAccessibleName(QStringLiteral("Banco de dados"));

    m_pathLabel = new ElidedPathLabel(QStringLiteral("databasePathLabel"), this);

    m_reloadButton = new QPushButton(icons::icon(IconKind::Refresh, colours::programGreen),
                                     QStringLiteral("Atualizar"), this);
    m_reloadButton->setObjectName(QStringLiteral("reloadDatabaseButton"));
    button_look::outlined(m_reloadButton);
    connect(m_reloadButton, &QPushButton::clicked, this, [reload = std::move(reload)] {
        if (reload)
            reload();
    });

    m_pickButton = new QPushButton(icons::icon(IconKind::FolderOpen, Qt::white),
                                   QStringLiteral("Localizar arquivo"), this);
    m_pickButton->setObjectName(QStringLiteral("pickDatabaseButton"));
    button_look::filled(m_pickButton);
    connect(m_pickButton, &QPushButton::clicked, this, [pick = std::move(pick)] {
        if (pick)
            pick();
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(icon);
    row->addWidget(m_pathLabel, 1);
    row->addWidget(m_reloadButton);
    row->addWidget(m_pickButton);
}

void DatabasePickerBar::setPath(const QString &path) {
    m_pathLabel->setPath(path, path);
}

QString DatabasePickerBar::path() const {
    return m_pathLabel->path();
}
