#include "pos_import/CaxtorImportPageState.h"

#include "interaction/Interaction.h"
#include "pos_import/CaxtorImportPipeline.h"
#include "service/HttpClient.h"

CaxtorImportPageState::CaxtorImportPageState(Interaction &interaction, HttpClient &http,
                                             TrasvikSession session, Settings settings)
    : m_interaction(interaction)
    , m_http(http)
    , m_settings(std::move(settings))
    , m_sourceFile(m_settings.defaultSourceFile)
    , m_retaguardaUrl(session.serviceUrl)
    , m_retaguardaToken(session.token) {}

void CaxtorImportPageState::setImportProfile(ImportProfile) {}
void CaxtorImportPageState::setImportStockQuantity(bool) {}
bool CaxtorImportPageState::canStart() const {
    return false;
}
bool CaxtorImportPageState::canGoBack() const {
    return true;
}
QString CaxtorImportPageState::startButtonText() const {
    return {};
}
bool CaxtorImportPageState::stockOptionEnabled() const {
    return false;
}
QString CaxtorImportPageState::stockOptionHint() const {
    return {};
}
QString CaxtorImportPageState::profileNote() const {
    return {};
}
QString CaxtorImportPageState::cityState() const {
    return {};
}
QString CaxtorImportPageState::importWarningText() {
    return {};
}
QStringList CaxtorImportPageState::confirmationLines() const {
    return {};
}
QCoro::Task<> CaxtorImportPageState::loadInitialPreview() {
    co_return;
}
QCoro::Task<> CaxtorImportPageState::reloadCurrentPath() {
    co_return;
}
QCoro::Task<> CaxtorImportPageState::pickDatabaseFile() {
    co_return;
}
void CaxtorImportPageState::resetImportStages() {}
QCoro::Task<> CaxtorImportPageState::confirmStartImport() {
    co_return;
}
std::uint64_t CaxtorImportPageState::beginReading() {
    return 0;
}
QCoro::Task<> CaxtorImportPageState::finishReading(std::uint64_t, QString) {
    co_return;
}
