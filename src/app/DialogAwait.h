#pragma once

#include <QDialog>
#include <QObject>
#include <qcorotask.h>

// Awaits the end of a dialog opened with open(): its result, or QDialog::Rejected when the
// dialog is destroyed first (the window closed), so an awaiting operation always resumes.
class DialogAwait : public QObject {
    Q_OBJECT
public:
    explicit DialogAwait(QDialog *dialog);
    QCoro::Task<int> result();

Q_SIGNALS:
    void done(int result);

private:
    bool m_done = false;
    int m_result = QDialog::Rejected;
};
