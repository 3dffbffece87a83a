#pragma once

#include <QMargins>
#include <QScrollArea>
#include <QSize>

class QDialog;

// Keeping windows on their screen whatever its size and scale: a laptop at 150 % has only
// about 911 x 485 logical pixels free.

// The inside a top-level window may have: the screen's free area less the title bar and
// borders.
QSize windowRoom(QSize available, QMargins frame);

// The title bar and borders of a top-level window: the platform's once it has made the window,
// otherwise those of the window it belongs to, otherwise a usual Windows frame.
QMargins windowFrame(const QWidget &window);

// Opens a dialog at its full size, capped at the room of the screen it opens on, so that its
// buttons are on the screen; its content must be able to shrink (DialogScrollArea). Call it once
// the dialog has its parent, before it is shown.
void fitDialogToScreen(QDialog &dialog);

// A dialog's content, scrolling vertically: it asks for the whole content, up to
// preferredHeight, at the content's own width or preferredWidth, and yields down to a few lines
// and the content's narrowest width when the screen has less room.
class DialogScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit DialogScrollArea(QWidget *content, int preferredWidth = -1,
                              int preferredHeight = QWIDGETSIZE_MAX);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    int chrome() const; // the frame and the room the scroll bar takes when it appears
    int contentHeight(int contentWidth) const;

    int m_preferredWidth;
    int m_preferredHeight;
};
