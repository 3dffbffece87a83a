#pragma once

#include <QWidget>

// A label in a 150-pixel column beside its value; an empty value shows "-".
class InfoLine : public QWidget {
    Q_OBJECT
public:
    InfoLine(const QString &label, const QString &value, QWidget *parent = nullptr);
};
