/*
 * Turns the scan answer's JSON into plain records and derives display values from them.
 * RetaguardaPreview::fromJson drives the reading: it hands nested objects to the fromJson of their
 * own record type, while lists go through objectsAt or textsAt. Both rest on listAt, whose
 * exception leaves the caller without any preview rather than with a partial one. The functions at
 * the end work on finished records and touch no JSON.
 */
#include "backoffice_import/RetaguardaPreview.h"

#include "service/Failure.h"
#include "service/JsonValues.h"

namespace {

// A present value of the wrong kind makes the whole reading fail: the screen must not show a
// half-read base as if it were complete.
const Json *listAt(const Json &payload, const char *key) {
    const auto found = payload.find(key);
    if (found == payload.end() || found->is_null())
        return nullptr;
    if (!found->is_array())
        throw Failure::program(
            QStringLiteral("Leitura da retaguarda invalida: %1 deveria ser uma lista.")
                .arg(QLatin1String(key)));
    // Points into the payload, so it is valid only while the payload lives unchanged.
    return &*found;
}

template <typename Record> QList<Record> objectsAt(const Json &payload, const char *key) {
    QList<Record> records;
    if (const Json *list = listAt(payload, key))
        for (const Json &item : *list)
            if (item.is_object())
                records.append(Record::fromJson(item));
    return records;
}

// Unlike objectsAt this drops no item, so the result has as many texts as the list has values.
QStringList textsAt(const Json &payload, const char *key) {
    QStringList texts;
    if (const Json *list = listAt(payload, key))
        for (const Json &item : *list)
            texts.append(jsonText(item));
    return texts;
}

QString text(const Json &object, const char *key) {
    return jsonTextAt(object, key);
}

} // namespace

// The braces fill the members in declaration order. Reordering the struct's text fields would
// still compile but put values in the wrong ones; the same holds for the other records here.
RetaguardaCompany RetaguardaCompany::fromJson(const Json &object) {
    return {text(object, "legal_name"), text(object, "trade_name"), text(object, "document"),
            text(object, "city"), text(object, "state")};
}

RetaguardaBranch RetaguardaBranch::fromJson(const Json &object) {
    return {text(object, "legacy_id"), text(object, "name"), text(object, "document"),
            jsonIsTrueAt(object, "linked_to_main")};
}

RetaguardaTableSummary RetaguardaTableSummary::fromJson(const QString &table, const Json &object) {
    return {table,
            text(object, "label"),
            jsonIsTrueAt(object, "found"),
            jsonIsTrueAt(object, "required"),
            jsonWholeNumberAt(object, "active_count"),
            jsonWholeNumberAt(object, "deleted_count")};
}

RetaguardaCompanyCandidate RetaguardaCompanyCandidate::fromJson(const Json &object) {
    RetaguardaCompanyCandidate candidate{text(object, "legacy_id"), text(object, "name"),
                                         text(object, "document"),
                                         jsonIsTrueAt(object, "emitente_found")};
    // Without an object here the candidate keeps its default empty object, so the field can be
    // searched by key either way.
    const auto emitente = object.find("emitente");
    if (emitente != object.end() && emitente->is_object())
        candidate.emitente = *emitente;
    return candidate;
}

RetaguardaPreview RetaguardaPreview::fromJson(const Json &payload) {
    RetaguardaPreview preview;
    preview.source_dir = text(payload, "source_dir");
    preview.source_hash = text(payload, "source_hash");

    const auto company = payload.find("main_company");
    // An absent, null or otherwise shaped company leaves the optional empty instead of failing the
    // reading.
    if (company != payload.end() && company->is_object())
        preview.main_company = RetaguardaCompany::fromJson(*company);

    preview.branches = objectsAt<RetaguardaBranch>(payload, "branches");

    const auto counts = payload.find("counts");
    if (counts != payload.end() && !counts->is_null()) {
        if (!counts->is_object())
            throw Failure::program(
                QStringLiteral("Leitura da retaguarda invalida: counts deveria ser um objeto."));
        // A value that is no whole number still gets its entry, with 0, so the label is not lost.
        for (const auto &[label, value] : counts->items())
            preview.counts.append({QString::fromStdString(label), jsonWholeNumber(value)});
    }

    const auto tables = payload.find("tables");
    // Tables are read leniently: a wrong kind leaves the list empty, and a summary that is not an
    // object is skipped.
    if (tables != payload.end() && tables->is_object())
        for (const auto &[name, summary] : tables->items())
            if (summary.is_object())
                preview.tables.append(
                    RetaguardaTableSummary::fromJson(QString::fromStdString(name), summary));

    preview.warnings = textsAt(payload, "warnings");
    preview.blockers = textsAt(payload, "blockers");
    preview.can_import_registrations = jsonIsTrueAt(payload, "can_import_registrations");
    preview.can_import_movements = jsonIsTrueAt(payload, "can_import_movements");
    preview.company_candidates =
        objectsAt<RetaguardaCompanyCandidate>(payload, "company_candidates");
    return preview;
}

// The order of the labels decides, not that of the counts: with labels A, B and counts B=7, A=3
// the result is 3. A label present with 0 also ends the search.
std::int64_t retaguardaCount(const RetaguardaPreview &preview, const QStringList &labels) {
    for (const QString &label : labels)
        for (const auto &[name, count] : preview.counts)
            if (name == label)
                return count;
    return 0;
}

QString retaguardaCityState(const RetaguardaCompany &company) {
    QStringList parts;
    // Skipping empty parts avoids a stray slash: "Recife" and "PE" give "Recife/PE", an empty city
    // and "PE" give "PE".
    for (const QString *part : {&company.city, &company.state})
        if (!part->isEmpty())
            parts << *part;
    return parts.join(u'/');
}

QString retaguardaTableState(const RetaguardaTableSummary &table) {
    // Being found outranks being required: 120 active and 3 deleted rows read "120 ativos, 3
    // deletados" for either kind of table.
    if (table.found)
        return QStringLiteral("%1 ativos, %2 deletados")
            .arg(table.active_count)
            .arg(table.deleted_count);
    return table.required ? QStringLiteral("obrigatorio nao encontrado")
                          : QStringLiteral("nao encontrado");
}
