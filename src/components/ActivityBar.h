#pragma once

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

// A progress bar whose indeterminate form (range 0 to 0) is a short segment sliding along the
// groove. The platform style draws that form as a full bar, which reads as "100 %".
// A determinate range is drawn by the style as usual.
class ActivityBar : public QProgressBar {
    Q_OBJECT

public:
    explicit ActivityBar(QWidget *parent = nullptr);

    // The thin busy bar that a screen shows above or inside a panel while it waits.
    static ActivityBar *thin(const QString &objectName, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool indeterminate() const { return minimum() == 0 && maximum() == 0; }

    QTimer m_frames;
    QElapsedTimer m_clock;
};
