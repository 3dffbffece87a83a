#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A small spinning arc; it turns only while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(const QColor &colour, int size = 20, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_colour;
    int m_angle = 0;
    QTimer *m_timer;
};
