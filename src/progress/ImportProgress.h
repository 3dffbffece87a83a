#pragma once

#include <QString>
#include <optional>

// One progress report of a long operation. Reports are shared as
// std::shared_ptr<const ImportProgress>; a change is always a new report.
struct ImportProgress {
    int step = 0;
    int totalSteps = 0;
    QString title;
    QString message;
    std::optional<int> currentRecord;
    std::optional<int> totalRecords;
    // The stage has handled its records and is closing; no record fraction then.
    bool finishing = false;
};

// step / totalSteps clamped to 0..1; 0 when totalSteps <= 0.
double overallFraction(const ImportProgress &progress);
// currentRecord / totalRecords, unclamped; none while finishing, when a count is
// missing or when totalRecords < 1.
std::optional<double> recordFraction(const ImportProgress &progress);
// fraction * 100 clamped to 0..100, halves rounded away from zero.
int percentage(double fraction);
// "Finalizacao da etapa", "Registros da etapa" or "Registros da etapa (N%)".
QString recordLabel(const ImportProgress &progress);
// The message, followed by " (current/total)" when both counts are present.
QString messageLine(const ImportProgress &progress);
