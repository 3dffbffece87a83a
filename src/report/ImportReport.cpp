/*
 * Collects what one import run did, stage by stage, and turns the figures into the Portuguese
 * texts of its report. A run starts with begin(), calls beginStage() for each stage, adds counts
 * as it goes and ends with complete() or interrupt(). The counting methods write to the open
 * stage, which is the last one as long as it has no end time. Totals are summed from the stages on
 * demand, so there is no second figure to keep in step. The free functions at the end format
 * sizes, durations and times.
 */
#include "report/ImportReport.h"

#include "BuildSettings.h"

#include <QLocale>
#include <algorithm>

ImportReport ImportReport::begin(Kind kind) {
    ImportReport report;
    report.kind = kind;
    report.programVersion = QStringLiteral("%1 (build %2)")
                                .arg(QLatin1String(build_settings::version))
                                .arg(build_settings::buildNumber);
    report.startedAt = QDateTime::currentDateTime();
    return report;
}

// Only the last stage can be open, since beginStage() ends the one before it. The pointer goes
// into the stages list, so do not keep it across beginStage(), whose append may move the elements.
ImportReportStage *ImportReport::openStage() {
    if (stages.isEmpty() || stages.last().endedAt.isValid())
        return nullptr;
    return &stages.last();
}

void ImportReport::beginStage(const QString &label) {
    // One reading of the clock ends the old stage and starts the new one, so no time is lost or
    // counted twice between them.
    const QDateTime now = QDateTime::currentDateTime();
    if (ImportReportStage *stage = openStage()) {
        stage->endedAt = now;
        stage->finished = true;
    }
    ImportReportStage stage;
    stage.label = label;
    stage.startedAt = now;
    stages.append(std::move(stage));
}

// Without an open stage, before the first beginStage() or after the run has ended, the request is
// not counted anywhere. The two methods below behave the same.
void ImportReport::countRequest() {
    if (ImportReportStage *stage = openStage())
        ++stage->requests;
}

void ImportReport::countRecords(std::int64_t records) {
    if (ImportReportStage *stage = openStage())
        stage->records += records;
}

void ImportReport::countProcessed(std::int64_t records) {
    if (ImportReportStage *stage = openStage())
        stage->processed += records;
}

// Pages of 500, 500 and 200 records add up to one row with loaded 1200 and requests 3. The label
// and the record count are kept from the first page, while finished follows the latest. The
// requests go to the table's row only; the open stage gets its own through countRequest().
void ImportReport::countTablePage(const QString &table, const QString &label, std::int64_t records,
                                  std::int64_t loaded, bool finished, int requests) {
    auto found = std::find_if(tables.begin(), tables.end(),
                              [&](const ImportReportTable &row) { return row.table == table; });
    if (found == tables.end()) {
        // The new row starts at zero because the additions below also run for the first page. The
        // append may move the list, so the iterator is taken again.
        tables.append({table, label, records, 0, 0, false});
        found = tables.end() - 1;
    }
    found->loaded += loaded;
    found->requests += requests;
    found->finished = finished;
    countRecords(loaded);
}

void ImportReport::complete() {
    endedAt = QDateTime::currentDateTime();
    // The stage gets the run's own end time, so both close at the same moment. A run without
    // stages completes as well.
    if (ImportReportStage *stage = openStage()) {
        stage->endedAt = endedAt;
        stage->finished = true;
    }
    outcome = Outcome::Completed;
}

// The stage gets an end time but keeps finished false: its duration still counts in
// totalStageMilliseconds(), and no later count can reach it. The label is the caller's and is not
// compared with the open stage.
void ImportReport::interrupt(const QString &stageLabel, const QString &text) {
    endedAt = QDateTime::currentDateTime();
    if (ImportReportStage *stage = openStage())
        stage->endedAt = endedAt;
    outcome = Outcome::Interrupted;
    stoppedAt = stageLabel;
    failureText = text;
}

QString ImportReport::title() const {
    return kind == Kind::Caxtor ? QStringLiteral("Relatorio da importacao CAXTOR")
                                : QStringLiteral("Relatorio da importacao da retaguarda");
}

QString ImportReport::resultText() const {
    switch (outcome) {
    case Outcome::Completed:
        return QStringLiteral("Concluida");
    case Outcome::Interrupted:
        return QStringLiteral("Interrompida em: ") + stoppedAt;
    case Outcome::Running:
        break;
    }
    return {};
}

QString ImportReport::suggestedFileName() const {
    // A missing, zero or negative batch number gives "sem_lote"; batch 57 gives
    // "relatorio_caxtor_lote_57.pdf" for that kind.
    const QString batch =
        batchId && *batchId > 0 ? QString::number(*batchId) : QStringLiteral("sem_lote");
    return (kind == Kind::Caxtor ? QStringLiteral("relatorio_caxtor_lote_")
                                 : QStringLiteral("relatorio_retaguarda_lote_")) +
           batch + QStringLiteral(".pdf");
}

// Sums stages only. Table pages are already in them through countRecords(), so adding the tables
// would count those records twice.
std::int64_t ImportReport::totalRecords() const {
    std::int64_t sum = 0;
    for (const ImportReportStage &stage : stages)
        sum += stage.records;
    return sum;
}

std::int64_t ImportReport::totalProcessed() const {
    std::int64_t sum = 0;
    for (const ImportReportStage &stage : stages)
        sum += stage.processed;
    return sum;
}

std::int64_t ImportReport::totalRequests() const {
    std::int64_t sum = 0;
    for (const ImportReportStage &stage : stages)
        sum += stage.requests;
    return sum;
}

// A stage still open is left out. If the system clock was set back during a stage, its negative
// span counts as 0 instead of reducing the others: 4000 ms and -1000 ms give 4000.
qint64 ImportReport::totalStageMilliseconds() const {
    qint64 sum = 0;
    for (const ImportReportStage &stage : stages)
        if (stage.endedAt.isValid())
            sum += std::max<qint64>(stage.startedAt.msecsTo(stage.endedAt), 0);
    return sum;
}

QString serviceTotalLabel(const QString &key) {
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("tax-profiles"), QStringLiteral("Perfis tributarios")},
        {QStringLiteral("customers"), QStringLiteral("Clientes")},
        {QStringLiteral("suppliers"), QStringLiteral("Fornecedores")},
        {QStringLiteral("salespeople"), QStringLiteral("Vendedores")},
        {QStringLiteral("operators"), QStringLiteral("Operadores")},
        {QStringLiteral("groups"), QStringLiteral("Grupos de produtos")},
        {QStringLiteral("subgroups"), QStringLiteral("Subgrupos de produtos")},
        {QStringLiteral("products"), QStringLiteral("Produtos")},
        {QStringLiteral("product-movements"), QStringLiteral("Movimentos de produtos")},
        {QStringLiteral("titles"), QStringLiteral("Titulos financeiros")},
    };
    // The match is exact, including case, so "Products" would come back unchanged.
    for (const auto &[wire, label] : labels)
        if (wire == key)
            return label;
    return key;
}

QString reportByteSize(qint64 bytes) {
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const QString exact = brazil.toString(bytes) + QStringLiteral(" bytes");
    const char *units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    // A unit of -1 means plain bytes. 1536 is divided once, giving 1.5 with unit 0, "1,5 KB (1.536
    // bytes)". The loop stops at TB, the last entry of units, so larger sizes stay in TB with a
    // bigger number.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    if (unit < 0)
        return exact;
    return brazil.toString(value, 'f', 1) + u' ' + QLatin1String(units[unit]) +
           QStringLiteral(" (") + exact + u')';
}

QString reportDuration(qint64 milliseconds) {
    // An end before the start, as after a clock change, shows as "0,0 s".
    milliseconds = std::max<qint64>(milliseconds, 0);
    if (milliseconds < 60000) // short stages in tenths of a second
        return QLocale(QLocale::Portuguese, QLocale::Brazil)
                   .toString(double(milliseconds) / 1000, 'f', 1) +
               QStringLiteral(" s");
    // Drops the part below a second: 3,725,900 ms becomes 3725 s, that is 1 hour, 2 minutes and 5
    // seconds, "01:02:05". Only minutes and seconds are taken modulo 60, so 25 hours read
    // "25:00:00".
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString reportDateTime(const QDateTime &moment) {
    // A time not set yet, such as the end of a run still going, prints as a dash.
    if (!moment.isValid())
        return QStringLiteral("-");
    return moment.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}
