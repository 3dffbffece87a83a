#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <functional>

// A menu tile: a card with a large icon (the menu passes it green), a title and a subtitle.
// Clicking it, or pressing Space or Enter while it has focus, runs the action.
class ImportOption : public QAbstractButton {
    Q_OBJECT
public:
    ImportOption(const QIcon &icon, const QString &title, const QString &subtitle,
                 std::function<void()> action, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void()> m_action;
};
