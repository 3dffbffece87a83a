#pragma once

#include "service/Json.h"

#include <QString>
#include <QStringList>

// The main tax combinations of an NF-e scan, one line each, as the status card lists them under
// its heading: at most the first 8 of the scan's samples.tax_profiles, in the order received.
class ScanSummary {
public:
    static constexpr int maxLines = 8;

    explicit ScanSummary(const Json &scanResult);

    // "Principais combinacoes fiscais", shown even when there is no line.
    static QString heading();
    // "CFOP 5102 | 102 | ICMS 0.00 | PIS 49 | COFINS 49 | 8 produtos"
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};
