#pragma once

#include "service/HttpClient.h"
#include "spreadsheet_import/SpreadsheetImportPageState.h"
#include "spreadsheet_import/SpreadsheetRows.h"
#include "support/RecordingInteraction.h"

#include <QList>
#include <QStringList>
#include <memory>

// "~" stands for a slot without a cell; everything else is a text cell.
inline XlsxGrid gridOf(const QList<QStringList> &rows) {
    XlsxGrid grid;
    for (const QStringList &row : rows) {
        std::vector<std::optional<XlsxValue>> cells;
        for (const QString &text : row) {
            if (text == u"~")
                cells.emplace_back();
            else
                cells.emplace_back(XlsxValue{XlsxValue::Kind::Text, text});
        }
        grid.push_back(std::move(cells));
    }
    return grid;
}

// The spreadsheet screen's state with a recording interaction.
struct SheetScreen {
    RecordingInteraction interaction;
    HttpClient http;
    std::shared_ptr<SpreadsheetImportPageState> state;

    explicit SheetScreen(const QString &serviceUrl, const QString &token = QStringLiteral("tok-1"),
                         const QString &userName = QStringLiteral("Ana")) {
        state = std::make_shared<SpreadsheetImportPageState>(
            interaction, http, TrasvikSession{serviceUrl, token, userName});
    }

    // As if the workbook at path had been read with this grid.
    void read(const QList<QStringList> &grid,
              const QString &path = QStringLiteral("/planilhas/produtos.xlsx")) {
        state->takeReading(
            path, std::make_shared<const SpreadsheetRows>(spreadsheetRowsFromGrid(gridOf(grid))));
    }
};
