#pragma once

#include "spreadsheet_import/SpreadsheetType.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <optional>
#include <qcorotask.h>

class SpreadsheetRows;

// The ready-to-fill workbook of each kind: one sheet "Modelo" with the headers in row 1 and
// one sample record in row 2, every cell a text cell.
struct SpreadsheetTemplate {
    QStringList headers;
    QStringList samples; // as long as headers; empty texts are empty samples

    static SpreadsheetTemplate of(SpreadsheetType type);
    // "modelo_importacao_produtos.xlsx" or "modelo_importacao_clientes.xlsx".
    static QString suggestedFileName(SpreadsheetType type);
};

// The template as xlsx bytes; fails with "Nao foi possivel gerar o modelo." when the writer
// gives nothing.
QByteArray spreadsheetTemplateBytes(SpreadsheetType type);

// Writes the template to path, replacing any file there. Slow enough to run off the event
// loop; file-system failures carry their own text.
void writeSpreadsheetTemplate(SpreadsheetType type, const QString &path);
QCoro::Task<> saveSpreadsheetTemplate(SpreadsheetType type, QString path);

// The first record that is the template's sample as written: every key that the sample fills
// is there with the sample's value, and every other key is empty. People add their rows under
// the sample and forget to delete it. Slow on a large sheet: runs off the event loop.
std::optional<std::size_t> templateSampleRecord(const SpreadsheetRows &rows, SpreadsheetType type);
QCoro::Task<std::optional<std::size_t>>
findTemplateSample(std::shared_ptr<const SpreadsheetRows> rows, SpreadsheetType type);
