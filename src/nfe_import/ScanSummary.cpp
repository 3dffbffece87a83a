/*
 * Turns the tax profiles of a scan answer into display lines, stepping down through member(),
 * which yields null for whatever is missing, so an incomplete answer gives fewer lines or none.
 */
#include "nfe_import/ScanSummary.h"

#include "service/JsonValues.h"

namespace {

// The member when object is an object holding key; otherwise null.
const Json &member(const Json &object, const char *key) {
    // A shared null lets the function return a reference in every case and lets calls be chained.
    // The result otherwise points into object, so object must outlive it.
    static const Json none;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

} // namespace

ScanSummary::ScanSummary(const Json &scanResult) {
    const Json &profiles = member(member(scanResult, "samples"), "tax_profiles");
    if (!profiles.is_array())
        return;
    for (const Json &profile : profiles) {
        if (m_lines.size() == maxLines)
            break;
        const Json &total = member(profile, "total");
        m_lines << QStringLiteral("CFOP %1 | %2 | ICMS %3 | PIS %4 | COFINS %5 | %6 produtos")
                       .arg(jsonTextAt(profile, "Cfop"), jsonTextAt(profile, "csosn"),
                            jsonTextAt(profile, "aliquotaicms"), jsonTextAt(profile, "codpis"),
                            jsonTextAt(profile, "codcofins"),
                            total.is_null() ? QStringLiteral("0") : jsonText(total));
    }
}

QString ScanSummary::heading() {
    return QStringLiteral("Principais combinacoes fiscais");
}
