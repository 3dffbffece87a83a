/*
 * Holds what the import screen shows and runs its operations as coroutines. A reading starts in
 * beginReading(), which clears the old result and hands out a number, and ends in finishReading(),
 * which keeps the outcome only if that number is still the newest. An import starts in
 * confirmStartImport() and goes on in runFullImport(), which works on this same object. The public
 * coroutines take shared_from_this() first, so that the state outlives their co_awaits.
 */
#include "pos_import/CaxtorImportPageState.h"

#include "core/StartFolder.h"
#include "interaction/Interaction.h"
#include "pos_import/CaxtorImportPipeline.h"
#include "pos_import/CaxtorReader.h"
#include "service/Failure.h"
#include "service/HttpClient.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Built outside the coroutines: g++ 12 rejects braced lists of literals inside them.
FileFilter databaseFileFilter() {
    return {QStringLiteral("Banco SQLite"),
            {QStringLiteral("db"), QStringLiteral("sqlite"), QStringLiteral("sqlite3")}};
}

ConfirmDialog startConfirmation(QStringList lines) {
    return {QStringLiteral("Iniciar importacao?"), std::move(lines), QStringLiteral("Cancelar"),
            QStringLiteral("Comecar agora"), AcceptIcon::Play};
}

} // namespace

// Members are initialised in the order the class declares them, with m_settings ahead of
// m_sourceFile. The default path is read from the member because the parameter has been moved from
// by then.
CaxtorImportPageState::CaxtorImportPageState(Interaction &interaction, HttpClient &http,
                                             TrasvikSession session, Settings settings)
    : ScreenStateOf(interaction, http)
    , m_settings(std::move(settings))
    , m_sourceFile(m_settings.defaultSourceFile)
    , m_retaguardaUrl(std::move(session.serviceUrl))
    , m_retaguardaToken(std::move(session.token))
    , m_userName(std::move(session.userName)) {}

void CaxtorImportPageState::setImportProfile(ImportProfile profile) {
    if (profile == m_importProfile)
        return;
    m_importProfile = profile; // the stock option keeps its value
    Q_EMIT changed();
}

void CaxtorImportPageState::setImportStockQuantity(bool on) {
    if (on == m_importStockQuantity)
        return;
    m_importStockQuantity = on;
    Q_EMIT changed();
}

// m_importing covers stage 1 only, so this turns true again while later stages run.
// confirmStartImport() therefore tests m_running as well.
bool CaxtorImportPageState::canStart() const {
    return m_previewStatus == PreviewStatus::Ready && !m_importing;
}

bool CaxtorImportPageState::canGoBack() const {
    return !m_importing;
}

QString CaxtorImportPageState::startButtonText() const {
    return m_importing ? QStringLiteral("Importando...") : QStringLiteral("Iniciar importacao");
}

bool CaxtorImportPageState::stockOptionEnabled() const {
    return m_importProfile == ImportProfile::withoutMovements;
}

QString CaxtorImportPageState::stockOptionHint() const {
    return m_importProfile == ImportProfile::withoutMovements
               ? QStringLiteral(
                     "Cria inventario inicial para lastrear o saldo quando nao houver movimentos.")
               : QStringLiteral(
                     "Desativado com movimento: entradas, vendas e ajustes alimentam o estoque.");
}

QString CaxtorImportPageState::profileNote() const {
    return m_importProfile == ImportProfile::withMovements
               ? QStringLiteral(
                     "Importa cadastros, entradas, vendas, caixa, financeiro, XMLs e movimentos.")
               : QStringLiteral("Importa cadastros/configuracoes. Vendas, entradas, caixa, "
                                "financeiro e XMLs operacionais ficam fora.");
}

// City "Recife" with state "PE" gives "Recife/PE"; with an empty city it gives "PE", without a
// stray slash.
QString CaxtorImportPageState::cityState() const {
    if (!m_preview)
        return {};
    QStringList parts;
    for (const std::string *part : {&m_preview->company.city, &m_preview->company.state})
        if (!part->empty())
            parts << QString::fromStdString(*part);
    return parts.join(u'/');
}

QString CaxtorImportPageState::importWarningText() {
    return QStringLiteral("Importacao em andamento. Nao feche o trasvik e nao desligue o "
                          "computador ate a conclusao da etapa atual.");
}

QStringList CaxtorImportPageState::confirmationLines() const {
    if (!m_preview)
        return {};
    const CompanyPreview &company = m_preview->company;
    return {
        QString::fromStdString(company.trade_name.empty() ? company.legal_name
                                                          : company.trade_name),
        m_importProfile == ImportProfile::withMovements ? QStringLiteral("Tipo: com movimento")
                                                        : QStringLiteral("Tipo: sem movimento"),
        QStringLiteral("Importar estoque: ") +
            (m_importStockQuantity ? QStringLiteral("sim") : QStringLiteral("nao")),
        QStringLiteral("Depois de iniciar, nao feche o trasvik e nao desligue o computador ate a "
                       "conclusao."),
    };
}

QCoro::Task<> CaxtorImportPageState::loadInitialPreview() {
    auto self = shared_from_this();
    const std::uint64_t generation = beginReading();
    Q_EMIT changed();
    co_await finishReading(generation, m_sourceFile);
}

QCoro::Task<> CaxtorImportPageState::reloadCurrentPath() {
    auto self = shared_from_this();
    const std::uint64_t generation = beginReading();
    resetImportStages();
    Q_EMIT changed();
    co_await finishReading(generation, m_sourceFile);
}

QCoro::Task<> CaxtorImportPageState::pickDatabaseFile() {
    auto self = shared_from_this();
    // Not a conditional inside the co_await: g++ 12 destroys such temporaries twice.
    const QString initialFolder = dialogStartFolder(m_settings.defaultFolder);
    const std::optional<QString> picked =
        co_await m_interaction.pickOpenFile(initialFolder, databaseFileFilter());
    // The screen may close while the file dialog is open, so m_shown is tested before the path is
    // replaced.
    if (!picked || !m_shown)
        co_return;
    m_sourceFile = QDir::toNativeSeparators(*picked);
    const std::uint64_t generation = beginReading();
    resetImportStages();
    Q_EMIT changed();
    co_await finishReading(generation, m_sourceFile);
}

void CaxtorImportPageState::resetImportStages() {
    m_batchId.reset();
    m_importing = false;
}

QCoro::Task<> CaxtorImportPageState::confirmStartImport() {
    auto self = shared_from_this();
    if (!canStart() || m_running)
        co_return;
    const bool accepted = co_await m_interaction.confirm(startConfirmation(confirmationLines()));
    // The dialog was modal; still, only an import of a finished reading may start.
    if (!accepted || !m_shown || !canStart() || m_running)
        co_return;
    // Set for the whole run: after stage 1 only the progress dialog stands in the way.
    m_running = true;
    // Clears m_running on every way out, a thrown exception included; if it stayed set, no later
    // import could start. It is destroyed before self, which was declared first, so the flag it
    // refers to still exists.
    struct Cleared {
        bool &flag;
        ~Cleared() { flag = false; }
    } cleared{m_running};
    co_await runFullImport(self);
}

QCoro::Task<> CaxtorImportPageState::saveReport() {
    auto self = shared_from_this();
    if (!canSaveReport())
        co_return;
    // Built before the co_await: g++ 12 destroys temporaries of its operand twice.
    std::function<bool()> shown = [self] { return self->m_shown; };
    QCoro::Task<> saving = saveImportReport(m_interaction, m_report, m_reportWriter, shown);
    co_await saving;
}

// Raising the number is what makes a reading still under way outdated. That reading is not
// cancelled: it runs to its end and finishReading() drops its result.
std::uint64_t CaxtorImportPageState::beginReading() {
    m_previewStatus = PreviewStatus::Loading;
    m_preview.reset();
    m_previewError.clear();
    return ++m_readingGeneration;
}

// The path is taken by value, so picking another file during the reading cannot change it here. If
// reading 1 is still running when a reload starts reading 2, then 1 returns, finds 1 != 2 and
// leaves without touching the status, even if it failed.
QCoro::Task<> CaxtorImportPageState::finishReading(std::uint64_t generation, QString path) {
    std::optional<CaxtorPreview> preview;
    QString error;
    try {
        preview = co_await CaxtorReader::loadFromPath(path);
    } catch (...) {
        error = displayTextOf(std::current_exception());
    }
    // A newer reading replaced this one, or the screen is gone: nothing to show.
    if (generation != m_readingGeneration || !m_shown)
        co_return;
    if (preview) {
        m_preview = std::move(preview);
        m_previewStatus = PreviewStatus::Ready;
    } else {
        m_previewError = error;
        m_previewStatus = PreviewStatus::Failed;
    }
    Q_EMIT changed();
}

void CaxtorImportPageState::setImporting(bool on) {
    m_importing = on;
    Q_EMIT changed();
}

// m_reportOffered is not cleared by clearReport(), so during the next run showsSaveReport() stays
// true while canSaveReport() is false.
void CaxtorImportPageState::offerReport(std::shared_ptr<const ImportReport> report) {
    m_report = std::move(report);
    m_reportOffered = true;
}
