/*
 * Holds what a person has settled for each company and decides when the whole set may be
 * confirmed. The constructor fills one working entry per legacy_id from the reading; edits and
 * ticks withdraw or restore the confirmation, and a successful search grants it. These changes
 * emit changed(), so that a listener can read the texts and rules afresh. resolution() turns the
 * entries into JSON and needs canConfirm() to be true first.
 */
#include "backoffice_import/RetaguardaCompanyDialogModel.h"

#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/JsonValues.h"

RetaguardaCompanyDialogModel::RetaguardaCompanyDialogModel(
    QList<RetaguardaCompanyCandidate> candidates, QString principalChoice, Lookup lookup,
    Notify notify)
    : m_candidates(std::move(candidates))
    , m_principal(std::move(principalChoice))
    , m_lookup(std::move(lookup))
    , m_notify(std::move(notify)) {
    // Companies the reading already matched to an issuer start confirmed. Two candidates with one
    // legacy_id would share an entry, holding the later one's values.
    for (const RetaguardaCompanyCandidate &candidate : m_candidates)
        m_working[candidate.legacy_id] =
            Working{candidate.document, candidate.emitente_found, false, candidate.emitente};
}

const RetaguardaCompanyDialogModel::Working &
RetaguardaCompanyDialogModel::working(int index) const {
    return m_working.at(m_candidates.at(index).legacy_id);
}

RetaguardaCompanyDialogModel::Working &RetaguardaCompanyDialogModel::workingAt(int index) {
    return m_working.at(m_candidates.at(index).legacy_id);
}

void RetaguardaCompanyDialogModel::choosePrincipal(const QString &legacyId) {
    if (legacyId == m_principal)
        return;
    m_principal = legacyId;
    Q_EMIT changed();
}

QString RetaguardaCompanyDialogModel::companyTitle(int index) const {
    const RetaguardaCompanyCandidate &candidate = m_candidates.at(index);
    return candidate.legacy_id + QStringLiteral(" - ") + candidate.name;
}

QString RetaguardaCompanyDialogModel::originalDocumentLine(int index) const {
    const QString &document = m_candidates.at(index).document;
    return document.isEmpty() ? QString() : QStringLiteral("CNPJ/CPF da base antiga: ") + document;
}

QString RetaguardaCompanyDialogModel::documentLabel(int index) const {
    return working(index).documentChanged
               ? QStringLiteral("CNPJ/CPF novo para buscar no w_nfe.emitente")
               : QStringLiteral("CNPJ/CPF para buscar no w_nfe.emitente");
}

// The field is locked just while the company stands on the reading's own match; ticking the
// document change unlocks it, and a reading without an issuer leaves it open.
bool RetaguardaCompanyDialogModel::documentReadOnly(int index) const {
    return !working(index).documentChanged && m_candidates.at(index).emitente_found;
}

QString RetaguardaCompanyDialogModel::statusLine(int index) const {
    const Working &state = working(index);
    if (!state.confirmed)
        return QStringLiteral("Pendente: ajuste o documento e busque no w_nfe.emitente.");
    return (state.documentChanged ? QStringLiteral("Troca confirmada")
                                  : QStringLiteral("Confirmado")) +
           QStringLiteral(": ") + jsonTextAt(state.issuer, "legal_name") + QStringLiteral(" | ") +
           jsonTextAt(state.issuer, "city") + QStringLiteral("/") +
           jsonTextAt(state.issuer, "state");
}

// New text withdraws the confirmation, even when it differs by a single space. The former issuer
// stays in the entry, but statusLine() hides it while the company is pending.
void RetaguardaCompanyDialogModel::editDocument(int index, const QString &text) {
    if (!valid(index))
        return;
    Working &state = workingAt(index);
    state.document = text;
    state.confirmed = false;
    Q_EMIT changed();
}

// Both directions replace the whole entry. Ticking leaves an empty document, no issuer and a
// pending company, so a search is needed before confirming.
void RetaguardaCompanyDialogModel::setDocumentChanged(int index, bool ticked) {
    if (!valid(index))
        return;
    const RetaguardaCompanyCandidate &candidate = m_candidates.at(index);
    Working &state = workingAt(index);
    if (ticked)
        state = Working{QString(), false, true, Json::object()};
    else // back to exactly what the service reported
        state = Working{candidate.document, candidate.emitente_found, false, candidate.emitente};
    Q_EMIT changed();
}

QCoro::Task<> RetaguardaCompanyDialogModel::search(int index) {
    if (!valid(index))
        co_return;
    // Keeps the model alive across the wait, even when the dialog that shared it is gone; without
    // it, the lines after co_await could touch a destroyed object.
    auto self = shared_from_this();
    const QString legacyId = m_candidates.at(index).legacy_id;
    const QString document = workingAt(index).document.trimmed();
    Json issuer;
    QString failure;
    try {
        issuer = co_await m_lookup(document);
    } catch (...) {
        failure = cleanRetaguardaError(displayTextOf(std::current_exception()));
    }
    if (failure.isNull() && !issuer.is_object())
        failure = QStringLiteral("Nao encontrado");
    // Checked after the wait, because the dialog can close during it; a late answer then neither
    // notifies nor changes the entry.
    if (!m_open)
        co_return;
    if (!failure.isNull()) {
        if (m_notify)
            m_notify(failure);
        co_return;
    }
    Working &state = m_working.at(legacyId);
    state.issuer = std::move(issuer);
    state.confirmed = true;
    Q_EMIT changed();
}

// With a single company no drop-down is shown, so the main company has to arrive through the
// constructor; an empty one blocks confirmation.
bool RetaguardaCompanyDialogModel::canConfirm() const {
    if (m_principal.isEmpty())
        return false;
    for (const auto &[legacyId, state] : m_working)
        if (!state.confirmed)
            return false;
    return true;
}

Json RetaguardaCompanyDialogModel::resolution() const {
    Json entries = Json::array();
    for (const RetaguardaCompanyCandidate &candidate : m_candidates) {
        const Working &state = m_working.at(candidate.legacy_id);
        Json entry = Json::object();
        entry["legacy_id"] = candidate.legacy_id.toStdString();
        entry["original_document"] = candidate.document.toStdString();
        entry["document"] = state.document.trimmed().toStdString();
        entry["document_changed"] = state.documentChanged;
        entry["confirmed"] = true; // the dialog confirms only when every company is
        entry["emitente"] = state.issuer;
        entries.push_back(std::move(entry));
    }
    return entries;
}
