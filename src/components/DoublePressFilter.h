#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <chrono>

class QAbstractButton;

// A double click on a button is one press. A person in a hurry double-clicks "Importar"; when
// the first answer arrives between the two clicks, the button is enabled again for the second,
// and the same rows would go out twice. Installed on the application, this filter lets a press
// on a push button through only when that button was not pressed in the last half second.
// Check boxes and other checkable buttons are left alone: each of their clicks is a choice.
class DoublePressFilter : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds samePress{500};

    explicit DoublePressFilter(std::chrono::milliseconds window = samePress,
                               QObject *parent = nullptr);
    static void install(QObject &application, std::chrono::milliseconds window = samePress);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::chrono::milliseconds m_window;
    QPointer<QAbstractButton> m_lastButton;
    QElapsedTimer m_since;
};
