#pragma once

#include "core/ScreenState.h"
#include "service/HttpClient.h"
#include "service/Json.h"
#include "service/ServiceEndpoint.h"
#include "service/TrasvikSession.h"
#include "spreadsheet_import/SpreadsheetRows.h"
#include "spreadsheet_import/SpreadsheetType.h"
#include "spreadsheet_import/WorkbookStamp.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

class Interaction;

// The spreadsheet import screen's fields and operations: the service address, the company,
// the kind of sheet, the rows read from a workbook, the service's validation of them, the
// import and the rollback of a batch, and the templates. Widgets render it and forward
// actions; every change that the screen shows is announced by changed().
class SpreadsheetImportPageState : public ScreenStateOf<SpreadsheetImportPageState> {
    Q_OBJECT

public:
    // URL and token start from the session. Create with std::make_shared: operations keep
    // the state alive while they run.
    SpreadsheetImportPageState(Interaction &interaction, HttpClient &http, TrasvikSession session);
    ~SpreadsheetImportPageState() override;

    // The three text fields as typed. Setting them does not emit changed() (the field
    // already shows what was typed); the import writes the batch id field and announces it.
    const QString &urlText() const { return m_urlText; }
    void setUrlText(const QString &text) { m_urlText = text; }
    const QString &companyDocument() const { return m_companyDocument; }
    void setCompanyDocument(const QString &text) { m_companyDocument = text; }
    const QString &batchIdText() const { return m_batchIdText; }
    void setBatchIdText(const QString &text) { m_batchIdText = text; }

    const QString &token() const { return m_token; }
    const QString &userName() const { return m_userName; }

    // Changing the kind empties the rows, the validation, the file label and the
    // acceptance; the status line keeps its text.
    SpreadsheetType selectedType() const { return m_selectedType; }
    void setSelectedType(SpreadsheetType type);

    const SpreadsheetRows &rows() const { return *m_rows; }
    const QString &fileLabel() const { return m_fileLabel; }
    // The whole answer of the last successful validation of the current rows.
    const std::optional<Json> &validation() const { return m_validation; }
    // Changes whenever validation() is set or cleared, so a view rebuilds only then.
    std::uint64_t validationSerial() const { return m_validationSerial; }
    bool accepted() const { return m_accepted; }
    void setAccepted(bool accepted);
    std::optional<std::int64_t> lastBatchId() const { return m_lastBatchId; }
    bool busy() const { return m_busy; }
    const QString &statusText() const { return m_statusText; }

    // What the widgets show, derived from the fields above.
    bool canChangeType() const { return !m_busy; }
    bool canDownloadTemplate() const { return !m_busy; }
    bool canPickSpreadsheet() const { return !m_busy; }
    bool canValidate() const { return !m_busy && !m_rows->empty(); }
    bool canImport() const { return !m_busy && m_validation.has_value(); }
    bool canRollback() const { return !m_busy; }
    QString connectedLine() const; // "Conectado: <user>"
    QString batchIdLabel() const;  // "ID do lote", or with the last batch created

    // The request conventions of this screen.
    HttpHeaders headers() const; // the bearer set
    QString baseUrl() const;     // the URL field, all trailing "/" removed, or the default
    void requireToken() const;   // fails when there is no token
    ServiceEndpoint endpoint() const;
    Json payload() const; // the validation body

    // Operations; each returns once its work is done.
    // The open-file dialog, then the reading of the chosen workbook's first sheet.
    QCoro::Task<> pickSpreadsheet();
    // A finished reading, in one screen update: its rows and path replace the shown ones, the
    // validation and the acceptance are cleared, the status line counts the rows; a
    // notification counts the cells of formulas that were never calculated.
    // `stamp`: the file as it was when the reading began; "Validar" and "Importar" read it
    // again once it differs. Without one the rows are never read again.
    void takeReading(const QString &path, std::shared_ptr<const SpreadsheetRows> rows,
                     std::optional<WorkbookStamp> stamp = std::nullopt);
    // The save-file dialog, then the template of the selected kind written there.
    QCoro::Task<> downloadTemplate();
    // Sends the rows for validation; needs rows and no running request.
    QCoro::Task<> validate();
    // Sends the validated rows for import, after checking the validation allows it.
    QCoro::Task<> importRows();
    // Asks for the typed phrase and reverts the batch named by the batch id field.
    QCoro::Task<> rollback();

private:
    // Runs one request of the screen with `busy` set; a failure becomes the status line and
    // a notification.
    QCoro::Task<> guarded(std::function<QCoro::Task<>()> action);
    // Reads the workbook at path and shows its rows; false when it failed (the failure is
    // shown) or a newer reading or a closed screen took its place.
    QCoro::Task<bool> readWorkbook(QString path);
    // The workbook saved again since it was read is read again, and a notification says so
    // (with `then` after it). False when the reading failed or was replaced.
    QCoro::Task<bool> rereadIfSaved(QString then);
    QCoro::Task<> validateRequest();
    QCoro::Task<> importRequest();
    QCoro::Task<> rollbackRequest(std::int64_t batchId);
    // The failure's text by the screen's rule, in the status line and as a notification.
    void showFailure(const std::exception_ptr &error);
    void setValidation(std::optional<Json> validation);
    // The rows shown from now on; the previous ones are freed off the event loop.
    void replaceRows(std::shared_ptr<const SpreadsheetRows> rows);

    QString m_urlText;
    QString m_companyDocument;
    QString m_batchIdText;
    QString m_token;
    QString m_userName;
    SpreadsheetType m_selectedType = SpreadsheetType::products;
    // Shared with the worker that builds a request body; replaced, never changed.
    std::shared_ptr<const SpreadsheetRows> m_rows;
    QString m_fileLabel;
    // The file the rows came from, as it was when its reading began.
    QString m_readPath;
    std::optional<WorkbookStamp> m_readStamp;
    std::optional<Json> m_validation;
    std::uint64_t m_validationSerial = 0;
    bool m_accepted = false;
    std::optional<std::int64_t> m_lastBatchId;
    bool m_busy = false;
    QString m_statusText;
    std::uint64_t m_readGeneration = 0;
};
