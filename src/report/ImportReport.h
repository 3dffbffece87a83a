#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// One stage (point of sale) or step (back office) of a run, in run order.
struct ImportReportStage {
    QString label;              // as the progress dialog or the failure dialog names it
    std::int64_t records = 0;   // records the service accepted (back office: staged) in it
    std::int64_t processed = 0; // back office: records the service processed in this step
    std::int64_t requests = 0;  // requests sent, answered or not
    QDateTime startedAt;
    QDateTime endedAt;     // when the stage ended, or when the run stopped in it
    bool finished = false; // false for the stage the run stopped in
};

// One legacy table of a back-office batch: its records in the reading and what was loaded.
struct ImportReportTable {
    QString table;
    QString label;
    std::int64_t records = 0; // active plus deleted in the reading
    std::int64_t loaded = 0;  // as the table pages reported
    std::int64_t requests = 0;
    bool finished = false;
};

struct ImportReportFile {
    QString name;
    qint64 size = 0;
};

// A total the service reported, under its wire key ("tax-profiles").
struct ImportReportTotal {
    QString key;
    std::int64_t value = 0;
};

// One company of a back-office base as the company dialog confirmed it.
struct ImportReportCompany {
    QString legacyId;
    QString originalDocument; // as the base has it
    QString document;         // the one the import goes to
    bool documentChanged = false;
    QString issuerName; // the service's company of that document
    bool principal = false;
};

// What one long import did, collected while it ran, for the report a person can save. A plain
// value: the run fills it step by step and the screen hands a finished copy to the writer.
struct ImportReport {
    enum class Kind { Caxtor, Retaguarda };
    enum class Outcome { Running, Completed, Interrupted };

    Kind kind = Kind::Caxtor;
    QString programVersion; // "0.2.0 (build 10)"
    QDateTime startedAt;
    QDateTime endedAt;
    QString userName;
    QString serviceUrl;

    // Point of sale: the database file. Back office: the folder, its files and the package.
    QString sourcePath;
    std::optional<qint64> sourceSize;
    QString sourceHash; // the SHA-256 sent as source_hash
    QList<ImportReportFile> sourceFiles;
    std::optional<qint64> packageSize;

    QString companyName;
    QString companyDocument;
    QStringList options; // as the confirmation dialog showed them
    QList<ImportReportCompany> companies;
    std::optional<std::int64_t> batchId;
    bool resumed = false; // the service had this batch open and the run went on in it

    QList<ImportReportStage> stages;
    QList<ImportReportTable> tables;
    QList<ImportReportTotal> serviceTotals;
    std::optional<std::int64_t> processedRecords; // last figures of the process step
    std::optional<std::int64_t> processTotal;

    Outcome outcome = Outcome::Running;
    QString stoppedAt;   // the stage label of an interrupted run
    QString failureText; // as the failure dialog showed it

    // A report of a run starting now, with the program's version.
    static ImportReport begin(Kind kind);

    // Ends the open stage (finished) and opens the next one.
    void beginStage(const QString &label);
    // The open stage sent a request; the records count once the service accepted them.
    void countRequest();
    void countRecords(std::int64_t records);
    void countProcessed(std::int64_t records);
    // `requests` pages of the table loaded `loaded` more records (added to the open stage too).
    void countTablePage(const QString &table, const QString &label, std::int64_t records,
                        std::int64_t loaded, bool finished, int requests = 1);
    // The run ended well: the open stage finished.
    void complete();
    // The run stopped in the open stage, which stays unfinished.
    void interrupt(const QString &stageLabel, const QString &text);

    ImportReportStage *openStage();
    QString title() const;
    // "Concluida" or "Interrompida em: " + the stage; empty while running.
    QString resultText() const;
    // "relatorio_caxtor_lote_N.pdf", "relatorio_retaguarda_lote_sem_lote.pdf"...
    QString suggestedFileName() const;
    std::int64_t totalRecords() const;
    std::int64_t totalProcessed() const;
    std::int64_t totalRequests() const;
    qint64 totalStageMilliseconds() const;
};

// The Portuguese name of a total the service reports ("tax-profiles": "Perfis tributarios");
// a key it does not know is its own name.
QString serviceTotalLabel(const QString &key);

// "12,3 MB (12.893.184 bytes)" and the like.
QString reportByteSize(qint64 bytes);
// "4,2 s" under a minute, else "01:02:03" (whole seconds, no wrap at 24 hours).
QString reportDuration(qint64 milliseconds);
// "03/01/2027 09:05:03", local time.
QString reportDateTime(const QDateTime &moment);
