#include "spreadsheet_import/SpreadsheetPayload.h"

#include "spreadsheet_import/WorkerTask.h"

#include <QtConcurrent/QtConcurrentRun>

Json spreadsheetPayload(const QString &companyDocument, SpreadsheetType type,
                        const SpreadsheetRows &rows, std::optional<bool> accepted) {
    Json records = Json::array();
    records.get_ref<Json::array_t &>().reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        records.push_back(rows.recordJson(i));

    Json body = Json::object();
    body["company_document"] = companyDocument.trimmed().toStdString();
    body["type"] = spreadsheetTypeWireText(type).toStdString();
    body["rows"] = std::move(records);
    body["options"] = Json{{"create_missing_categories", true}, {"create_generic_tax", true}};
    if (accepted)
        body["accepted"] = *accepted;
    return body;
}

QCoro::Task<QByteArray> spreadsheetRequestBody(QString companyDocument, SpreadsheetType type,
                                               std::shared_ptr<const SpreadsheetRows> rows,
                                               std::optional<bool> accepted) {
    // The rows go with the work, so that this frame never holds the last reference to them.
    QFuture<QByteArray> future =
        QtConcurrent::run([companyDocument, type, rows = std::move(rows), accepted] {
            return QByteArray::fromStdString(
                spreadsheetPayload(companyDocument, type, *rows, accepted).dump());
        });
    co_return co_await awaitWorker(std::move(future));
}
