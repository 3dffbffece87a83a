/*
 * Pairs each menu entry with its tile texts in one constant table, whose row order is the order on
 * screen.
 */
#pragma once

#include <QString>
#include <array>

// The six entries of the import menu, always in this order.
enum class MenuEntry { Lumbro, Caxtor, Retaguarda, Spreadsheet, Nfe, Rollback };

struct MenuEntryText {
    MenuEntry entry;
    // Points to string literals, which stay valid for the whole run; readers convert them with
    // QString::fromUtf8.
    const char *title;
    const char *subtitle;
};

// The size is fixed, so a new MenuEntry needs a larger count and its own row, or it gets no tile.
inline constexpr std::array<MenuEntryText, 6> importMenuEntries{{
    {MenuEntry::Lumbro, "IMPORTAR LUMBRO", "Base offline do PDV"},
    {MenuEntry::Caxtor, "IMPORTAR CAXTOR", "Base SQLite do CAXTOR"},
    {MenuEntry::Retaguarda, "IMPORTAR RETAGUARDA", "Base da retaguarda"},
    {MenuEntry::Spreadsheet, "IMPORTAR PLANILHA", "Produtos e clientes em XLSX"},
    {MenuEntry::Nfe, "IMPORTAR NF-E", "Produtos e participantes do contador"},
    {MenuEntry::Rollback, "EXCLUIR IMPORTACAO", "Apagar lote de teste"},
}};
