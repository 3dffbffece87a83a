#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// Draws the rounded (radius 8), thinly bordered background shared by every card.
void paintCard(QPainter &painter, const QRect &rect, const QColor &background,
               const QColor &border);

// A plain widget drawn as a card; the components lay out their content inside it.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);
    Card(const QColor &background, const QColor &border, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
    QColor m_border;
};
