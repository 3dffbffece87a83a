#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The bold heading "Principais combinacoes fiscais" and one line per tax combination of the
// last scan (ScanSummary).
class ScanSummaryView : public QWidget {
    Q_OBJECT
public:
    explicit ScanSummaryView(QWidget *parent = nullptr);

    void setLines(const QStringList &lines);
    const QStringList &lines() const { return m_lines; }

private:
    QVBoxLayout *m_lineLayout;
    QStringList m_lines;
};
