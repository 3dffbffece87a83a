#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The outlined line-art glyphs of the program, drawn in code so that no icon font
// or image file is needed.
enum class IconKind {
    CloudUpload,
    PointOfSale,
    Storefront,
    ServerRack,
    TableChart,
    LongReceipt,
    RestoreFromTrash,
    Login,
    Logout,
    Refresh,
    Download,
    Database,
    FolderOpen,
    ArrowBack,
    Play,
    Hourglass,
    Exchange,
    Inventory,
    Lock,
    Delete,
    People,
    Search,
    Undo,
    // Back-office import.
    Folder,
    Check,
};

namespace icons {
// An icon drawn at whatever size and pixel ratio it is asked for; the disabled mode is
// drawn faded.
QIcon icon(IconKind kind, const QColor &colour);
// A pixmap of logicalSize x logicalSize drawn at twice the resolution, for labels.
QPixmap pixmap(IconKind kind, const QColor &colour, int logicalSize);
} // namespace icons
