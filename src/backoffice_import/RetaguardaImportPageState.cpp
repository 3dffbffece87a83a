#include "backoffice_import/RetaguardaImportPageState.h"

#include "backoffice_import/FormatBytes.h"
#include "backoffice_import/PackageChunks.h"
#include "backoffice_import/RetaguardaCompanyDialogModel.h"
#include "backoffice_import/RetaguardaFiles.h"
#include "backoffice_import/RetaguardaPackage.h"
#include "backoffice_import/RetaguardaStaging.h"
#include "core/Base64.h"
#include "core/StartFolder.h"
#include "interaction/Interaction.h"
#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/HttpClient.h"
#include "service/JsonValues.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

namespace {

constexpr int processLogLimit = 120;
constexpr qint64 uploadLogStep = 5242880; // the upload log notes each 5 MiB boundary

// One constant serves both the instruction in confirmationLines and the phrase the dialog compares
// with, so the text a person is told to type cannot drift from the text that is accepted.
const QString movementPhrase = QStringLiteral("NYCNLOUF FPWTXQDJEL");

// Deletes the package when the upload ends, whichever way it ends (also when the coroutine
// is destroyed unfinished).
class PackageGuard {
public:
    // The guard keeps its own copy of the package, so the caller can go on using the path and size
    // of the original.
    explicit PackageGuard(RetaguardaPackage package)
        : m_package(std::move(package)) {}
    ~PackageGuard() { release(); }
    // Copying is disabled because two armed guards would each delete the same package.
    PackageGuard(const PackageGuard &) = delete;
    PackageGuard &operator=(const PackageGuard &) = delete;

    // Can be called early and more than once: the first call disarms the guard, and the
    // destructor's later call then does nothing.
    void release() {
        if (m_armed)
            deleteRetaguardaPackage(m_package);
        m_armed = false;
    }

private:
    RetaguardaPackage m_package;
    bool m_armed = true;
};

} // namespace

QString defaultRetaguardaFolder() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\CLI\\IMPORTAR");
#else
    return QStringLiteral("CLI/IMPORTAR");
#endif
}

RetaguardaImportPageState::RetaguardaImportPageState(Interaction &interaction, HttpClient &http,
                                                     TrasvikSession session, Settings settings)
    : ScreenStateOf(interaction, http)
    , m_settings(std::move(settings))
    , m_retaguardaUrl(std::move(session.serviceUrl))
    , m_retaguardaToken(std::move(session.token))
    , m_userName(std::move(session.userName)) {}

QString RetaguardaImportPageState::connectedLabel() const {
    return QStringLiteral("Conectado: ") + m_userName;
}

// Choosing movements clears the stock option before the signal goes out, so listeners never see
// the new profile with a stale option. Setting the current profile again emits nothing.
void RetaguardaImportPageState::setImportProfile(ImportProfile profile) {
    if (profile == m_importProfile)
        return;
    m_importProfile = profile;
    if (profile == ImportProfile::withMovements)
        m_importStockQuantity = false; // the option belongs to registrations only
    Q_EMIT changed();
}

void RetaguardaImportPageState::setImportStockQuantity(bool on) {
    if (on == m_importStockQuantity)
        return;
    m_importStockQuantity = on;
    Q_EMIT changed();
}

bool RetaguardaImportPageState::canStart() const {
    // The service judges a batch with movements when it starts; the screen only asks that
    // registrations are allowed.
    return m_readingState == ReadingState::Ready && m_preview &&
           m_preview->can_import_registrations && !m_starting;
}

bool RetaguardaImportPageState::canGoBack() const {
    return !m_starting;
}

// The chosen profile decides which permission counts. Without a preview both permissions are
// false, so either profile gives the blocked text.
QString RetaguardaImportPageState::importStatusLine() const {
    const bool registrations = m_preview && m_preview->can_import_registrations;
    const bool movements = m_preview && m_preview->can_import_movements;
    if (m_importProfile == ImportProfile::withMovements)
        return movements ? QStringLiteral("Movimentos liberados para confirmacao explicita.")
                         : QStringLiteral("Importacao bloqueada ate resolver os pontos acima.");
    return registrations ? QStringLiteral("Somente cadastros liberado para iniciar lote.")
                         : QStringLiteral("Importacao bloqueada ate resolver os pontos acima.");
}

bool RetaguardaImportPageState::importStatusAllowed() const {
    return m_preview && m_preview->can_import_registrations;
}

// Gives three lines with movements and four without, because the opening stock line appears just
// for registrations. The profile and stock option are read at the time of the call, while the
// company comes from the reading passed in.
QStringList RetaguardaImportPageState::confirmationLines(const RetaguardaPreview &reading) const {
    const bool movements = m_importProfile == ImportProfile::withMovements;
    QStringList lines;
    lines << (reading.main_company ? reading.main_company->legal_name
                                   : QStringLiteral("Empresa nao localizada"));
    lines << (movements ? QStringLiteral("Tipo: com movimento")
                        : QStringLiteral("Tipo: sem movimento"));
    if (!movements)
        lines << QStringLiteral("Estoque inicial: ") +
                     (m_importStockQuantity ? QStringLiteral("sim") : QStringLiteral("nao"));
    lines << (movements ? QStringLiteral("Com movimento importa vendas, entradas, caixa e "
                                         "financeiro. Digite ") +
                              movementPhrase + QStringLiteral(" para continuar.")
                        : QStringLiteral("Sem movimento importa somente cadastros. Depois nao "
                                         "complemente movimento nesse mesmo lote."));
    return lines;
}

// Emits changed() itself, so callers need no signal of their own for a log line. Once the screen
// is hidden, messages are dropped.
void RetaguardaImportPageState::appendProcessLog(const QString &message) {
    if (!m_shown)
        return;
    // The clock setting may hold an empty function, and calling that would throw, hence the
    // fallback to the system time.
    const QTime now = m_settings.clock ? m_settings.clock() : QTime::currentTime();
    m_processLog.append(QStringLiteral("[") + now.toString(QStringLiteral("HH:mm:ss")) +
                        QStringLiteral("] ") + message);
    // Drops lines from the front, oldest first: with 121 lines it removes 121 - 120 = 1.
    if (m_processLog.size() > processLogLimit)
        m_processLog.remove(0, m_processLog.size() - processLogLimit);
    Q_EMIT changed();
}

void RetaguardaImportPageState::setReadingProgress(double fraction, const QString &status) {
    if (!m_shown)
        return;
    m_readingFraction = fraction;
    m_readingStatus = status;
    Q_EMIT changed();
}

// Forgetting the upload makes the next reading pack and send the files again, even for the same
// folder. Emits nothing and leaves the old preview and reading state in place; callers follow up
// with beginReading and signal the change.
void RetaguardaImportPageState::resetForNewReading() {
    m_principalLegacyId.reset();
    m_companyResolution = Json::array();
    m_uploadedSourceDir.reset();
    m_uploadedFolder.reset();
    m_readingStatus.clear();
    m_readingFraction = 0;
    m_processLog.clear();
}

// Returns the number that identifies this reading. If reading 4 is still running when another
// begins, the counter becomes 5, and finishReading(4) later finds the mismatch and discards its
// result. Emits nothing, so the caller must signal the Running state.
std::uint64_t RetaguardaImportPageState::beginReading() {
    m_readingState = ReadingState::Running;
    m_preview.reset();
    m_readingError.clear();
    return ++m_readingGeneration;
}

// Turns every outcome of scanDirectory into state, so no scan failure escapes to the caller. It
// takes no shared pointer of its own: the calling operation holds one for as long as it awaits
// this.
QCoro::Task<> RetaguardaImportPageState::finishReading(std::uint64_t generation) {
    std::optional<RetaguardaPreview> preview;
    QString error;
    try {
        preview = co_await scanDirectory();
    } catch (...) {
        error = displayTextOf(std::current_exception());
    }
    // A newer reading replaced this one, or the screen is gone: nothing to show.
    if (generation != m_readingGeneration || !m_shown)
        co_return;
    if (preview) {
        // The preview is immutable and shared, so a batch confirmation in progress can keep its
        // reading after m_preview is reset or replaced.
        m_preview = std::make_shared<const RetaguardaPreview>(std::move(*preview));
        m_readingState = ReadingState::Ready;
    } else {
        m_readingError = error;
        m_readingState = ReadingState::Failed;
    }
    Q_EMIT changed();
}

QCoro::Task<> RetaguardaImportPageState::pickDirectory() {
    auto self = shared_from_this();
    // Not a conditional inside the co_await: g++ 12 destroys such temporaries twice.
    const QString initialFolder = dialogStartFolder(m_settings.defaultFolder);
    const std::optional<QString> picked = co_await m_interaction.pickFolder(initialFolder);
    if (!picked || picked->trimmed().isEmpty() || !m_shown)
        co_return;
    m_selectedFolder = *picked;
    resetForNewReading();
    Q_EMIT changed();
    appendProcessLog(QStringLiteral("Pasta selecionada: ") + m_selectedFolder);
    const std::uint64_t generation = beginReading();
    Q_EMIT changed();
    co_await finishReading(generation);
}

QCoro::Task<> RetaguardaImportPageState::reloadCurrentDirectory() {
    auto self = shared_from_this();
    if (m_selectedFolder.trimmed().isEmpty()) {
        notifyShown(QStringLiteral("Selecione a pasta da base primeiro."));
        co_return;
    }
    resetForNewReading();
    Q_EMIT changed();
    appendProcessLog(QStringLiteral("Atualizando leitura da pasta: ") + m_selectedFolder);
    const std::uint64_t generation = beginReading();
    Q_EMIT changed();
    co_await finishReading(generation);
}

QCoro::Task<RetaguardaPreview> RetaguardaImportPageState::scanDirectory() {
    auto self = shared_from_this();
    if (m_selectedFolder.trimmed().isEmpty())
        throw Failure::program(QStringLiteral("Selecione a pasta da base primeiro."));
    try {
        const QString remote = co_await uploadRetaguardaDirectory();
        appendProcessLog(QStringLiteral("Upload pronto. Lendo base no servidor..."));
        Json body = Json::object();
        body["source_dir"] = remote.toStdString();
        const ApiAnswer answer =
            co_await endpoint().send(QStringLiteral("/api/base-import/retaguarda/scan"), body);
        answer.require(QStringLiteral("Falha ao rastrear a retaguarda"));
        RetaguardaPreview preview = RetaguardaPreview::fromJson(answer.payload);
        appendProcessLog(QStringLiteral("Base lida com sucesso."));
        co_return preview;
    } catch (...) {
        appendProcessLog(QStringLiteral("Erro: ") +
                         cleanRetaguardaError(displayTextOf(std::current_exception())));
        throw;
    }
}

QCoro::Task<QString> RetaguardaImportPageState::uploadRetaguardaDirectory() {
    auto self = shared_from_this();
    // The folder whose package this is, even if another one is picked meanwhile.
    const QString folder = m_selectedFolder;
    if (m_uploadedSourceDir && m_uploadedFolder == folder) {
        appendProcessLog(QStringLiteral("Usando pacote ja enviado para esta pasta."));
        co_return *m_uploadedSourceDir;
    }
    const QStringList files = retaguardaFilesToUpload(folder);
    if (files.isEmpty())
        throw Failure::program(
            QStringLiteral("Nenhum arquivo .and/.dbf da retaguarda encontrado nessa pasta."));
    appendProcessLog(QStringLiteral("Arquivos encontrados para envio: %1.").arg(files.size()));
    const QString uploadId =
        retaguardaUploadId(m_userName, folder, QDateTime::currentMSecsSinceEpoch());

    RetaguardaPackage package = co_await createRetaguardaZip(files);
    m_packagedFiles = files;
    m_packageSize = package.size;
    appendProcessLog(QStringLiteral("Enviando ZIP: ") + formatBytes(package.size) +
                     QStringLiteral("."));
    const QString remote = co_await sendRetaguardaPackage(std::move(package), uploadId);

    m_uploadedSourceDir = remote;
    m_uploadedFolder = folder;
    appendProcessLog(QStringLiteral("Upload concluido. Pasta remota: ") + remote);
    setReadingProgress(1, QStringLiteral("Arquivos enviados. Lendo base..."));
    co_return remote;
}

// Covers the first 15% of the progress bar; sendRetaguardaPackage continues from there. The
// progress callback captures the raw this pointer, which stays valid because self lives in the
// coroutine frame until packing ends.
QCoro::Task<RetaguardaPackage> RetaguardaImportPageState::createRetaguardaZip(QStringList files) {
    auto self = shared_from_this();
    appendProcessLog(QStringLiteral("Compactando arquivos da base..."));
    const RetaguardaPackage package = co_await createRetaguardaPackage(
        std::move(files), [this](int index, int count, const QString &bareName) {
            // The index counts from zero, so progress reflects files already finished while the
            // text names the current one. For index 2 of 10 the bar is at 2 / 10 * 0.15 = 0.03 and
            // the text shows (3/10).
            setReadingProgress(
                double(index) / count * 0.15,
                QStringLiteral("Compactando %1 (%2/%3)").arg(bareName).arg(index + 1).arg(count));
        });
    appendProcessLog(QStringLiteral("ZIP criado: ") + formatBytes(package.size) +
                     QStringLiteral("."));
    setReadingProgress(0.15, QStringLiteral("Pacote criado: ") + formatBytes(package.size) +
                                 QStringLiteral(". Iniciando envio..."));
    co_return package;
}

QCoro::Task<QString> RetaguardaImportPageState::sendRetaguardaPackage(RetaguardaPackage package,
                                                                      QString uploadId) {
    auto self = shared_from_this();
    PackageGuard guard(package);
    const qint64 total = package.size;
    std::optional<PackageChunkReader> reader;
    reader.emplace(package.path);
    qint64 offset = 0;
    qint64 sent = 0; // bytes the service acknowledged
    std::optional<QString> remote;

    while (offset < total) {
        const QByteArray bytes = reader->read(std::min(total - offset, chunkSize));
        if (bytes.isEmpty())
            break;
        const qint64 next = offset + bytes.size();
        const bool done = next >= total;

        const double fraction =
            total > 0 ? 0.15 + std::clamp(double(sent) / double(total), 0.0, 0.99) * 0.84 : 0.15;
        setReadingProgress(fraction, QStringLiteral("Enviando pacote: ") + formatBytes(sent) +
                                         QStringLiteral(" de ") + formatBytes(total) +
                                         QStringLiteral(" (%1%)").arg(qRound(fraction * 100)));

        Json body = Json::object();
        body["upload_id"] = uploadId.toStdString();
        body["file_name"] = "retaguarda_base.zip";
        body["offset"] = offset;
        body["total_size"] = total;
        body["chunk_base64"] = base64Of(std::string_view(bytes.constData(), bytes.size()));
        body["done"] = done;
        const ApiAnswer answer = co_await endpoint().send(
            QStringLiteral("/api/base-import/retaguarda/upload-file"), std::move(body));
        answer.require(QStringLiteral("Falha ao enviar arquivo da retaguarda."));
        if (std::optional<QString> given = uploadAnswerSourceDir(answer.payload))
            remote = std::move(given);

        const qint64 previous = sent;
        sent += bytes.size();
        if (done || previous == 0 || sent % uploadLogStep < bytes.size())
            appendProcessLog(QStringLiteral("Enviado ") + formatBytes(sent) +
                             QStringLiteral(" de ") + formatBytes(total) + QStringLiteral("."));
        offset = next;
    }

    reader.reset(); // closed before it is deleted (Windows keeps open files)
    guard.release();
    if (!remote || remote->isEmpty())
        throw Failure::program(
            QStringLiteral("Upload concluido, mas a API nao retornou a pasta remota."));
    co_return *remote;
}

QCoro::Task<> RetaguardaImportPageState::showFilesDialog() {
    auto self = shared_from_this();
    if (!m_shown || !m_preview)
        co_return;
    RetaguardaFilesDialog dialog;
    for (const RetaguardaTableSummary &table : m_preview->tables)
        dialog.lines.append({table.label, retaguardaTableState(table)});
    co_await m_interaction.showRetaguardaFiles(std::move(dialog));
}

QCoro::Task<> RetaguardaImportPageState::confirmStartImport() {
    auto self = shared_from_this();
    if (!canStart())
        co_return;
    const std::shared_ptr<const RetaguardaPreview> reading = m_preview;
    const bool resolved = co_await resolveRetaguardaCompanies(reading);
    if (!resolved || !m_shown)
        co_return;

    const bool movements = m_importProfile == ImportProfile::withMovements;
    PhraseDialog dialog;
    dialog.title = QStringLiteral("Iniciar lote de retaguarda?");
    dialog.lines = confirmationLines(*reading);
    if (movements) {
        dialog.fieldLabel = QStringLiteral("Confirmacao");
        dialog.phrase = movementPhrase;
    }
    dialog.cancelText = QStringLiteral("Cancelar");
    dialog.acceptText = QStringLiteral("Iniciar lote");
    dialog.acceptIcon = AcceptIcon::Play;
    dialog.keepOpenOnMismatch = true;
    const bool accepted = co_await m_interaction.confirmPhrase(std::move(dialog));
    if (!accepted || !m_shown || m_starting)
        co_return;
    co_await startImport(reading);
}

QCoro::Task<bool> RetaguardaImportPageState::resolveRetaguardaCompanies(
    std::shared_ptr<const RetaguardaPreview> reading) {
    auto self = shared_from_this();
    if (!reading || reading->company_candidates.isEmpty())
        co_return true;

    QString principal;
    if (m_principalLegacyId)
        principal = *m_principalLegacyId;
    else if (reading->company_candidates.size() == 1)
        principal = reading->company_candidates.first().legacy_id;
    std::weak_ptr<RetaguardaImportPageState> weak = self;
    auto lookup = [weak](QString document) { return lookupIssuer(weak, std::move(document)); };
    auto notify = [weak](const QString &text) {
        if (auto state = weak.lock(); state && state->m_shown)
            state->m_interaction.notify(text);
    };
    auto model = std::make_shared<RetaguardaCompanyDialogModel>(
        reading->company_candidates, principal, std::move(lookup), std::move(notify));

    const bool confirmed = co_await m_interaction.resolveRetaguardaCompanies(model);
    model->setOpen(false);
    if (confirmed) {
        m_principalLegacyId = model->principalChoice();
        m_companyResolution = model->resolution();
        announce();
    }
    co_return confirmed;
}

QCoro::Task<Json>
RetaguardaImportPageState::lookupIssuer(std::weak_ptr<RetaguardaImportPageState> weak,
                                        QString document) {
    const auto state = weak.lock();
    if (!state || !state->m_shown)
        throw Failure::program(QStringLiteral("Nao encontrado"));
    Json body = Json::object();
    body["document"] = document.toStdString();
    const ApiAnswer answer = co_await state->endpoint().send(
        QStringLiteral("/api/base-import/retaguarda/emitente-lookup"), std::move(body));
    co_return foundIssuer(answer);
}

QCoro::Task<> RetaguardaImportPageState::saveReport() {
    auto self = shared_from_this();
    if (!canSaveReport())
        co_return;
    // Built before the co_await: g++ 12 destroys temporaries of its operand twice.
    std::function<bool()> shown = [self] { return self->m_shown; };
    QCoro::Task<> saving = saveImportReport(m_interaction, m_report, m_reportWriter, shown);
    co_await saving;
}

QCoro::Task<>
RetaguardaImportPageState::startImport(std::shared_ptr<const RetaguardaPreview> reading) {
    auto self = shared_from_this();
    if (m_starting) // one batch at a time, whoever asks
        co_return;
    co_await runRetaguardaStaging(self, std::move(reading));
}

void RetaguardaImportPageState::setStarting(bool on) {
    m_starting = on;
    Q_EMIT changed();
}

void RetaguardaImportPageState::offerReport(std::shared_ptr<const ImportReport> report) {
    m_report = std::move(report);
    m_reportOffered = true;
}
