#include "pos_import/CaxtorImportPipeline.h"

#include "interaction/Interaction.h"
#include "pos_import/CaxtorImportPageState.h"
#include "pos_import/CaxtorImportReading.h"
#include "pos_import/DatabaseHash.h"
#include "pos_import/JsonTextWriter.h"
#include "pos_import/RecordJson.h"
#include "progress/ProgressObservable.h"
#include "service/ApiPayload.h"
#include "service/BaseUrl.h"
#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/HeaderSets.h"
#include "service/HttpClient.h"
#include "service/Json.h"
#include "service/JsonValues.h"

#include <exception>
#include <optional>
#include <string>

namespace {

constexpr int totalSteps = 10;

// Raised at the next step once the screen is gone: the run ends without showing anything.
struct ScreenGone {};

// What a chunked stage shows: its step, the progress of each slice and, for some stages,
// the progress shown instead when the list is empty.
struct ChunkedStage {
    CaxtorRecordKind kind;
    int sliceSize;
    const char *path;
    const char *listKey;
    int step;
    QString title;
    QString message;
    QString fallback;
    std::optional<std::pair<QString, QString>> whenEmpty;
};

} // namespace

// One run of the point-of-sale import. Holds the screen state alive until it ends.
class CaxtorImportRun {
public:
    explicit CaxtorImportRun(std::shared_ptr<CaxtorImportPageState> state)
        : m_state(std::move(state)) {}

    QCoro::Task<> run();

private:
    QCoro::Task<std::optional<std::int64_t>> startImport();
    QCoro::Task<> runStages();
    QCoro::Task<> createTaxProfiles();
    QCoro::Task<> importCatalogs();
    QCoro::Task<> sendChunks(ChunkedStage stage);
    QCoro::Task<> post(const char *path, QByteArray body, QString fallback);

    bool shown() const { return m_state->m_shown; }
    void requireShown() const {
        if (!shown())
            throw ScreenGone{};
    }
    void beginStage(QString label, int step, QString title, QString message);
    void publish(int step, QString title, QString message,
                 std::optional<std::int64_t> current = std::nullopt,
                 std::optional<std::int64_t> total = std::nullopt);
    void closeDialog();
    QByteArray batchOnlyBody() const;

    std::shared_ptr<CaxtorImportPageState> m_state;
    std::shared_ptr<ProgressObservable> m_progress;
    std::unique_ptr<ProgressDialogHandle> m_dialog;
    QString m_stageLabel;
    std::int64_t m_batchId = 0;
    std::shared_ptr<CaxtorImportReading> m_reading;
};

QCoro::Task<> runFullImport(std::shared_ptr<CaxtorImportPageState> state) {
    CaxtorImportRun run(std::move(state));
    co_await run.run();
}

QCoro::Task<> CaxtorImportRun::run() {
    if (!shown() || !m_state->m_preview)
        co_return;

    m_stageLabel = QStringLiteral("Preparando importacao");
    m_progress = std::make_shared<ProgressObservable>(std::make_shared<const ImportProgress>(
        ImportProgress{1, totalSteps, QStringLiteral("Preparando importacao"),
                       QStringLiteral("Validando empresa e base selecionada..."), std::nullopt,
                       std::nullopt, false}));
    m_dialog = m_state->m_interaction.openProgress(m_progress);

    std::exception_ptr failure;
    try {
        const std::optional<std::int64_t> batch = co_await startImport();
        if (batch) {
            m_batchId = *batch;
            co_await runStages();
        }
    } catch (const ScreenGone &) {
    } catch (...) {
        failure = std::current_exception();
    }

    closeDialog();
    m_reading.reset();
    if (failure && shown()) {
        co_await m_state->m_interaction.showMessage(QStringLiteral("Importacao interrompida"),
                                                    QStringLiteral("Parou em: ") + m_stageLabel +
                                                        QStringLiteral("\n\nErro: ") +
                                                        cleanError(displayTextOf(failure)));
    }
    m_progress.reset();
}

QCoro::Task<std::optional<std::int64_t>> CaxtorImportRun::startImport() {
    beginStage(QStringLiteral("Etapa 1/10 - empresa e lote"), 1,
               QStringLiteral("Importando empresa"),
               QStringLiteral("Criando ou vinculando empresa e abrindo lote..."));
    CaxtorImportPageState &state = *m_state;
    state.m_importing = true;
    Q_EMIT state.changed();

    std::optional<std::int64_t> batch;
    try {
        const QString sourceFile = state.m_sourceFile;
        const QString hash = co_await databaseHash(sourceFile);
        requireShown();
        const CaxtorPreview &preview = *state.m_preview;

        Json body = Json::object();
        body["source_file"] = sourceFile.toStdString();
        body["source_hash"] = hash.toStdString();
        body["import_profile"] = importProfileWireText(state.m_importProfile).toStdString();
        body["import_stock_quantity"] = state.m_importStockQuantity;
        body["company"] = preview.company.toJson();
        body["counts"] = preview.countsJson();

        const HttpResponse response = co_await state.m_http.post(
            oneSlashBaseUrl(state.m_retaguardaUrl) +
                QStringLiteral("/api/base-import/caxtor/start"),
            tokenHeaders(state.m_retaguardaToken), QByteArray::fromStdString(body.dump()));
        const Json payload = decodeApiPayload(response);

        if (isApiSuccess(response, payload)) {
            const std::int64_t number = jsonWholeNumberAt(payload, "batch_id");
            if (number <= 0)
                throw Failure::program(QStringLiteral(
                    "A API nao informou o numero do lote. Importacao nao iniciada."));
            if (shown()) {
                state.m_batchId = number;
                const bool created = jsonTextAt(payload, "company_action") == u"created";
                state.m_interaction.notify(
                    QStringLiteral("Etapa 1 concluida. Empresa %1 e lote #%2 aberto.")
                        .arg(created ? QStringLiteral("criada") : QStringLiteral("vinculada"))
                        .arg(number));
            }
            batch = number;
        } else {
            const std::int64_t existing = jsonWholeNumberAt(payload, "existing_batch_id");
            if (!jsonIsTrueAt(payload, "duplicate") || existing <= 0)
                requireApiSuccess(response, payload, QStringLiteral("Falha ao iniciar importacao"));
            if (shown()) {
                state.m_batchId = existing;
                state.m_interaction.notify(
                    QStringLiteral("Lote #%1 ja estava aberto. Retomando.").arg(existing));
            }
            batch = existing;
        }
    } catch (const ScreenGone &) {
    } catch (...) {
        // Shown unchanged: a program failure keeps its "Exception: " prefix here.
        if (shown())
            state.m_interaction.notify(displayTextOf(std::current_exception()));
    }

    if (shown()) {
        state.m_importing = false;
        Q_EMIT state.changed();
    }
    co_return batch;
}

QCoro::Task<> CaxtorImportRun::runStages() {
    co_await createTaxProfiles();

    beginStage(QStringLiteral("Etapa 3/10 - clientes e fornecedores"), 3,
               QStringLiteral("Lendo participantes"),
               QStringLiteral("Abrindo clientes e fornecedores do CAXTOR..."));
    m_reading = co_await CaxtorImportReading::open(m_state->m_sourceFile);
    co_await sendChunks({CaxtorRecordKind::Participants, caxtor_slices::participants,
                         "participants", "participants", 3,
                         QStringLiteral("Importando participantes"),
                         QStringLiteral("Enviando clientes e fornecedores para o retaguarda..."),
                         QStringLiteral("Falha ao importar participantes"), std::nullopt});

    beginStage(QStringLiteral("Etapa 4/10 - grupos e subgrupos"), 4,
               QStringLiteral("Importando grupos"),
               QStringLiteral("Criando categorias e subcategorias do CAXTOR..."));
    co_await importCatalogs();

    beginStage(QStringLiteral("Etapa 5/10 - produtos"), 5, QStringLiteral("Lendo produtos"),
               QStringLiteral("Abrindo tabela de produtos do CAXTOR..."));
    co_await sendChunks({CaxtorRecordKind::Products, caxtor_slices::products, "products",
                         "products", 5, QStringLiteral("Importando produtos"),
                         QStringLiteral("Enviando produtos para o retaguarda..."),
                         QStringLiteral("Falha ao importar produtos"), std::nullopt});

    // The profile and the option are fixed for the run from here on.
    const ImportProfile profile = m_state->m_importProfile;
    const bool stockOption = m_state->m_importStockQuantity;
    if (profile == ImportProfile::withMovements) {
        beginStage(QStringLiteral("Etapa 6/10 - saldo de abertura"), 6,
                   QStringLiteral("Calculando abertura"),
                   QStringLiteral("Conferindo saldo inicial antes dos movimentos..."));
        co_await sendChunks(
            {CaxtorRecordKind::OpeningStock, caxtor_slices::openingStock, "opening-stock",
             "products", 6, QStringLiteral("Importando abertura"),
             QStringLiteral("Criando saldo real anterior aos movimentos..."),
             QStringLiteral("Falha ao importar saldo de abertura"),
             std::pair{QStringLiteral("Saldo de abertura"),
                       QStringLiteral("Nenhum saldo de abertura necessario para os movimentos.")}});

        beginStage(QStringLiteral("Etapa 7/10 - entradas de estoque"), 7,
                   QStringLiteral("Importando entradas"),
                   QStringLiteral("Lendo entradas e itens de estoque do CAXTOR..."));
        co_await sendChunks(
            {CaxtorRecordKind::StockEntries, caxtor_slices::stockEntries, "stock-entries",
             "entries", 7, QStringLiteral("Importando entradas"),
             QStringLiteral("Enviando entradas e itens de estoque..."),
             QStringLiteral("Falha ao importar entradas de estoque"),
             std::pair{QStringLiteral("Entradas de estoque"),
                       QStringLiteral("Nenhuma entrada ativa encontrada na base CAXTOR.")}});

        beginStage(QStringLiteral("Etapa 8/10 - ajustes de estoque"), 8,
                   QStringLiteral("Importando ajustes"),
                   QStringLiteral("Lendo inventarios e ajustes do CAXTOR..."));
        co_await sendChunks(
            {CaxtorRecordKind::StockAdjustments, caxtor_slices::stockAdjustments,
             "stock-adjustments", "adjustments", 8, QStringLiteral("Importando ajustes"),
             QStringLiteral("Enviando inventarios e ajustes de estoque..."),
             QStringLiteral("Falha ao importar ajustes de estoque"),
             std::pair{QStringLiteral("Ajustes de estoque"),
                       QStringLiteral("Nenhum ajuste avulso encontrado na base CAXTOR.")}});

        beginStage(QStringLiteral("Etapa 9/10 - vendas e pagamentos"), 9,
                   QStringLiteral("Importando vendas"),
                   QStringLiteral("Lendo vendas, itens e formas de pagamento..."));
        co_await sendChunks({CaxtorRecordKind::Sales, caxtor_slices::sales, "sales", "sales", 9,
                             QStringLiteral("Importando vendas"),
                             QStringLiteral("Enviando vendas, itens e pagamentos..."),
                             QStringLiteral("Falha ao importar vendas"), std::nullopt});
    } else if (stockOption) {
        beginStage(QStringLiteral("Etapa 6/10 - estoque inicial"), 6,
                   QStringLiteral("Importando estoque inicial"),
                   QStringLiteral("Criando inventario inicial para lastrear saldos..."));
        co_await sendChunks(
            {CaxtorRecordKind::InitialStock, caxtor_slices::initialStock, "initial-stock",
             "products", 6, QStringLiteral("Importando estoque inicial"),
             QStringLiteral("Enviando saldos para o inventario inicial..."),
             QStringLiteral("Falha ao importar estoque inicial"),
             std::pair{QStringLiteral("Estoque inicial"),
                       QStringLiteral("Nenhum saldo inicial encontrado na base CAXTOR.")}});
    }

    beginStage(QStringLiteral("Etapa 10/10 - fotos dos produtos"), 10,
               QStringLiteral("Lendo fotos"),
               QStringLiteral("Abrindo fotos dos produtos do CAXTOR..."));
    co_await sendChunks({CaxtorRecordKind::Photos, caxtor_slices::photos, "photos", "photos", 10,
                         QStringLiteral("Importando fotos"),
                         QStringLiteral("Enviando fotos para o retaguarda..."),
                         QStringLiteral("Falha ao importar fotos"), std::nullopt});

    beginStage(QStringLiteral("Etapa 10/10 - finalizacao"), 10,
               QStringLiteral("Finalizando importacao"),
               QStringLiteral("Fechando lote e compactando dados temporarios..."));
    co_await post("complete", batchOnlyBody(), QStringLiteral("Falha ao finalizar importacao"));
}

QCoro::Task<> CaxtorImportRun::createTaxProfiles() {
    beginStage(QStringLiteral("Etapa 2/10 - grupos fiscais"), 2,
               QStringLiteral("Importando grupos fiscais"),
               QStringLiteral("Criando Simples tributado e Substituicao tributaria..."));
    if (!m_state->m_batchId) {
        m_state->m_interaction.notify(QStringLiteral("Inicie a etapa 1 antes dos grupos fiscais."));
        co_return;
    }
    co_await post("tax-profiles", batchOnlyBody(), QStringLiteral("Falha ao criar grupos fiscais"));
}

QCoro::Task<> CaxtorImportRun::importCatalogs() {
    const CaxtorCatalogs catalogs = co_await m_reading->catalogs();
    const std::int64_t count =
        std::int64_t(catalogs.categories.size() + catalogs.subcategories.size());
    publish(4, QStringLiteral("Importando grupos"),
            QStringLiteral("Enviando grupos e subgrupos..."), count, count);

    std::string body;
    JsonTextWriter writer(body);
    writer.beginObject();
    writer.key("batch_id");
    writer.integer(m_batchId);
    writer.key("categories");
    writer.beginArray();
    for (const CaxtorCategory &category : catalogs.categories)
        writeRecord(writer, category);
    writer.endArray();
    writer.key("subcategories");
    writer.beginArray();
    for (const CaxtorSubcategory &subcategory : catalogs.subcategories)
        writeRecord(writer, subcategory);
    writer.endArray();
    writer.endObject();
    co_await post("catalogs", QByteArray::fromStdString(body),
                  QStringLiteral("Falha ao importar grupos"));
}

QCoro::Task<> CaxtorImportRun::sendChunks(ChunkedStage stage) {
    std::shared_ptr<CaxtorSliceStream> stream =
        co_await m_reading->stream(stage.kind, stage.sliceSize);
    const std::int64_t total = stream->total();
    if (total == 0) {
        if (stage.whenEmpty)
            publish(stage.step, stage.whenEmpty->first, stage.whenEmpty->second);
        co_return;
    }

    const std::string head =
        "{\"batch_id\":" + std::to_string(m_batchId) + ",\"" + stage.listKey + "\":";
    std::int64_t sent = 0;
    while (std::optional<CaxtorSlice> slice = co_await stream->next()) {
        sent += slice->records;
        publish(stage.step, stage.title, stage.message, sent, total);
        QByteArray body;
        body.reserve(qsizetype(head.size() + slice->json.size() + 1));
        body.append(head.data(), qsizetype(head.size()));
        body.append(slice->json.data(), qsizetype(slice->json.size()));
        body.append('}');
        slice.reset(); // the text can be large (photos): keep only the body
        co_await post(stage.path, std::move(body), stage.fallback);
    }
}

QCoro::Task<> CaxtorImportRun::post(const char *path, QByteArray body, QString fallback) {
    requireShown();
    const CaxtorImportPageState &state = *m_state;
    const HttpResponse response = co_await state.m_http.post(
        oneSlashBaseUrl(state.m_retaguardaUrl) + QStringLiteral("/api/base-import/caxtor/") +
            QLatin1String(path),
        tokenHeaders(state.m_retaguardaToken), std::move(body));
    requireApiSuccess(response, decodeApiPayload(response), fallback);
}

void CaxtorImportRun::beginStage(QString label, int step, QString title, QString message) {
    requireShown();
    m_stageLabel = std::move(label);
    publish(step, std::move(title), std::move(message));
}

void CaxtorImportRun::publish(int step, QString title, QString message,
                              std::optional<std::int64_t> current,
                              std::optional<std::int64_t> total) {
    requireShown();
    ImportProgress progress;
    progress.step = step;
    progress.totalSteps = totalSteps;
    progress.title = std::move(title);
    progress.message = std::move(message);
    if (current)
        progress.currentRecord = int(*current);
    if (total)
        progress.totalRecords = int(*total);
    m_progress->assign(std::move(progress));
}

void CaxtorImportRun::closeDialog() {
    // The handle is released on every path; it closes the dialog at most once.
    if (m_dialog) {
        m_dialog->close();
        m_dialog.reset();
    }
}

QByteArray CaxtorImportRun::batchOnlyBody() const {
    return QByteArray("{\"batch_id\":") + QByteArray::number(qlonglong(m_batchId)) + '}';
}
