#pragma once

#include "core/ScreenState.h"
#include "pos_import/CaxtorImportReading.h"
#include "pos_import/CaxtorPaths.h"
#include "pos_import/CaxtorPreview.h"
#include "report/ImportReportSave.h"
#include "service/ImportProfile.h"
#include "service/ServiceEndpoint.h"
#include "service/TrasvikSession.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <qcorotask.h>

class HttpClient;
class Interaction;

// Where the screen looks for the database; tests point it at fixtures.
struct CaxtorImportSettings {
    QString defaultSourceFile = CaxtorPaths::defaultDatabaseFile();
    // The file picker starts here when the folder exists.
    QString defaultFolder = CaxtorPaths::defaultDatabaseFolder();
    // How an import run reads the database.
    CaxtorReadingOptions reading;
};

// The point-of-sale import screen's fields and operations: the database path and its
// reading, the import type, the stock option, the service address and token, and the
// ten-stage import (runFullImport). Widgets render it and forward actions; every change
// that the screen shows is announced by changed().
class CaxtorImportPageState : public ScreenStateOf<CaxtorImportPageState> {
    Q_OBJECT

public:
    enum class PreviewStatus { Loading, Failed, Ready };

    using Settings = CaxtorImportSettings;

    // URL and token start from the session. Create with std::make_shared: operations keep
    // the state alive while they run.
    CaxtorImportPageState(Interaction &interaction, HttpClient &http, TrasvikSession session,
                          Settings settings = {});

    // Database and its reading. Only the newest reading is ever shown.
    const QString &sourceFile() const { return m_sourceFile; }
    PreviewStatus previewStatus() const { return m_previewStatus; }
    // Set while previewStatus() is Ready.
    const std::optional<CaxtorPreview> &preview() const { return m_preview; }
    // The failed reading's display text, shown unchanged ("Exception: Base CAXTOR ...").
    const QString &previewError() const { return m_previewError; }

    // Import type and stock option; setting them emits changed().
    ImportProfile importProfile() const { return m_importProfile; }
    void setImportProfile(ImportProfile profile);
    bool importStockQuantity() const { return m_importStockQuantity; }
    void setImportStockQuantity(bool on);

    // Service address and token as typed; read at every request of an import. Setting them
    // does not emit changed() (the text field already shows what was typed).
    const QString &retaguardaUrl() const { return m_retaguardaUrl; }
    void setRetaguardaUrl(const QString &text) { m_retaguardaUrl = text; }
    const QString &retaguardaToken() const { return m_retaguardaToken; }
    void setRetaguardaToken(const QString &text) { m_retaguardaToken = text; }

    // Stage 1 of an import is running.
    bool importing() const { return m_importing; }
    // The batch opened or resumed by the last stage 1, until the next reading.
    std::optional<std::int64_t> batchId() const { return m_batchId; }

    // What the widgets show, derived from the fields above.
    bool canStart() const;           // a finished reading and no import running
    bool canGoBack() const;          // no import running
    QString startButtonText() const; // "Iniciar importacao" / "Importando..."
    bool stockOptionEnabled() const; // only without movements
    QString stockOptionHint() const; // the option's second line
    QString profileNote() const;     // the note under the type selector
    QString cityState() const;       // "Cidade/UF": the non-empty of city and state, "/"-joined
    bool showsImportWarning() const { return m_importing; }
    static QString importWarningText();
    // The lines of the confirmation dialog for the shown reading; empty without one.
    QStringList confirmationLines() const;

    // Operations. Each returns once its work is done (or replaced by a newer reading).
    // Starts the reading of the default path; called once when the screen opens.
    QCoro::Task<> loadInitialPreview();
    // A new reading of sourceFile(), and resetImportStages(), in one screen update.
    QCoro::Task<> reloadCurrentPath();
    // The open-file dialog; a picked file becomes sourceFile() with a new reading and
    // resetImportStages(), in one update. Cancelling changes nothing.
    QCoro::Task<> pickDatabaseFile();
    // batchId() none and importing() off.
    void resetImportStages();
    // Asks "Iniciar importacao?" for the shown reading and runs the import on "Comecar agora".
    QCoro::Task<> confirmStartImport();

    // The report of the last run that completed or was interrupted, until the next run starts.
    const std::shared_ptr<const ImportReport> &report() const { return m_report; }
    // "Salvar relatorio" is offered once a run has ended here, enabled while its report is kept.
    bool showsSaveReport() const { return m_reportOffered; }
    bool canSaveReport() const { return m_report && !m_importing; }
    // The page sets the writer of the file (it needs QtGui, which this state does not link).
    void setReportWriter(ImportReportWriter writer) { m_reportWriter = std::move(writer); }
    // The save dialog, the file written off the event loop, and the notification.
    QCoro::Task<> saveReport();

    // What the import pipeline reads and sets while it runs.
    const Settings &settings() const { return m_settings; }
    const QString &userName() const { return m_userName; }
    void setImporting(bool on); // announces the change
    void setBatchId(std::int64_t batchId) { m_batchId = batchId; }
    void clearReport() { m_report.reset(); }
    // Offers "Salvar relatorio" for report; the caller announces the change.
    void offerReport(std::shared_ptr<const ImportReport> report);

    // Where the import's requests go: the service fields as they are now.
    ServiceEndpoint endpoint() const {
        return {m_http, ServiceEndpoint::Convention::TokenHeader, m_retaguardaUrl,
                m_retaguardaToken};
    }

private:
    // Makes a new reading of sourceFile() the current one; the caller announces the change.
    std::uint64_t beginReading();
    QCoro::Task<> finishReading(std::uint64_t generation, QString path);

    Settings m_settings;

    QString m_sourceFile;
    PreviewStatus m_previewStatus = PreviewStatus::Loading;
    std::optional<CaxtorPreview> m_preview;
    QString m_previewError;
    std::uint64_t m_readingGeneration = 0;

    ImportProfile m_importProfile = ImportProfile::withMovements;
    bool m_importStockQuantity = true;
    QString m_retaguardaUrl;
    QString m_retaguardaToken;
    QString m_userName;
    bool m_importing = false;
    bool m_running = false; // a whole run, from its start to its last stage
    std::optional<std::int64_t> m_batchId;
    std::shared_ptr<const ImportReport> m_report;
    bool m_reportOffered = false;
    ImportReportWriter m_reportWriter;
};
