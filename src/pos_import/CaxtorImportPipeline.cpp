/*
 * Carries one import from the opened database to the closed batch. run() opens the progress
 * dialog, the report and the reading, gets a batch number from startImport(), and then sends the
 * stages in order as JSON posts that carry this number. Records come from CaxtorImportReading in
 * slices and pass through sendSlices() to post(), while the stage label, the progress and the
 * report are updated on the way. An exception in a stage unwinds to run(), which closes the dialog
 * and shows the last label reached; ScreenGone takes the same way but shows nothing.
 */
#include "pos_import/CaxtorImportPipeline.h"

#include "core/JsonTextWriter.h"
#include "core/RecordJson.h"
#include "interaction/Interaction.h"
#include "pos_import/CaxtorImportPageState.h"
#include "pos_import/CaxtorImportReading.h"
#include "pos_import/DatabaseHash.h"
#include "progress/ProgressObservable.h"
#include "report/ImportReport.h"
#include "service/Failure.h"
#include "service/FailureText.h"
#include "service/HttpClient.h"
#include "service/Json.h"
#include "service/JsonValues.h"

#include <QFileInfo>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

// The stage labels spell out the same number ("Etapa 3/10"), so they have to change together with
// it.
constexpr int totalSteps = 10;

// Raised at the next step once the screen is gone: the run ends without showing anything.
struct ScreenGone {};

// A stage's label (named by the failure dialog) and its stage-level progress.
struct Stage {
    // These texts are converted with QString::fromLatin1, so they are kept to plain ASCII. An
    // accented letter stored as UTF-8 takes two bytes and would show as two wrong characters.
    const char *label;
    int step;
    const char *title;
    const char *message;
    // The report's name of the stage when the label is not enough: the closing shares its
    // "Etapa 10/10" with the photos.
    const char *reportLabel = nullptr;
};

// A list sent in slices: the progress of each slice and, for some lists, the progress
// shown instead when the list is empty (no request then).
struct SlicedList {
    CaxtorRecordKind kind;
    int sliceSize;
    // The last part of the request address, while listKey names the array inside the body. The two
    // can differ: the opening stock goes to "opening-stock" but its records lie under "products".
    const char *path;
    const char *listKey;
    // Repeats the step of the Stage that runStages() begins just before sending this list. If the
    // two differed, the dialog would change step in the middle of a stage.
    int step;
    const char *title;
    const char *message;
    const char *fallback;
    // When this is null, an empty list publishes nothing and the stage's own title and message
    // stay on the dialog.
    const char *emptyTitle = nullptr;
    const char *emptyMessage = nullptr;
};

// The stages in run order. Constant data: coroutines get references that never dangle.
constexpr Stage preparing{"Preparando importacao", 1, "Preparando importacao",
                          "Validando empresa e base selecionada..."};
constexpr Stage companyAndBatch{"Etapa 1/10 - empresa e lote", 1, "Importando empresa",
                                "Criando ou vinculando empresa e abrindo lote..."};
constexpr Stage taxProfiles{"Etapa 2/10 - grupos fiscais", 2, "Importando grupos fiscais",
                            "Criando Simples tributado e Substituicao tributaria..."};
constexpr Stage participants{"Etapa 3/10 - clientes e fornecedores", 3, "Lendo participantes",
                             "Abrindo clientes e fornecedores do CAXTOR..."};
constexpr Stage catalogs{"Etapa 4/10 - grupos e subgrupos", 4, "Importando grupos",
                         "Criando categorias e subcategorias do CAXTOR..."};
constexpr Stage products{"Etapa 5/10 - produtos", 5, "Lendo produtos",
                         "Abrindo tabela de produtos do CAXTOR..."};
constexpr Stage openingStock{"Etapa 6/10 - saldo de abertura", 6, "Calculando abertura",
                             "Conferindo saldo inicial antes dos movimentos..."};
constexpr Stage stockEntries{"Etapa 7/10 - entradas de estoque", 7, "Importando entradas",
                             "Lendo entradas e itens de estoque do CAXTOR..."};
constexpr Stage stockAdjustments{"Etapa 8/10 - ajustes de estoque", 8, "Importando ajustes",
                                 "Lendo inventarios e ajustes do CAXTOR..."};
constexpr Stage sales{"Etapa 9/10 - vendas e pagamentos", 9, "Importando vendas",
                      "Lendo vendas, itens e formas de pagamento..."};
// Shares step 6 with openingStock, because a run sends at most one of the two. After it the
// progress goes straight from step 6 to step 10, since entries, adjustments and sales belong to
// the type with movements.
constexpr Stage initialStock{"Etapa 6/10 - estoque inicial", 6, "Importando estoque inicial",
                             "Criando inventario inicial para lastrear saldos..."};
constexpr Stage photos{"Etapa 10/10 - fotos dos produtos", 10, "Lendo fotos",
                       "Abrindo fotos dos produtos do CAXTOR..."};
constexpr Stage closing{"Etapa 10/10 - finalizacao", 10, "Finalizando importacao",
                        "Fechando lote e compactando dados temporarios...", "Fechamento do lote"};

constexpr SlicedList participantsList{CaxtorRecordKind::Participants,
                                      caxtor_slices::participants,
                                      "participants",
                                      "participants",
                                      3,
                                      "Importando participantes",
                                      "Enviando clientes e fornecedores para o retaguarda...",
                                      "Falha ao importar participantes"};
constexpr SlicedList productsList{CaxtorRecordKind::Products,
                                  caxtor_slices::products,
                                  "products",
                                  "products",
                                  5,
                                  "Importando produtos",
                                  "Enviando produtos para o retaguarda...",
                                  "Falha ao importar produtos"};
constexpr SlicedList openingStockList{CaxtorRecordKind::OpeningStock,
                                      caxtor_slices::openingStock,
                                      "opening-stock",
                                      "products",
                                      6,
                                      "Importando abertura",
                                      "Criando saldo real anterior aos movimentos...",
                                      "Falha ao importar saldo de abertura",
                                      "Saldo de abertura",
                                      "Nenhum saldo de abertura necessario para os movimentos."};
constexpr SlicedList stockEntriesList{CaxtorRecordKind::StockEntries,
                                      caxtor_slices::stockEntries,
                                      "stock-entries",
                                      "entries",
                                      7,
                                      "Importando entradas",
                                      "Enviando entradas e itens de estoque...",
                                      "Falha ao importar entradas de estoque",
                                      "Entradas de estoque",
                                      "Nenhuma entrada ativa encontrada na base CAXTOR."};
constexpr SlicedList stockAdjustmentsList{CaxtorRecordKind::StockAdjustments,
                                          caxtor_slices::stockAdjustments,
                                          "stock-adjustments",
                                          "adjustments",
                                          8,
                                          "Importando ajustes",
                                          "Enviando inventarios e ajustes de estoque...",
                                          "Falha ao importar ajustes de estoque",
                                          "Ajustes de estoque",
                                          "Nenhum ajuste avulso encontrado na base CAXTOR."};
constexpr SlicedList salesList{CaxtorRecordKind::Sales,
                               caxtor_slices::sales,
                               "sales",
                               "sales",
                               9,
                               "Importando vendas",
                               "Enviando vendas, itens e pagamentos...",
                               "Falha ao importar vendas"};
constexpr SlicedList initialStockList{CaxtorRecordKind::InitialStock,
                                      caxtor_slices::initialStock,
                                      "initial-stock",
                                      "products",
                                      6,
                                      "Importando estoque inicial",
                                      "Enviando saldos para o inventario inicial...",
                                      "Falha ao importar estoque inicial",
                                      "Estoque inicial",
                                      "Nenhum saldo inicial encontrado na base CAXTOR."};
constexpr SlicedList photosList{CaxtorRecordKind::Photos,
                                caxtor_slices::photos,
                                "photos",
                                "photos",
                                10,
                                "Importando fotos",
                                "Enviando fotos para o retaguarda...",
                                "Falha ao importar fotos"};

} // namespace

// One run of the point-of-sale import. Holds the screen state alive until it ends.
class CaxtorImportRun {
public:
    explicit CaxtorImportRun(std::shared_ptr<CaxtorImportPageState> state)
        : m_state(std::move(state)) {}

    QCoro::Task<> run();

private:
    // The batch number, or none when the batch could not be opened; the error has then already
    // been notified.
    QCoro::Task<std::optional<std::int64_t>> startImport();
    QCoro::Task<> runStages();
    QCoro::Task<> createTaxProfiles();
    QCoro::Task<> importCatalogs();
    // The run's reading of the database, one for every stage.
    QCoro::Task<> openReading();
    // The lists the stages of this run read.
    std::vector<CaxtorRecordKind> readLists() const;
    QCoro::Task<> sendSlices(const SlicedList &list);
    QCoro::Task<> post(const char *path, const std::string &body, const char *fallback);

    bool shown() const { return m_state->isShown(); }
    void requireShown() const {
        if (!shown())
            throw ScreenGone{};
    }
    void beginStage(const Stage &stage);
    void publish(int step, const char *title, const char *message,
                 std::optional<std::int64_t> current = std::nullopt,
                 std::optional<std::int64_t> total = std::nullopt);
    void closeDialog();
    std::string batchOnlyBody() const;
    void beginReport();
    // Hands the report of a run that completed or was interrupted (failureText) to the screen.
    void keepReport(const QString *failureText);

    std::shared_ptr<CaxtorImportPageState> m_state;
    // Shared with the progress dialog, which is given it once in run(); later steps assign new
    // values to the same object.
    std::shared_ptr<ProgressObservable> m_progress;
    std::unique_ptr<ProgressDialogHandle> m_dialog;
    // The last stage begun. run() names it in the failure message and keepReport() passes it to an
    // interrupted report.
    QString m_stageLabel;
    // The number that goes into the request bodies. It stays 0 until startImport() returns a
    // batch, and keepReport() takes 0 to mean that there is nothing to report.
    std::int64_t m_batchId = 0;
    std::shared_ptr<CaxtorImportReading> m_reading;
    std::shared_ptr<ImportReport> m_report;
    bool m_completed = false;
};

// The first call comes from run(), before any request. The calls from importCatalogs() and
// sendSlices() then find m_reading set and return at once, so the stages share one reading and its
// notice is shown once.
QCoro::Task<> CaxtorImportRun::openReading() {
    if (m_reading)
        co_return;
    m_reading =
        co_await CaxtorImportReading::open(m_state->sourceFile(), m_state->settings().reading);
    // The screen may have closed while the database was being opened, so this is tested before the
    // notice is shown.
    requireShown();
    if (!m_reading->notice().isEmpty())
        m_state->interaction().notify(m_reading->notice());
}

// The run object lives in this coroutine's frame. Its member coroutines use it through this, so
// the co_await has to finish before the frame, and the run with it, is destroyed.
QCoro::Task<> runFullImport(std::shared_ptr<CaxtorImportPageState> state) {
    CaxtorImportRun run(std::move(state));
    co_await run.run();
}

QCoro::Task<> CaxtorImportRun::run() {
    // beginReport() and startImport() dereference the preview without a test of their own, so a
    // run without one ends here, before a dialog opens.
    if (!shown() || !m_state->preview())
        co_return;

    m_stageLabel = QString::fromLatin1(preparing.label);
    ImportProgress first;
    first.step = preparing.step;
    first.totalSteps = totalSteps;
    first.title = QString::fromLatin1(preparing.title);
    first.message = QString::fromLatin1(preparing.message);
    // Filled with the first progress before the dialog gets it, so there is a step, a title and a
    // message to show while the database is still being opened.
    m_progress = std::make_shared<ProgressObservable>(
        std::make_shared<const ImportProgress>(std::move(first)));
    m_dialog = m_state->interaction().openProgress(m_progress);
    // Comes before the try block because startImport(), beginStage() and post() write to m_report
    // without checking it for null.
    beginReport();

    // C++ does not allow co_await inside a catch handler. The exception is kept here so that the
    // message can be awaited after the handlers.
    std::exception_ptr failure;
    try {
        // What the run reads is opened and checked before the batch, so that a database the
        // run could not read to the end stops it before anything is sent.
        co_await openReading();
        co_await m_reading->check(readLists());
        requireShown();
        const std::optional<std::int64_t> batch = co_await startImport();
        if (batch) {
            m_batchId = *batch;
            co_await runStages();
            // Reached only when runStages() has returned normally. When startImport() gives no
            // batch, neither this flag nor failure is set, and the run ends with no message box
            // and no report.
            m_completed = true;
        }
    } catch (const ScreenGone &) {
    } catch (...) {
        failure = std::current_exception();
    }

    // The progress dialog is closed before the failure message opens. The reading is dropped here
    // too, so that this run does not hold on to it while the person reads the message.
    closeDialog();
    m_reading.reset();
    if (failure && shown()) {
        const QString text = cleanError(displayTextOf(failure));
        keepReport(&text);
        co_await m_state->interaction().showMessage(QStringLiteral("Importacao interrompida"),
                                                    QStringLiteral("Parou em: ") + m_stageLabel +
                                                        QStringLiteral("\n\nErro: ") + text);
    } else if (m_completed) {
        keepReport(nullptr);
    }
    m_progress.reset();
}

// Opens a batch or takes up one that already exists. Errors are handled here rather than in run():
// they become a notification and an empty result, so a refused start does not lead to the
// "Importacao interrompida" message. A closed screen also ends here, through the ScreenGone
// handler.
QCoro::Task<std::optional<std::int64_t>> CaxtorImportRun::startImport() {
    beginStage(companyAndBatch);
    CaxtorImportPageState &state = *m_state;
    state.setImporting(true);

    // Declared outside the try block so that it can be returned after the handlers; it is still
    // empty if the request or the hashing threw.
    std::optional<std::int64_t> batch;
    try {
        const QString sourceFile = state.sourceFile();
        // A copy's digest was taken from its bytes as they were copied: the file is read once,
        // and the digest is of the state the stages send. The file read as it is, under the
        // reading's lock or in write-ahead-log mode, is hashed here.
        QString hash;
        if (m_reading) {
            QCoro::Task<QString> hashing = m_reading->sourceHash();
            hash = co_await hashing;
            requireShown();
        }
        // An empty digest means that the reading has none to give. For example, a file read as it
        // is goes through databaseHash(), while a copied one keeps the digest returned above.
        if (hash.isEmpty()) {
            hash = co_await databaseHash(sourceFile);
            requireShown();
        }
        m_report->sourceHash = hash;
        // The size is recorded only when the path names an existing regular file; otherwise the
        // report keeps the value it began with.
        if (const QFileInfo file(sourceFile); file.isFile())
            m_report->sourceSize = file.size();
        const CaxtorPreview &preview = *state.preview();

        Json body = Json::object();
        body["source_file"] = sourceFile.toStdString();
        body["source_hash"] = hash.toStdString();
        body["import_profile"] = importProfileWireText(state.importProfile()).toStdString();
        body["import_stock_quantity"] = state.importStockQuantity();
        body["company"] = preview.company.toJson();
        body["counts"] = preview.countsJson();

        m_report->countRequest();
        const ApiAnswer answer = co_await state.endpoint().send(
            QStringLiteral("/api/base-import/caxtor/start"), std::move(body));
        const Json &payload = answer.payload;

        if (answer.succeeded()) {
            const std::int64_t number = jsonWholeNumberAt(payload, "batch_id");
            // Later stages put this number into their bodies, so an answer that reports success
            // without a positive batch_id is treated as a failure and no stage runs.
            if (number <= 0)
                throw Failure::program(QStringLiteral(
                    "A API nao informou o numero do lote. Importacao nao iniciada."));
            // If the screen closed during the request, the state and the notifications are left
            // alone but the number is still returned. runStages() then stops at its first
            // beginStage(), which throws ScreenGone.
            if (shown()) {
                state.setBatchId(number);
                // "created" gives "Empresa criada"; any other text gives "Empresa vinculada".
                const bool created = jsonTextAt(payload, "company_action") == u"created";
                state.interaction().notify(
                    QStringLiteral("Etapa 1 concluida. Empresa %1 e lote #%2 aberto.")
                        .arg(created ? QStringLiteral("criada") : QStringLiteral("vinculada"))
                        .arg(number));
            }
            batch = number;
            m_report->batchId = number;
        } else {
            const std::int64_t existing = jsonWholeNumberAt(payload, "existing_batch_id");
            // A refusal is taken as a batch to resume only when both marks are there:
            // {"duplicate":true,"existing_batch_id":42} resumes batch 42. Any other refusal goes
            // to require() with the text for a failed start.
            if (!jsonIsTrueAt(payload, "duplicate") || existing <= 0)
                answer.require(QStringLiteral("Falha ao iniciar importacao"));
            if (shown()) {
                state.setBatchId(existing);
                state.interaction().notify(
                    QStringLiteral("Lote #%1 ja estava aberto. Retomando.").arg(existing));
            }
            batch = existing;
            m_report->batchId = existing;
            m_report->resumed = true;
        }
    } catch (const ScreenGone &) {
    } catch (...) {
        // Shown unchanged: a program failure keeps its "Exception: " prefix here.
        if (shown())
            state.interaction().notify(displayTextOf(std::current_exception()));
    }

    // Ends the importing state that covers stage 1, after a failure as well as after success. From
    // here on m_running keeps a second run from starting.
    if (shown()) {
        state.setImporting(false);
    }
    co_return batch;
}

// Sends the stages one after another; an exception from one skips the rest. The lists and the
// conditions here must match readLists(), since run() checks what that method names: a list added
// only here would be sent without having been checked beforehand.
QCoro::Task<> CaxtorImportRun::runStages() {
    co_await createTaxProfiles();

    beginStage(participants);
    co_await sendSlices(participantsList);

    beginStage(catalogs);
    co_await importCatalogs();

    beginStage(products);
    co_await sendSlices(productsList);

    // The type and the option cannot change under the modal progress dialog.
    if (m_state->importProfile() == ImportProfile::withMovements) {
        beginStage(openingStock);
        co_await sendSlices(openingStockList);
        beginStage(stockEntries);
        co_await sendSlices(stockEntriesList);
        beginStage(stockAdjustments);
        co_await sendSlices(stockAdjustmentsList);
        beginStage(sales);
        co_await sendSlices(salesList);
    } else if (m_state->importStockQuantity()) {
        beginStage(initialStock);
        co_await sendSlices(initialStockList);
    }

    beginStage(photos);
    co_await sendSlices(photosList);

    // The "complete" request goes out only after the stages before it have returned, so an
    // interrupted run ends without sending it.
    beginStage(closing);
    // post() takes the body by reference, so the text is kept in a local that lives in the
    // coroutine frame until the request is over.
    const std::string body = batchOnlyBody();
    co_await post("complete", body, "Falha ao finalizar importacao");
}

// Names the lists for the check made before the batch is opened. With movements there are seven:
// participants, products, the four movement lists and photos. Without movements there are four, or
// three when the stock option is off. The stock option has no effect on the lists when movements
// are imported.
std::vector<CaxtorRecordKind> CaxtorImportRun::readLists() const {
    // As runStages.
    std::vector<CaxtorRecordKind> lists{CaxtorRecordKind::Participants, CaxtorRecordKind::Products};
    if (m_state->importProfile() == ImportProfile::withMovements)
        lists.insert(lists.end(), {CaxtorRecordKind::OpeningStock, CaxtorRecordKind::StockEntries,
                                   CaxtorRecordKind::StockAdjustments, CaxtorRecordKind::Sales});
    else if (m_state->importStockQuantity())
        lists.push_back(CaxtorRecordKind::InitialStock);
    lists.push_back(CaxtorRecordKind::Photos);
    return lists;
}

QCoro::Task<> CaxtorImportRun::createTaxProfiles() {
    beginStage(taxProfiles);
    // This tests the state's copy of the number, while the request carries the run's own
    // m_batchId. Without the state's copy the stage only notifies and returns, and runStages()
    // goes on to the participants.
    if (!m_state->batchId()) {
        m_state->interaction().notify(QStringLiteral("Inicie a etapa 1 antes dos grupos fiscais."));
        co_return;
    }
    const std::string body = batchOnlyBody();
    co_await post("tax-profiles", body, "Falha ao criar grupos fiscais");
}

// Sends categories and subcategories together in one request, unlike the sliced lists. When both
// are empty the request still goes out, with two empty arrays.
QCoro::Task<> CaxtorImportRun::importCatalogs() {
    co_await openReading();
    const CaxtorCatalogs catalogs = co_await m_reading->catalogs();
    const std::int64_t count =
        std::int64_t(catalogs.categories.size() + catalogs.subcategories.size());
    // There are no partial steps to show, so the count is given as both current and total: 12
    // categories and 30 subcategories show as 42 of 42.
    publish(4, "Importando grupos", "Enviando grupos e subgrupos...", count, count);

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
    co_await post("catalogs", body, "Falha ao importar grupos");
    // Counted after the request, so that records whose request threw do not appear in the report
    // as sent.
    m_report->countRecords(count);
}

// Reads and sends one list slice by slice, waiting for each request before asking the stream for
// the next slice. The first exception ends the loop, so later slices are not sent.
QCoro::Task<> CaxtorImportRun::sendSlices(const SlicedList &list) {
    co_await openReading();
    // Each slice comes as the whole body that carries it: {"batch_id":N,"<list>":[...]}.
    CaxtorSliceFrame body;
    // With batch 42 and the key "products" the text before the array is {"batch_id":42,"products":
    // and the closing brace follows it. The key is written without escaping, so it must stay a
    // plain name.
    body.before = "{\"batch_id\":" + std::to_string(m_batchId) + ",\"" + list.listKey + "\":";
    body.after = "}";
    std::shared_ptr<CaxtorSliceStream> stream =
        co_await m_reading->stream(list.kind, list.sliceSize, std::move(body));
    const std::int64_t total = stream->total();
    if (total == 0) {
        if (list.emptyTitle)
            publish(list.step, list.emptyTitle, list.emptyMessage);
        co_return;
    }

    std::int64_t sent = 0;
    while (std::optional<CaxtorSlice> slice = co_await stream->next()) {
        // The progress counts the slice about to be sent, the report only those whose request
        // returned. With 250 records in slices of 100 the dialog shows 100, 200 and 250 of 250; if
        // the third request throws, the report has counted 200.
        sent += slice->records;
        publish(list.step, list.title, list.message, sent, total);
        co_await post(list.path, slice->json, list.fallback);
        m_report->countRecords(slice->records);
        // Handed back only after post() has returned, because the request reads the text in place.
        // The slice's json must not be used after this move.
        stream->giveBack(std::move(slice->json));
    }
}

// The body is sent from where it lies: the caller keeps it until this is over.
QCoro::Task<> CaxtorImportRun::post(const char *path, const std::string &body,
                                    const char *fallback) {
    // Tested before each request, so closing the screen lets the request under way finish and
    // stops the run before the next one.
    requireShown();
    const CaxtorImportPageState &state = *m_state;
    m_report->countRequest();
    co_await state.endpoint().postText(QStringLiteral("/api/base-import/caxtor/") +
                                           QLatin1String(path),
                                       body, QString::fromLatin1(fallback));
}

// Must come before the stage's work: it sets the label that a failure will name. The closing stage
// is "Fechamento do lote" in the report's list of stages, while m_stageLabel keeps "Etapa 10/10 -
// finalizacao" for the failure message.
void CaxtorImportRun::beginStage(const Stage &stage) {
    requireShown();
    m_stageLabel = QString::fromLatin1(stage.label);
    m_report->beginStage(stage.reportLabel ? QString::fromLatin1(stage.reportLabel) : m_stageLabel);
    publish(stage.step, stage.title, stage.message);
}

void CaxtorImportRun::publish(int step, const char *title, const char *message,
                              std::optional<std::int64_t> current,
                              std::optional<std::int64_t> total) {
    requireShown();
    // Starts from a fresh value each time, so a stage message without counts does not carry over
    // the record numbers of the list before it.
    ImportProgress progress;
    progress.step = step;
    progress.totalSteps = totalSteps;
    progress.title = QString::fromLatin1(title);
    progress.message = QString::fromLatin1(message);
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

// Batch 42 gives {"batch_id":42}. A whole number needs no JSON escaping, so the text is joined
// directly.
std::string CaxtorImportRun::batchOnlyBody() const {
    return "{\"batch_id\":" + std::to_string(m_batchId) + '}';
}

// Needs the state's preview, which run() has tested. The batch number, digest and file size are
// not known yet; startImport() fills them in.
void CaxtorImportRun::beginReport() {
    CaxtorImportPageState &state = *m_state;
    state.clearReport(); // the previous run's report is not offered while this one runs
    m_report = std::make_shared<ImportReport>(ImportReport::begin(ImportReport::Kind::Caxtor));
    m_report->userName = state.userName();
    m_report->serviceUrl = state.endpoint().baseUrl();
    m_report->sourcePath = state.sourceFile();
    m_report->companyName = QString::fromStdString(state.preview()->company.legal_name);
    m_report->companyDocument = QString::fromStdString(state.preview()->company.document);
    // The type and stock lines of the confirmation dialog, between the company and the advice.
    m_report->options = state.confirmationLines().mid(1, 2);
}

// A null pointer means that the run completed; otherwise the text says why it stopped. Nothing is
// offered without a batch, for example when the check of the database failed before stage 1.
void CaxtorImportRun::keepReport(const QString *failureText) {
    if (!shown() || m_batchId <= 0)
        return;
    if (failureText)
        m_report->interrupt(m_stageLabel, *failureText);
    else
        m_report->complete();
    // The report is completed or interrupted before it is handed over, since the state holds it as
    // const. offerReport() does not announce the change, so changed() is emitted here.
    m_state->offerReport(m_report);
    Q_EMIT m_state->changed();
}
