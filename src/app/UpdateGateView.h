#pragma once

#include <QWidget>

class HomeState;
class QLabel;
class QProgressBar;
class QPushButton;
class Section;

// The update gate in its three forms: checking, failed (retry), mandatory update (download).
class UpdateGateView : public QWidget {
    Q_OBJECT

public:
    explicit UpdateGateView(HomeState &state, QWidget *parent = nullptr);
    void render();

private:
    HomeState &m_state;
    Section *m_section;
    QProgressBar *m_progress;
    QLabel *m_mainText;
    QLabel *m_notes;
    QPushButton *m_retryButton;
    QPushButton *m_downloadButton;
    QWidget *m_unopened; // the address to copy when no browser opened it
    QLabel *m_unopenedAddress;
};
