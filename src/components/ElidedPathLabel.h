#pragma once

#include <QLabel>

// A path shown as far as it fits, cut in the middle so that its last part (the file or folder
// name) stays visible. The text is outside text, never markup; the whole path is its tooltip.
class ElidedPathLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedPathLabel(const QString &objectName, QWidget *parent = nullptr);

    // path: the tooltip and what path() gives; shown: the text cut to the width, and the
    // accessible name (whole, also when the row cuts it).
    void setPath(const QString &path, const QString &shown);
    const QString &path() const { return m_path; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_path;
    QString m_shown;
};
