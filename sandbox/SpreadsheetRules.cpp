/*
 * Checks the rows of a products or customers sheet and gathers everything found into one verdict
 * instead of stopping at the first problem. checkSpreadsheet picks the rules by type, looks for
 * missing columns over the whole sheet, then takes each row through blanks, numbers and either its
 * document or its categories. Errors block the import, while warnings only ask for acceptance.
 * Nothing is stored here: the caller passes the known category keys and gets back the categories
 * to create, and both sides rely on spreadsheetCategoryKey to decide that two names are the same.
 */
#include "SpreadsheetRules.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace sandbox {
namespace {

using Json = nlohmann::ordered_json;

// A required column must occur in the sheet and be filled in the rows that have it; a numeric one
// is checked only where filled, so a blank cost or stock passes.
struct Rules {
    std::vector<std::string> required;
    std::vector<std::string> numeric;
};

const Rules productRules{{"descricao", "preco_venda"},
                         {"preco_venda", "preco_custo", "estoque_atual", "icms_aliquota",
                          "pis_aliquota", "cofins_aliquota", "validade_dias"}};
const Rules customerRules{{"nome_razao", "documento"}, {}};

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A missing column, a value that is not a JSON text and a blank text all come back as "", so
// callers that care about the difference test contains first.
std::string valueOf(const Json &row, const std::string &key) {
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? trimmed(it->get<std::string>()) : std::string();
}

// Refusing the empty text is what makes isNumber reject "5," and ",5", where one side of the
// separator has no digits.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "19,90", "19.9", "-3", "1.234,56"; not "abc", "1,2,3", "12.34.56" or "".
bool isNumber(std::string_view text) {
    // Only one sign is dropped: "--3" still holds a "-" and fails, and a lone "-" becomes empty
    // and fails.
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    const auto separator = text.find_first_of(".,");
    if (separator == std::string_view::npos)
        return allDigits(text);
    // A single separator counts as the decimal mark whichever it is, so "1.234" passes here
    // without reaching the grouping rules. Only the form is judged; no value is computed.
    if (text.find_first_of(".,", separator + 1) == std::string_view::npos)
        return allDigits(text.substr(0, separator)) && allDigits(text.substr(separator + 1));
    // Thousands grouped by points, then a decimal comma.
    const auto comma = text.find(',');
    // "1,234.56" ends here: what follows its comma is "234.56", which is not all digits.
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos ||
        !allDigits(text.substr(comma + 1)))
        return false;
    std::string_view whole = text.substr(0, comma);
    const auto firstPoint = whole.find('.');
    // The text has several separators but one comma with plain digits after it, so a point must
    // stand before the comma and firstPoint is a real position. The leading group has one to three
    // digits.
    if (firstPoint == 0 || firstPoint > 3 || !allDigits(whole.substr(0, firstPoint)))
        return false;
    // Each pass takes one ".ddd" group. "1.234.567,89" leaves ".234.567", then ".567", then
    // nothing, and passes; "12.34.56,7" leaves ".34.56", whose first group reads "34." and fails.
    for (whole.remove_prefix(firstPoint); !whole.empty(); whole.remove_prefix(4)) {
        if (whole.size() < 4 || whole[0] != '.' || !allDigits(whole.substr(1, 3)))
            return false;
    }
    return true;
}

// Punctuation is skipped, so a document typed as "000.000.000-00" counts 11 digits, the same as
// without its marks.
std::size_t digitCount(const std::string &text) {
    return std::size_t(std::count_if(text.begin(), text.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; }));
}

std::string recordName(std::size_t index) {
    return "Registro " + std::to_string(index + 1) + ": ";
}

} // namespace

std::string spreadsheetCategoryKey(const std::string &parent, const std::string &name) {
    // The control character keeps the two parts apart: without it, parent "AB" with name "C" and
    // parent "A" with name "BC" would share a key. A top-level category's key starts with it.
    std::string key = trimmed(parent) + '\x1f' + trimmed(name);
    // The unsigned char parameter matters: bytes of accented letters may be negative as plain
    // char, which toupper does not accept.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return key;
}

Json SpreadsheetVerdict::toJson() const {
    // "ok" says that the check ran, even when it found errors; "can_import" carries the outcome.
    // newCategories is left out of the answer.
    return Json{{"ok", true},
                {"errors", errors},
                {"warnings", warnings},
                {"can_import", errors.empty()},
                {"requires_acceptance", requiresAcceptance}};
}

SpreadsheetVerdict checkSpreadsheet(const std::string &type, const Json &rows,
                                    const SpreadsheetCategoryKeys &knownCategories) {
    SpreadsheetVerdict verdict;
    // Without this return, an empty sheet would be reported as lacking every required column,
    // since any_of over no rows is false.
    if (rows.empty()) {
        verdict.errors.push_back("A planilha nao tem linhas.");
        return verdict;
    }
    // Any type other than "products" gets the customer rules, so the caller has to settle the type
    // beforehand.
    const bool products = type == "products";
    const Rules &rules = products ? productRules : customerRules;

    for (const std::string &column : rules.required) {
        const bool present = std::any_of(rows.begin(), rows.end(),
                                         [&](const Json &row) { return row.contains(column); });
        if (!present)
            verdict.errors.push_back("Coluna obrigatoria ausente: " + column + ".");
    }

    SpreadsheetCategoryKeys planned;
    std::size_t withoutNcm = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Json &row = rows[i];
        for (const std::string &column : rules.required) {
            // contains keeps a column absent from the whole sheet at the single error above,
            // instead of adding one per row.
            if (row.contains(column) && valueOf(row, column).empty())
                verdict.errors.push_back(recordName(i) + column + " vazio.");
        }
        for (const std::string &column : rules.numeric) {
            const std::string value = valueOf(row, column);
            if (!value.empty() && !isNumber(value))
                verdict.errors.push_back(recordName(i) + column + " nao e um numero: " + value);
        }
        if (!products) {
            const std::string document = valueOf(row, "documento");
            const std::size_t digits = digitCount(document);
            // A blank document is left to the required check, so it does not get a second error
            // about its length.
            if (!document.empty() && digits != 11 && digits != 14)
                verdict.errors.push_back(recordName(i) +
                                         "documento deve ter 11 (CPF) ou 14 (CNPJ) digitos.");
            continue;
        }

        if (valueOf(row, "ncm").empty())
            ++withoutNcm;
        const std::string category = valueOf(row, "categoria");
        if (category.empty())
            continue;
        const auto plan = [&](const std::string &parent, const std::string &name,
                              const std::string &warning) {
            const std::string key = spreadsheetCategoryKey(parent, name);
            // planned remembers what earlier rows announced. "Bebidas" and later " BEBIDAS " give
            // the same key, so the sheet yields one warning and one new category, in the first
            // row's spelling.
            if (knownCategories.count(key) || !planned.insert(key).second)
                return;
            verdict.newCategories.push_back({parent, name});
            verdict.warnings.push_back(warning);
        };
        plan({}, category, "Categoria " + category + " nao existe e sera criada.");
        const std::string subcategory = valueOf(row, "subcategoria");
        if (!subcategory.empty())
            plan(category, subcategory,
                 "Subcategoria " + subcategory + " (" + category + ") nao existe e sera criada.");
    }
    if (withoutNcm > 0)
        verdict.warnings.push_back(std::to_string(withoutNcm) +
                                   " produto(s) sem NCM usarao o perfil tributario generico.");
    // Set last, once all warnings are in. It can be true together with errors, in which case
    // accepting the warnings does not make the sheet importable.
    verdict.requiresAcceptance = !verdict.warnings.empty();
    return verdict;
}

} // namespace sandbox
