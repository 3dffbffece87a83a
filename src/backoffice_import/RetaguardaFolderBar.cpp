/*
 * Shows the current folder in one row beside two buttons that hand control to callbacks given at
 * construction. The bar neither reads nor chooses a folder: its owner calls setFolder(), and the
 * label keeps the full text so that it can cut it anew whenever its width changes.
 */
#include "backoffice_import/RetaguardaFolderBar.h"

#include "components/Colours.h"
#include "components/Icons.h"
#include "components/PlainText.h"
#include "components/TextStyle.h"
#include "pos_import/ButtonLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// Shows as much of the folder as fits, cut in the middle so that its last part stays visible.
class RetaguardaFolderBar::PathLabel : public QLabel {
public:
    explicit PathLabel(QWidget *parent)
        : QLabel(parent) {
        setObjectName(QStringLiteral("folderPathLabel"));
        setTextFormat(Qt::PlainText); // a folder name is outside text, never markup
        setMinimumWidth(80);
        // Ignored keeps the text's own width out of the layout. Otherwise a long path would widen
        // the row, and each cut would change the size hint that the next layout starts from.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Taken before the first setFolder(), which may turn the text grey; it is the colour to
        // return to once a folder is set.
        m_normal = palette().color(QPalette::WindowText);
    }

    void setFolder(const QString &folder) {
        m_folder = folder;
        const bool none = folder.isEmpty();
        m_shown = none ? QStringLiteral("Nenhuma pasta selecionada") : folder;
        text_style::colour(this, none ? colours::secondaryText : m_normal);
        setToolTip(folder);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() {
        // Cuts from m_shown, not from the text on display, which may already be short: after a
        // cut, a wider row brings the missing middle back.
        plain_text::show(this, fontMetrics().elidedText(m_shown, Qt::ElideMiddle, width()));
        setAccessibleName(m_shown); // the whole path, also when the row cuts it
    }

    QString m_folder;
    QString m_shown;
    QColor m_normal;
};

RetaguardaFolderBar::RetaguardaFolderBar(std::function<void()> pick, std::function<void()> reload,
                                         QWidget *parent)
    : Card(parent) {
    setObjectName(QStringLiteral("folderPickerBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("folderIcon"));
    icon->setPixmap(icons::pixmap(IconKind::Folder, colours::programGreen, 22));

    m_pathLabel = new PathLabel(this);
    m_pathLabel->setFolder({});

    auto *reloadButton = new QPushButton(icons::icon(IconKind::Refresh, colours::programGreen),
                                         QStringLiteral("Atualizar"), this);
    reloadButton->setObjectName(QStringLiteral("reloadFolderButton"));
    button_look::outlined(reloadButton);
    // An empty std::function throws when called, so with the check a missing callback just leaves
    // the button without effect.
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
    m_pathLabel->setFolder(folder);
}
