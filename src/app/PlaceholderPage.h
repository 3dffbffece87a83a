#pragma once

#include <QWidget>
#include <functional>

// Stands for an import screen that is not available yet; only offers the way back.
class PlaceholderPage : public QWidget {
    Q_OBJECT

public:
    PlaceholderPage(const QString &title, std::function<void()> back, QWidget *parent = nullptr);
};
