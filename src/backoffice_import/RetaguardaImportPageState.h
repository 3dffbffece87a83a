#pragma once

#include "backoffice_import/RetaguardaPreview.h"
#include "backoffice_import/RetaguardaRequests.h"
#include "core/ScreenState.h"
#include "report/ImportReportSave.h"
#include "service/ImportProfile.h"
#include "service/Json.h"
#include "service/TrasvikSession.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

class HttpClient;
class Interaction;
struct RetaguardaPackage;

// "C:\CLI\IMPORTAR" on Windows; elsewhere the same path relative to the folder the program
// runs in, so the folder chooser behaves alike there.
QString defaultRetaguardaFolder();

struct RetaguardaImportSettings {
    // The folder chooser starts here when the folder exists.
    QString defaultFolder = defaultRetaguardaFolder();
    // Pause between the status polls of a pending staging page; every page waits at least
    // this long. Tests shorten it.
    std::chrono::milliseconds pollInterval{3000};
    // The time stamp of process log lines.
    std::function<QTime()> clock = [] { return QTime::currentTime(); };
};

// The back-office import screen's fields and operations: the folder and its reading (pack,
// upload, the service's scan), the process log, the import type and stock option, the
// companies resolved for the batch, and the staging batch (startImport). Widgets render it and
// forward actions; every change the screen shows is announced by changed().
class RetaguardaImportPageState : public ScreenStateOf<RetaguardaImportPageState> {
    Q_OBJECT

public:
    enum class ReadingState { None, Running, Failed, Ready };
    using Settings = RetaguardaImportSettings;

    // Bytes per upload request.
    static constexpr qint64 chunkSize = 131072;

    // URL and token start from the session. Create with std::make_shared: operations keep the
    // state alive while they run.
    RetaguardaImportPageState(Interaction &interaction, HttpClient &http, TrasvikSession session,
                              Settings settings = {});

    // Service address (the "URL" field) and token; read at every request. Setting them does
    // not emit changed() (the field already shows what was typed).
    const QString &retaguardaUrl() const { return m_retaguardaUrl; }
    void setRetaguardaUrl(const QString &text) { m_retaguardaUrl = text; }
    const QString &retaguardaToken() const { return m_retaguardaToken; }
    void setRetaguardaToken(const QString &text) { m_retaguardaToken = text; }
    QString connectedLabel() const;

    // The folder and its reading. Only the newest reading is shown.
    const QString &selectedFolder() const { return m_selectedFolder; }
    ReadingState readingState() const { return m_readingState; }
    // Set while readingState() is Ready.
    const std::shared_ptr<const RetaguardaPreview> &preview() const { return m_preview; }
    // The failed reading's display text, unchanged.
    const QString &readingError() const { return m_readingError; }
    // Progress of a running reading: the line under "Lendo retaguarda" and the bar.
    const QString &readingStatus() const { return m_readingStatus; }
    double readingFraction() const { return m_readingFraction; }
    const QStringList &processLog() const { return m_processLog; }

    // The remembered upload: the remote folder and the local folder it came from.
    const std::optional<QString> &uploadedSourceDir() const { return m_uploadedSourceDir; }
    const std::optional<QString> &uploadedFolder() const { return m_uploadedFolder; }

    // Import type and stock option; choosing "Com movimento" also clears the option.
    ImportProfile importProfile() const { return m_importProfile; }
    void setImportProfile(ImportProfile profile);
    bool importStockQuantity() const { return m_importStockQuantity; }
    void setImportStockQuantity(bool on);

    // Resolved companies, sent with the batch; cleared by every new reading.
    const std::optional<QString> &principalLegacyId() const { return m_principalLegacyId; }
    const Json &companyResolution() const { return m_companyResolution; }

    // A batch is running.
    bool starting() const { return m_starting; }

    // What the widgets show, derived from the fields above.
    bool canStart() const;  // a reading that allows registrations, and no batch running
    bool canGoBack() const; // no batch running
    QString importStatusLine() const;
    bool importStatusAllowed() const; // the line in green, else in the blocking red
    // The lines of "Iniciar lote de retaguarda?" for a reading.
    QStringList confirmationLines(const RetaguardaPreview &reading) const;

    // Operations. Each returns when its work is done (or replaced by a newer reading).
    QCoro::Task<> pickDirectory();
    QCoro::Task<> reloadCurrentDirectory();
    QCoro::Task<RetaguardaPreview> scanDirectory();
    QCoro::Task<QString> uploadRetaguardaDirectory();
    QCoro::Task<RetaguardaPackage> createRetaguardaZip(QStringList files);
    // Sends the package in chunks and returns the remote folder. The package is deleted
    // afterwards, whatever the outcome.
    QCoro::Task<QString> sendRetaguardaPackage(RetaguardaPackage package, QString uploadId);
    // "Arquivos da base" for the shown reading.
    QCoro::Task<> showFilesDialog();
    // Companies, typed confirmation, then the batch, for the shown reading.
    QCoro::Task<> confirmStartImport();
    // "Conferir empresas do CADEMP"; true when confirmed or when there is nothing to resolve.
    QCoro::Task<bool> resolveRetaguardaCompanies(std::shared_ptr<const RetaguardaPreview> reading);
    // One staging batch of the reading, end to end; never throws.
    QCoro::Task<> startImport(std::shared_ptr<const RetaguardaPreview> reading);

    // The report of the last batch that ended ("Fase concluida" or "Nao foi possivel
    // iniciar"), until the next batch starts.
    const std::shared_ptr<const ImportReport> &report() const { return m_report; }
    // "Salvar relatorio" is offered once a batch has ended here, enabled while its report is kept.
    bool showsSaveReport() const { return m_reportOffered; }
    bool canSaveReport() const { return m_report && !m_starting; }
    // The page sets the writer of the file (it needs QtGui, which this state does not link).
    void setReportWriter(ImportReportWriter writer) { m_reportWriter = std::move(writer); }
    // The save dialog, the file written off the event loop, and the notification.
    QCoro::Task<> saveReport();

    // Appends "[hh:mm:ss] message"; the log keeps the last 120 lines.
    void appendProcessLog(const QString &message);

    const Settings &settings() const { return m_settings; }
    // What the staging pipeline reads and sets while it runs.
    const QString &userName() const { return m_userName; }
    const QStringList &packagedFiles() const { return m_packagedFiles; }
    const std::optional<qint64> &packageSize() const { return m_packageSize; }
    void setStarting(bool on); // announces the change
    void clearReport() { m_report.reset(); }
    // Offers "Salvar relatorio" for report; the caller announces the change.
    void offerReport(std::shared_ptr<const ImportReport> report);
    ServiceEndpoint endpoint() const {
        return {m_http, ServiceEndpoint::Convention::TokenHeader, m_retaguardaUrl,
                m_retaguardaToken};
    }

private:
    // Clears the log, the remembered upload, the reading status and the resolved companies.
    void resetForNewReading();
    std::uint64_t beginReading();
    QCoro::Task<> finishReading(std::uint64_t generation);
    static QCoro::Task<Json> lookupIssuer(std::weak_ptr<RetaguardaImportPageState> state,
                                          QString document);
    void setReadingProgress(double fraction, const QString &status);

    Settings m_settings;

    QString m_retaguardaUrl;
    QString m_retaguardaToken;
    QString m_userName;

    QString m_selectedFolder;
    ReadingState m_readingState = ReadingState::None;
    std::shared_ptr<const RetaguardaPreview> m_preview;
    QString m_readingError;
    std::uint64_t m_readingGeneration = 0;
    QString m_readingStatus;
    double m_readingFraction = 0;
    QStringList m_processLog;
    std::optional<QString> m_uploadedSourceDir;
    std::optional<QString> m_uploadedFolder;

    ImportProfile m_importProfile = ImportProfile::withMovements;
    bool m_importStockQuantity = false;
    std::optional<QString> m_principalLegacyId;
    Json m_companyResolution = Json::array();
    bool m_starting = false;
    // The files of the last package made and its size, for the batch report.
    QStringList m_packagedFiles;
    std::optional<qint64> m_packageSize;
    std::shared_ptr<const ImportReport> m_report;
    bool m_reportOffered = false;
    ImportReportWriter m_reportWriter;
};
