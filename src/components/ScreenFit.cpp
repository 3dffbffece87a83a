#include "components/ScreenFit.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>

QSize windowRoom(QSize available, QMargins frame) {
    // One pixel more at each edge: on a scaled screen the frame's device pixels round to logical
    // ones either way.
    constexpr int rounding = 2;
    const QSize room(available.width() - frame.left() - frame.right() - rounding,
                     available.height() - frame.top() - frame.bottom() - rounding);
    return room.expandedTo(QSize(1, 1));
}

QMargins windowFrame(const QWidget &window) {
    for (const QWidget *w = &window; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (const QWindow *handle = w->windowHandle(); handle && !handle->frameMargins().isNull())
            return handle->frameMargins();
    // Windows 10 and 11 in logical pixels at any scale: the title bar, and the borders with
    // their invisible resize margins.
    return {8, 31, 8, 8};
}

namespace {

// Sizes its dialog as it is about to appear, once its content is complete and its frame known,
// and places it: Qt alone would open it at no more than two thirds of the screen, or at its
// minimum, which may be larger than the screen.
class DialogFitter : public QObject {
public:
    explicit DialogFitter(QDialog &dialog)
        : QObject(&dialog)
        , m_dialog(dialog) {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == &m_dialog && event->type() == QEvent::Show && !event->spontaneous())
            fit();
        return false;
    }

private:
    void fit() {
        const QWidget *anchor =
            m_dialog.parentWidget() ? m_dialog.parentWidget()->window() : nullptr;
        QScreen *screen = anchor ? anchor->screen() : m_dialog.screen();
        if (!screen)
            return;
        const QMargins frame = windowFrame(m_dialog);
        const QSize room = windowRoom(screen->availableGeometry().size(), frame);
        m_dialog.setMaximumSize(m_dialog.maximumSize().boundedTo(room));
        const int width = std::clamp(m_dialog.sizeHint().width(), m_dialog.minimumWidth(),
                                     m_dialog.maximumWidth());
        const QLayout *layout = m_dialog.layout();
        const int wanted = layout && layout->hasHeightForWidth()
                               ? layout->totalHeightForWidth(width)
                               : m_dialog.sizeHint().height();
        m_dialog.resize(width,
                        std::clamp(wanted, m_dialog.minimumHeight(), m_dialog.maximumHeight()));
        place(anchor, screen->availableGeometry(), frame);
    }

    // Over the middle of its window and inside the free area, borders included (Qt's own
    // placement lets the bottom border hang below the free area).
    void place(const QWidget *anchor, const QRect &available, const QMargins &frame) {
        const QSize outer = m_dialog.size().grownBy(frame);
        const QPoint centre = anchor ? anchor->frameGeometry().center() : available.center();
        const int x = std::clamp(centre.x() - outer.width() / 2, available.left(),
                                 std::max(available.left(), available.right() + 1 - outer.width()));
        const int y =
            std::clamp(centre.y() - outer.height() / 2, available.top(),
                       std::max(available.top(), available.bottom() + 1 - outer.height()));
        m_dialog.move(x, y);
    }

    QDialog &m_dialog;
};

} // namespace

void fitDialogToScreen(QDialog &dialog) {
    new DialogFitter(dialog);
}

DialogScrollArea::DialogScrollArea(QWidget *content, int preferredWidth, int preferredHeight)
    : m_preferredWidth(preferredWidth)
    , m_preferredHeight(preferredHeight) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    // Not expanding: a dialog opens at this hint (bounded by its screen), not at the two thirds
    // of the screen Qt gives expanding windows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int DialogScrollArea::chrome() const {
    return 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
}

int DialogScrollArea::contentHeight(int contentWidth) const {
    const QWidget *content = widget();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(contentWidth)
                                                    : content->sizeHint().height();
    return std::min(height, m_preferredHeight) + 2 * frameWidth();
}

QSize DialogScrollArea::sizeHint() const {
    const int contentWidth =
        m_preferredWidth > 0 ? m_preferredWidth - chrome() : widget()->sizeHint().width();
    return {contentWidth + chrome(), contentHeight(contentWidth)};
}

QSize DialogScrollArea::minimumSizeHint() const {
    const int lines = 3 * fontMetrics().lineSpacing() + 2 * frameWidth();
    return {widget()->minimumSizeHint().width() + chrome(), std::min(lines, sizeHint().height())};
}

bool DialogScrollArea::hasHeightForWidth() const {
    return widget()->hasHeightForWidth();
}

int DialogScrollArea::heightForWidth(int width) const {
    return contentHeight(width - chrome());
}
