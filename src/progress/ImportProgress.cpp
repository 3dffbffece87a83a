/*
 * Derives the fractions and texts to display from one report, without changing it. recordLabel()
 * builds on recordFraction() and percentage(), while messageLine() looks at the counts alone and
 * so still shows them while finishing.
 */
#include "progress/ImportProgress.h"

#include <algorithm>
#include <cmath>

double overallFraction(const ImportProgress &progress) {
    // Keeps the division below away from a zero total.
    if (progress.totalSteps <= 0)
        return 0.0;
    return std::clamp(double(progress.step) / double(progress.totalSteps), 0.0, 1.0);
}

std::optional<double> recordFraction(const ImportProgress &progress) {
    if (progress.finishing || !progress.currentRecord || !progress.totalRecords ||
        *progress.totalRecords < 1)
        return std::nullopt;
    // May exceed 1: 12 of 10 records gives 1.2, which percentage() then limits to 100.
    return double(*progress.currentRecord) / double(*progress.totalRecords);
}

// For example, 0.125 becomes 12.5 and is rounded to 13.
int percentage(double fraction) {
    return int(std::round(std::clamp(fraction * 100.0, 0.0, 100.0)));
}

QString recordLabel(const ImportProgress &progress) {
    if (progress.finishing)
        return QStringLiteral("Finalizacao da etapa");
    const auto fraction = recordFraction(progress);
    if (!fraction)
        return QStringLiteral("Registros da etapa");
    return QStringLiteral("Registros da etapa (%1%)").arg(percentage(*fraction));
}

QString messageLine(const ImportProgress &progress) {
    if (!progress.currentRecord || !progress.totalRecords)
        return progress.message;
    // Concatenated, not arg(): a message from the service may itself contain "%1".
    return progress.message + QStringLiteral(" (") + QString::number(*progress.currentRecord) +
           QLatin1Char('/') + QString::number(*progress.totalRecords) + QLatin1Char(')');
}
