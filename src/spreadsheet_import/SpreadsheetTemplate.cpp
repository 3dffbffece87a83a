/*
 * Builds the template workbook of each kind and recognises its sample record in a sheet that comes
 * back. SpreadsheetTemplate::of is the single source for both: the writer puts its headers and
 * samples in rows 1 and 2, and templateSampleRecord compares records with the same texts. The
 * bytes are made in a temporary folder first and only then saved to the chosen path. The
 * coroutines run the slow functions on a worker thread.
 */
#include "spreadsheet_import/SpreadsheetTemplate.h"

#include "core/WorkerTask.h"
#include "service/Failure.h"
#include "spreadsheet_import/SpreadsheetRows.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

QString notGenerated() {
    return QStringLiteral("Nao foi possivel gerar o modelo.");
}

// workbook_close both writes the file and frees the workbook, so it must run exactly once. The
// destructor covers the paths that throw before close() is reached.
struct WorkbookCloser {
    lxw_workbook *workbook;
    ~WorkbookCloser() {
        if (workbook)
            workbook_close(workbook);
    }
    // Writes the file; the workbook is gone afterwards whatever the outcome.
    bool close() {
        const lxw_error result = workbook_close(workbook);
        // Keeps the destructor from closing the freed workbook a second time.
        workbook = nullptr;
        return result == LXW_NO_ERROR;
    }
};

} // namespace

// Headers and samples are paired by position, so a new column needs an entry at the same place in
// both lists. The headers are written in the form normalizeHeader produces; templateSampleRecord
// relies on this when it looks up a sheet's keys among them.
SpreadsheetTemplate SpreadsheetTemplate::of(SpreadsheetType type) {
    if (type == SpreadsheetType::products) {
        return {
            {"codigo",        "codigo_barras", "descricao",       "unidade",      "preco_venda",
             "preco_custo",   "estoque_atual", "categoria",       "subcategoria", "ncm",
             "cest",          "cfop",          "csosn",           "pis_cst",      "cofins_cst",
             "icms_aliquota", "pis_aliquota",  "cofins_aliquota", "origem",       "balanca",
             "validade_dias", "ativo"},
            {"1001",
             "7890000000011",
             "PRODUTO EXEMPLO",
             "UN",
             "19,90",
             "10,00",
             "5",
             "GERAL",
             "DIVERSOS",
             "00000000",
             "",
             "5102",
             "102",
             "49",
             "49",
             "0",
             "0",
             "0",
             "0",
             "nao",
             "",
             "sim"},
        };
    }
    return {
        {"nome_razao", "fantasia", "documento", "ie", "ie_isento", "email", "telefone", "cep",
         "logradouro", "numero", "complemento", "bairro", "cidade", "uf", "ibge", "fornecedor",
         "ativo"},
        {"CLIENTE EXEMPLO LTDA", "CLIENTE EXEMPLO", "00000000000191", "", "sim",
         "contato@example.com", "21999999999", "20000000", "RUA EXEMPLO", "123", "", "CENTRO",
         "RIO DE JANEIRO", "RJ", "3304557", "nao", "sim"},
    };
}

QString SpreadsheetTemplate::suggestedFileName(SpreadsheetType type) {
    return type == SpreadsheetType::products ? QStringLiteral("modelo_importacao_produtos.xlsx")
                                             : QStringLiteral("modelo_importacao_clientes.xlsx");
}

QByteArray spreadsheetTemplateBytes(SpreadsheetType type) {
    // The writer only writes to a file; it goes to a folder of our own and is read back.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Failure::platform(QStringLiteral("Nao foi possivel criar uma pasta temporaria: %1")
                                    .arg(folder.errorString()));
    const QString file = folder.filePath(QStringLiteral("modelo.xlsx"));

    // Declared after the folder, so it is destroyed before it: when something below throws, the
    // workbook is closed while its folder still exists.
    WorkbookCloser workbook{workbook_new(QFile::encodeName(file).constData())};
    if (!workbook.workbook)
        throw Failure::program(notGenerated());
    // A new workbook has no sheet yet: the first one added is "Modelo", and the default.
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.workbook, "Modelo");
    if (!sheet)
        throw Failure::program(notGenerated());
    worksheet_activate(sheet);

    // The text number format keeps a spreadsheet program from turning what the person types
    // later into numbers or dates ("19,90", "00000000"). The writer stores an empty text as a
    // blank cell: with this format it still exists, and reads back as an empty text.
    lxw_format *text = workbook_add_format(workbook.workbook);
    format_set_num_format(text, "@");

    const SpreadsheetTemplate content = SpreadsheetTemplate::of(type);
    // Formats the whole columns, so the empty cells under the sample are text cells too. The 22
    // product headers give columns 0 to 21.
    worksheet_set_column(sheet, 0, lxw_col_t(content.headers.size() - 1), 18, text);
    for (qsizetype i = 0; i < content.headers.size(); ++i) {
        const auto column = lxw_col_t(i);
        // Both byte arrays are named so that the pointers handed to the writer stay valid during
        // the calls.
        const QByteArray header = content.headers[i].toUtf8();
        const QByteArray sample = content.samples[i].toUtf8();
        if (worksheet_write_string(sheet, 0, column, header.constData(), text) != LXW_NO_ERROR ||
            worksheet_write_string(sheet, 1, column, sample.constData(), text) != LXW_NO_ERROR)
            throw Failure::program(notGenerated());
    }
    // The file is complete only once the workbook is closed, so this must come before reading it
    // back.
    if (!workbook.close())
        throw Failure::program(notGenerated());

    QFile written(file);
    QByteArray bytes;
    // A file that cannot be opened leaves the bytes empty and ends in the same failure as an empty
    // file.
    if (written.open(QIODevice::ReadOnly))
        bytes = written.readAll();
    if (bytes.isEmpty())
        throw Failure::program(notGenerated());
    return bytes;
}

void writeSpreadsheetTemplate(SpreadsheetType type, const QString &path) {
    // The bytes are made before the target is touched, so a failure here leaves an existing file
    // as it was.
    const QByteArray bytes = spreadsheetTemplateBytes(type);
    QSaveFile out(path);
    // Builds the failure when called, so that errorString() describes the step that has just
    // failed.
    const auto failed = [&] {
        return Failure::platform(QStringLiteral("Nao foi possivel salvar o modelo em %1: %2")
                                     .arg(QDir::toNativeSeparators(path), out.errorString()));
    };
    if (!out.open(QIODevice::WriteOnly))
        throw failed();
    // QSaveFile writes to a temporary file and replaces the target only in commit(). After a short
    // write commit() is not called, and the old file stays.
    if (out.write(bytes) != bytes.size() || !out.commit())
        throw failed();
}

QCoro::Task<> saveSpreadsheetTemplate(SpreadsheetType type, QString path) {
    QFuture<void> future =
        QtConcurrent::run([type, path] { writeSpreadsheetTemplate(type, path); });
    co_await awaitWorker(std::move(future));
}

// Compares texts exactly, after trimming: a cell that reads "19.9" does not match the sample's
// "19,90", and the record is then taken for the person's own. The result is an index among the
// records; SpreadsheetRows::sheetRow turns it into a row number.
std::optional<std::size_t> templateSampleRecord(const SpreadsheetRows &rows, SpreadsheetType type) {
    const SpreadsheetTemplate content = SpreadsheetTemplate::of(type);
    const QStringList &keys = rows.keys();
    // What each key of the sheet holds in the sample: its sample value, or nothing for a
    // column the template does not have.
    std::vector<std::string> expected(std::size_t(keys.size()));
    for (qsizetype key = 0; key < keys.size(); ++key) {
        const qsizetype column = content.headers.indexOf(keys[key]);
        // For a column the person added, the expected text stays empty, so a record with anything
        // in it is not the sample.
        if (column >= 0)
            expected[std::size_t(key)] = content.samples[column].toStdString();
    }
    // A column may be missing only if its sample is empty, as with "cest" and "validade_dias".
    // Without "codigo", no record can be the whole sample, and the scan is skipped.
    for (qsizetype column = 0; column < content.headers.size(); ++column)
        if (!content.samples[column].isEmpty() && !keys.contains(content.headers[column]))
            return std::nullopt;
    std::string scratch;
    for (std::size_t record = 0; record < rows.size(); ++record) {
        bool same = true;
        for (qsizetype key = 0; same && key < keys.size(); ++key)
            same = rows.valueUtf8(record, key, scratch) == expected[std::size_t(key)];
        if (same)
            return record;
    }
    return std::nullopt;
}

// `rows` must not be null, as the worker dereferences it unchecked. The lambda owns a reference,
// which keeps the rows alive until the search is over.
QCoro::Task<std::optional<std::size_t>>
findTemplateSample(std::shared_ptr<const SpreadsheetRows> rows, SpreadsheetType type) {
    QFuture<std::optional<std::size_t>> future = QtConcurrent::run(
        [rows = std::move(rows), type] { return templateSampleRecord(*rows, type); });
    co_return co_await awaitWorker(std::move(future));
}
