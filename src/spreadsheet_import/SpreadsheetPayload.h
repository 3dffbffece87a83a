#pragma once

#include "core/JsonTextWriter.h"
#include "service/Json.h"
#include "spreadsheet_import/SpreadsheetRows.h"
#include "spreadsheet_import/SpreadsheetType.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <qcorotask.h>

// The body of the validation: `company_document` (trimmed), `type`, `rows` and `options`
// (both options always true); the import adds `accepted` after them.
Json spreadsheetPayload(const QString &companyDocument, SpreadsheetType type,
                        const SpreadsheetRows &rows, std::optional<bool> accepted = std::nullopt);

// The same as request bytes. A body that would pass `maxBytes` fails with a text that says
// into how many sheets of how many rows to split the rows.
QByteArray spreadsheetRequestText(const QString &companyDocument, SpreadsheetType type,
                                  const SpreadsheetRows &rows, std::optional<bool> accepted,
                                  std::size_t maxBytes = JsonTextWriter::kMaxBodyBytes);

// spreadsheetRequestText on a worker thread: a sheet of many thousand rows takes longer than
// the window may stand still.
QCoro::Task<QByteArray> spreadsheetRequestBody(QString companyDocument, SpreadsheetType type,
                                               std::shared_ptr<const SpreadsheetRows> rows,
                                               std::optional<bool> accepted);
