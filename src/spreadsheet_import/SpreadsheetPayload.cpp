/*
 * Builds the JSON body of the validation and import requests, either as a value tree or as text
 * written directly from the rows under a size limit. spreadsheetRequestBody runs the text form on
 * a worker thread and hands the bytes back to the awaiting coroutine. The two forms repeat the
 * same keys, order and constants by hand, so a change to one needs the same change in the other.
 */
#include "spreadsheet_import/SpreadsheetPayload.h"

#include "core/JsonTextWriter.h"
#include "core/WorkerTask.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <string>
#include <vector>

Json spreadsheetPayload(const QString &companyDocument, SpreadsheetType type,
                        const SpreadsheetRows &rows, std::optional<bool> accepted) {
    Json records = Json::array();
    // Reserves in the underlying array, so that adding the records does not move them repeatedly
    // as it grows.
    records.get_ref<Json::array_t &>().reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        records.push_back(rows.recordJson(i));

    Json body = Json::object();
    body["company_document"] = companyDocument.trimmed().toStdString();
    body["type"] = spreadsheetTypeWireText(type).toStdString();
    body["rows"] = std::move(records);
    body["options"] = Json{{"create_missing_categories", true}, {"create_generic_tax", true}};
    // Tests whether a value was given, not whether it is true: std::nullopt omits the key, while
    // false is written as false.
    if (accepted)
        body["accepted"] = *accepted;
    return body;
}

namespace {

// `written` records went in whole before the body passed the limit. Rows differ in size, so
// the parts proposed leave a tenth of room.
QString tooLargeMessage(const SpreadsheetRows &rows, std::size_t written, std::size_t maxBytes) {
    const QString limit = JsonTextWriter::megabytes(maxBytes);
    // Without rows the other fields alone passed the limit, so splitting the sheet would not help.
    if (rows.empty())
        return QStringLiteral("Os dados a enviar passam do limite de %1 MB por envio.").arg(limit);
    // Not even the first record fitted; the message names its row in the sheet, since smaller
    // parts cannot cure one oversized row.
    if (written == 0)
        return QStringLiteral("A linha %1 da planilha passa sozinha do limite de %2 MB por envio. "
                              "Encurte os textos dessa linha e tente de novo.")
            .arg(QString::number(rows.sheetRow(0)), limit);
    // With 1000 rows of which 450 were written, fit is 450 - 45 = 405, and parts is (1000 + 404) /
    // 405 = 3, the division rounded up.
    const std::size_t fit = std::max<std::size_t>(1, written - written / 10);
    const std::size_t parts = (rows.size() + fit - 1) / fit;
    return QStringLiteral("A planilha passa do limite de %1 MB por envio: cabem cerca de %2 das "
                          "%3 linhas. Divida-a em %4 planilhas de ate %2 linhas e valide uma de "
                          "cada vez.")
        .arg(limit, QString::number(fit), QString::number(rows.size()), QString::number(parts));
}

} // namespace

// The same text as spreadsheetPayload(...).dump(), written straight from the rows: a value tree
// of a large sheet would take several times the memory of its text.
QByteArray spreadsheetRequestText(const QString &companyDocument, SpreadsheetType type,
                                  const SpreadsheetRows &rows, std::optional<bool> accepted,
                                  std::size_t maxBytes) {
    std::string text;
    // Declared outside the loop because the message callback captures it by reference: when the
    // limit is passed, it holds the number of records completed so far.
    std::size_t record = 0;
    JsonTextWriter writer(
        text, {maxBytes, [&](std::size_t max) { return tooLargeMessage(rows, record, max); }});
    writer.beginObject();
    writer.key("company_document");
    writer.string(companyDocument.trimmed().toStdString());
    writer.key("type");
    writer.string(spreadsheetTypeWireText(type).toStdString());
    writer.key("rows");
    writer.beginArray();
    // Keys are normalised headers: only a-z, 0-9 and "_", written as they are.
    std::vector<std::string> keys;
    // Converted once here, since the same keys are written again for every record.
    for (const QString &key : rows.keys())
        keys.push_back(key.toStdString());
    // One buffer lent to valueUtf8 for all cells, instead of a new one for each.
    std::string scratch;
    for (; record < rows.size(); ++record) {
        writer.beginObject();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            writer.key(keys[i]);
            // The index into `keys` is also the column index, so `keys` must keep the order of
            // rows.keys().
            writer.string(rows.valueUtf8(record, qsizetype(i), scratch));
        }
        writer.endObject();
    }
    writer.endArray();
    writer.key("options");
    writer.beginObject();
    writer.key("create_missing_categories");
    writer.boolean(true);
    writer.key("create_generic_tax");
    writer.boolean(true);
    writer.endObject();
    if (accepted) {
        writer.key("accepted");
        writer.boolean(*accepted);
    }
    writer.endObject();
    return QByteArray::fromStdString(text);
}

// Parameters are taken by value because the coroutine can outlive the caller's arguments.
QCoro::Task<QByteArray> spreadsheetRequestBody(QString companyDocument, SpreadsheetType type,
                                               std::shared_ptr<const SpreadsheetRows> rows,
                                               std::optional<bool> accepted) {
    // The rows go with the work, so that this frame never holds the last reference to them.
    QFuture<QByteArray> future =
        QtConcurrent::run([companyDocument, type, rows = std::move(rows), accepted] {
            // Passes no maxBytes, so the default limit, JsonTextWriter::kMaxBodyBytes, applies to
            // both requests.
            return spreadsheetRequestText(companyDocument, type, *rows, accepted);
        });
    co_return co_await awaitWorker(std::move(future));
}
