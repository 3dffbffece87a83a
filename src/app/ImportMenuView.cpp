/*
 * Builds the import menu as a grid of tiles and moves the keyboard focus between them. The
 * constructor walks importMenuEntries once, giving each entry a tile with its action and
 * installing this view as the tile's event filter. A tile's position in m_tiles is also its grid
 * position, and eventFilter() computes the neighbour from that number alone. After construction
 * render() refreshes just the connected line.
 */
#include "app/ImportMenuView.h"

#include "app/HomeState.h"
#include "components/CenteredColumn.h"
#include "components/Colours.h"
#include "components/Header.h"
#include "components/Icons.h"
#include "components/ImportOption.h"

#include "components/PlainText.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

IconKind iconOf(MenuEntry entry) {
    switch (entry) {
    case MenuEntry::Lumbro:
        return IconKind::PointOfSale;
    case MenuEntry::Caxtor:
        return IconKind::Storefront;
    case MenuEntry::Retaguarda:
        return IconKind::ServerRack;
    case MenuEntry::Spreadsheet:
        return IconKind::TableChart;
    case MenuEntry::Nfe:
        return IconKind::LongReceipt;
    case MenuEntry::Rollback:
        return IconKind::RestoreFromTrash;
    }
    return IconKind::PointOfSale;
}

// Used both to place the tiles and to move between them, so the arrow keys follow the layout if
// this changes.
constexpr int columns = 3;

} // namespace

ImportMenuView::ImportMenuView(HomeState &state, std::function<void(MenuEntry)> openEntry,
                               std::function<void()> exitProgram, QWidget *parent)
    : QWidget(parent)
    , m_state(state) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new Header);

    m_connectedLine = plain_text::label(); // the user name comes from the service
    m_connectedLine->setObjectName(QStringLiteral("connectedLabel"));
    layout->addWidget(m_connectedLine, 0, Qt::AlignRight);

    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    int index = 0;
    for (const MenuEntryText &row : importMenuEntries) {
        const MenuEntry entry = row.entry;
        // The Lumbro tile shows its pending message through the state and never reaches openEntry.
        // The other tiles capture openEntry by value, because the parameter is gone by the time
        // they are activated.
        std::function<void()> action =
            entry == MenuEntry::Lumbro
                ? std::function<void()>([this] { m_state.showPendingMessage(); })
                : std::function<void()>([openEntry, entry] { openEntry(entry); });
        auto *tile = new ImportOption(icons::icon(iconOf(entry), colours::programGreen),
                                      QString::fromUtf8(row.title), QString::fromUtf8(row.subtitle),
                                      std::move(action));
        // Index 4 lands in row 1, column 1 (4 / 3 and 4 % 3).
        grid->addWidget(tile, index / columns, index % columns);
        tile->installEventFilter(this);
        // Must be appended in the order of placement: eventFilter() derives row and column from
        // the index in this list.
        m_tiles.append(tile);
        ++index;
    }
    for (int column = 0; column < columns; ++column)
        grid->setColumnStretch(column, 1);
    layout->addLayout(grid, 1); // the tiles take the remaining height

    auto *exitButton = new QPushButton(icons::icon(IconKind::Logout, colours::programGreen),
                                       QStringLiteral("Sair"));
    exitButton->setObjectName(QStringLiteral("exitButton"));
    connect(exitButton, &QPushButton::clicked, this, [exitProgram] { exitProgram(); });
    layout->addWidget(exitButton, 0, Qt::AlignRight);

    placeInCenteredColumn(this, content, 900, VerticalPlacement::Fill);
    render();
}

bool ImportMenuView::eventFilter(QObject *watched, QEvent *event) {
    // The cast pointer is only compared with the list, never dereferenced; an object that is no
    // tile gives -1 and takes the default path.
    const qsizetype index = m_tiles.indexOf(static_cast<ImportOption *>(watched));
    if (event->type() != QEvent::KeyPress || index < 0)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    qsizetype next = index;
    switch (key->key()) {
    case Qt::Key_Left:
        // Does not wrap into the row above: index 3 is in column 0 and stays.
        next = index % columns > 0 ? index - 1 : index;
        break;
    case Qt::Key_Right:
        // The second test matters for a last row that is not full, where the column alone would
        // allow a step past the end.
        next = index % columns < columns - 1 && index + 1 < m_tiles.size() ? index + 1 : index;
        break;
    case Qt::Key_Up:
        next = index >= columns ? index - columns : index;
        break;
    case Qt::Key_Down:
        // With six tiles, index 1 goes to 4, while 4 would go to 7 and so stays.
        next = index + columns < m_tiles.size() ? index + columns : index;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    if (next != index)
        m_tiles[next]->setFocus(Qt::TabFocusReason);
    return true; // at an edge the focus stays where it is
}

void ImportMenuView::render() {
    plain_text::show(m_connectedLine, m_state.connectedLine());
}
