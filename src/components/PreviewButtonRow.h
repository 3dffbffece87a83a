#pragma once

#include <QString>
#include <functional>

class QObject;
class QPushButton;
class QWidget;

// The row under an import's reading: "Salvar relatorio" and "Voltar" (outlined) beside the
// start button (filled; its text and icon follow the run), at the right.
struct PreviewButtonRow {
    QWidget *row = nullptr;
    QPushButton *saveReport = nullptr;
    QPushButton *back = nullptr;
    QPushButton *start = nullptr;

    // The buttons as the run stands: startText, and an hourglass on the start button while
    // running.
    void render(const QString &startText, bool running, bool canGoBack, bool canStart,
                bool showsSaveReport, bool canSaveReport) const;
};

// The clicks run the functions, within context's life.
PreviewButtonRow previewButtonRow(const QString &startName, QObject *context,
                                  std::function<void()> saveReport, std::function<void()> back,
                                  std::function<void()> start);
