/*
 * Builds a row with an icon, the database path and two buttons that call the functions given to
 * the constructor. The path label keeps the full path apart from the text it shows, and cuts that
 * text again whenever the path or the label's width changes. setPath() only changes what is
 * displayed: it calls neither function, so loading a database stays with the owner.
 */
#include "pos_import/DatabasePickerBar.h"

#include "components/Colours.h"
#include "components/Icons.h"
#include "components/PlainText.h"
#include "pos_import/ButtonLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// Shows as much of the path as fits, cut in the middle so that the file name stays visible.
class DatabasePickerBar::PathLabel : public QLabel {
public:
    explicit PathLabel(QWidget *parent)
        : QLabel(parent) {
        setObjectName(QStringLiteral("databasePathLabel"));
        setTextFormat(Qt::PlainText); // a file name is outside text, never markup
        // The label may shrink below its text; elide() keeps the visible part readable.
        setMinimumWidth(80);
        // With the size hint ignored, a long path cannot widen the window.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    const QString &path() const { return m_path; }
    void setPath(const QString &path) {
        // Stored whole, since the label's own text may be cut and path() must return the real
        // path.
        m_path = path;
        // The whole path stays reachable when the row cuts it.
        setToolTip(path);
        setAccessibleName(path);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() {
        // Cuts from the full path and not from the text on show, so widening the row brings hidden
        // characters back.
        plain_text::show(this, fontMetrics().elidedText(m_path, Qt::ElideMiddle, width()));
    }

    QString m_path;
};

DatabasePickerBar::DatabasePickerBar(std::function<void()> pick, std::function<void()> reload,
                                     QWidget *parent)
    : Card(parent) {
    setObjectName(QStringLiteral("databasePickerBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("databaseIcon"));
    icon->setPixmap(icons::pixmap(IconKind::Database, colours::programGreen, 22));
    icon->setAccessibleName(QStringLiteral("Banco de dados"));

    m_pathLabel = new PathLabel(this);

    m_reloadButton = new QPushButton(icons::icon(IconKind::Refresh, colours::programGreen),
                                     QStringLiteral("Atualizar"), this);
    m_reloadButton->setObjectName(QStringLiteral("reloadDatabaseButton"));
    button_look::outlined(m_reloadButton);
    // The function is moved into the connection and lives as long as it does. Calling an empty
    // std::function throws, hence the test; a button without a function does nothing.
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
    // The only stretch in the row: the label takes the width that the icon and buttons leave.
    row->addWidget(m_pathLabel, 1);
    row->addWidget(m_reloadButton);
    row->addWidget(m_pickButton);
}

void DatabasePickerBar::setPath(const QString &path) {
    m_pathLabel->setPath(path);
}

QString DatabasePickerBar::path() const {
    return m_pathLabel->path();
}
