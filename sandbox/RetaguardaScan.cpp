/*
 * Finds the legacy tables in an unpacked folder, counts their active and deleted records and
 * builds the JSON that says what can be imported. scanRetaguardaFolder walks the fixed table list,
 * collecting the main company and the active CADEMP rows as it goes, then compares their documents
 * to tell branches from separate companies and looks up an issuer for each candidate. Problems go
 * to two lists: a blocker stops the import altogether, while a warning lets registrations go
 * ahead. Movements also need their three tables present and readable. File names are matched
 * without regard to case.
 */
#include "RetaguardaScan.h"

#include "DbaseReader.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

namespace sandbox {
namespace {

// The unsigned char parameter matters: tolower on a negative char, which an accented letter can
// be, is undefined.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// Makes documents comparable whatever their punctuation: "11.222.333/0001-81" becomes
// "11222333000181", and text without digits becomes empty.
std::string digits(const std::string &document) {
    std::string out;
    for (const char c : document) {
        if (c >= '0' && c <= '9')
            out += c;
    }
    return out;
}

// The name of the table as the legacy system's users know it, e.g. "MPROD (Movimentos de
// produto)".
std::string shown(const RetaguardaTableInfo &table) {
    return upper(table.name) + " (" + table.label + ")";
}

// A row of NUMAUT or CADEMP; both are read through the same column names, so their documents can
// be compared later.
struct CompanyRow {
    std::string code, legalName, tradeName, document, city, state;
};

CompanyRow companyRow(const DbaseReader &reader, int record) {
    return {reader.text(record, "CODIGO"),   reader.text(record, "RAZAO"),
            reader.text(record, "FANTASIA"), reader.text(record, "CNPJ"),
            reader.text(record, "CIDADE"),   reader.text(record, "UF")};
}

std::optional<std::filesystem::path> memoFile(const std::filesystem::path &folder,
                                              std::string_view table) {
    // With an error code, a folder that cannot be opened gives an empty walk instead of an
    // exception, and the result is nullopt.
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const auto name = lower(entry.path().filename().string());
        if (name == std::string(table) + ".fpt" || name == std::string(table) + ".dbt")
            return entry.path();
    }
    return std::nullopt;
}

} // namespace

// Static, so the pointers retaguardaTable returns into it stay valid. The order here is also the
// order in which tables are scanned and their messages listed; the flag decides whether a missing
// table is a blocker or a warning.
const std::vector<RetaguardaTableInfo> &retaguardaTables() {
    static const std::vector<RetaguardaTableInfo> tables = {
        {"numaut", "Empresa principal", true},
        {"cademp", "Empresas e filiais", true},
        {"produtos", "Produtos", true},
        {"grupos", "Grupos", false},
        {"subgrupos", "Subgrupos", false},
        {"fornece", "Fornecedores", false},
        {"clientes", "Clientes", false},
        {"vendedor", "Vendedores", false},
        {"operador", "Operadores", false},
        {"estoque", "Estoque", false},
        {"mprod", "Movimentos de produto", false},
        {"mcaixa", "Movimentos de caixa", false},
        {"titulo", "Titulos financeiros", false},
    };
    return tables;
}

// Compares exactly with the lower-case names of the list, so a caller holding another case must
// lower it first, as isRetaguardaFileName does.
const RetaguardaTableInfo *retaguardaTable(std::string_view name) {
    for (const auto &table : retaguardaTables()) {
        if (name == table.name)
            return &table;
    }
    return nullptr;
}

bool isRetaguardaFileName(std::string_view name) {
    // The last dot splits the name: "MPROD.AND" gives the stem mprod and passes, while
    // "mprod.old.dbf" gives "mprod.old", which is no table.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const auto extension = lower(name.substr(dot + 1));
    if (extension != "and" && extension != "dbf" && extension != "fpt" && extension != "dbt")
        return false;
    // The stem must be a table's name exactly (in any case): no separators, dots or drives.
    return retaguardaTable(lower(name.substr(0, dot))) != nullptr &&
           std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot),
                       [](unsigned char c) { return std::isalpha(c); });
}

std::optional<std::filesystem::path> retaguardaTableFile(const std::filesystem::path &folder,
                                                         std::string_view table) {
    std::optional<std::filesystem::path> dbf;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const auto name = lower(entry.path().filename().string());
        // An .and file wins at once, while a .dbf is only remembered until the walk ends, because
        // the order of a directory listing is unspecified.
        if (name == std::string(table) + ".and")
            return entry.path();
        if (name == std::string(table) + ".dbf")
            dbf = entry.path();
    }
    return dbf;
}

Json scanRetaguardaFolder(SandboxStore &store, const std::filesystem::path &folder,
                          const std::string &sourceDir, const std::string &sourceHash) {
    Json tables = Json::object();
    Json counts = Json::object();
    Json warnings = Json::array();
    Json blockers = Json::array();
    std::optional<CompanyRow> main;
    std::vector<CompanyRow> companies; // active CADEMP rows
    std::vector<std::string> missingMovements;
    std::int64_t deletedTotal = 0;

    for (const auto &table : retaguardaTables()) {
        Json summary = {{"label", table.label},
                        {"found", false},
                        {"required", table.required},
                        {"active_count", 0},
                        {"deleted_count", 0}};
        const auto file = retaguardaTableFile(folder, table.name);
        // These three are optional for registrations: a missing one adds a warning, but its name
        // in missingMovements later turns off can_import_movements.
        const bool movement = std::string_view(table.name) == "mprod" ||
                              std::string_view(table.name) == "mcaixa" ||
                              std::string_view(table.name) == "titulo";
        if (!file) {
            tables[table.name] = summary;
            if (table.required)
                blockers.push_back("Tabela obrigatoria nao encontrada: " + shown(table) + ".");
            else
                warnings.push_back("Tabela " + shown(table) + " nao encontrada.");
            if (movement)
                missingMovements.push_back(upper(table.name));
            continue;
        }
        summary["found"] = true;
        summary["file"] = file->filename().string();
        try {
            // Opening the reader and walking its records both sit inside the try, so one
            // unreadable table is reported and the scan goes on to the next.
            const DbaseReader reader(*file);
            std::int64_t active = 0;
            std::int64_t deleted = 0;
            for (int i = 0; i < reader.recordCount(); ++i) {
                if (reader.isDeleted(i)) {
                    ++deleted;
                    continue;
                }
                ++active;
                // The first active NUMAUT record becomes the main company; further ones are
                // counted but not used.
                if (std::string_view(table.name) == "numaut" && !main)
                    main = companyRow(reader, i);
                else if (std::string_view(table.name) == "cademp")
                    companies.push_back(companyRow(reader, i));
            }
            summary["active_count"] = active;
            summary["deleted_count"] = deleted;
            deletedTotal += deleted;
            // A memo file is listed whenever it is there; its absence is worth a warning only when
            // the table has a memo field.
            if (const auto memo = memoFile(folder, table.name))
                summary["memo_file"] = memo->filename().string();
            else if (reader.hasMemoField())
                warnings.push_back("Tabela " + upper(table.name) +
                                   " tem campo memo, mas o arquivo de memo (.fpt/.dbt) nao "
                                   "veio no pacote.");
            // Keyed by the label, not the table name, and without NUMAUT.
            if (std::string_view(table.name) != "numaut")
                counts[table.label] = active;
        } catch (const std::exception &e) {
            // An unreadable table blocks the import even when it is optional. It still shows found
            // as true, and a failure while reading its records leaves both counts at 0.
            summary["error"] = e.what();
            blockers.push_back("Tabela " + upper(table.name) + " ilegivel: " + e.what() + ".");
            if (movement)
                missingMovements.push_back(upper(table.name));
        }
        tables[table.name] = summary;
    }

    // The found test keeps a missing table, already a blocker, from being reported a second time
    // as empty.
    if (tables["numaut"]["found"] == true && !main)
        blockers.push_back("Nenhuma empresa ativa no NUMAUT.");
    if (tables["cademp"]["found"] == true && companies.empty())
        blockers.push_back("Nenhuma empresa ativa no CADEMP.");
    if (deletedTotal > 0)
        warnings.push_back("Registros deletados nas tabelas: " + std::to_string(deletedTotal) +
                           " (vao para o staging marcados como deletados).");

    // A branch without a document of its own, or with the main company's, belongs to the main
    // company; each other document is a company to tie to an issuer.
    const auto mainDigits = main ? digits(main->document) : std::string();
    Json branches = Json::array();
    Json candidates = Json::array();
    std::map<std::string, bool> seen;
    std::string principal;
    for (const auto &c : companies) {
        const auto own = digits(c.document);
        const bool linked = own.empty() || own == mainDigits;
        const auto name = c.legalName.empty() ? c.tradeName : c.legalName;
        branches.push_back(Json{{"legacy_id", c.code},
                                {"name", name},
                                {"document", c.document},
                                {"linked_to_main", linked}});
        // Linked rows share the main company's key and so give a single candidate. With main
        // document 11.222.333/0001-81 and rows 1 with that document, 2 with none and 3 with
        // another, there are three branches but two candidates, rows 1 and 3, and the principal is
        // row 1.
        const auto key = linked ? mainDigits : own;
        if (seen[key])
            continue;
        seen[key] = true;
        // A row without digits in its document borrows the main company's, so that the issuer
        // lookup has something to search for.
        const auto document = own.empty() && main ? main->document : c.document;
        const auto issuer = retaguardaIssuer(store, document);
        candidates.push_back(Json{{"legacy_id", c.code},
                                  {"name", name},
                                  {"document", document},
                                  {"emitente_found", issuer.has_value()},
                                  {"emitente", issuer.value_or(Json::object())}});
        if (linked && principal.empty() && main)
            principal = c.code;
        // A candidate without an issuer stays in the list and only adds a warning; it does not
        // block the import.
        if (!issuer)
            warnings.push_back("Empresa " + c.code + " do CADEMP (" +
                               (document.empty() ? std::string("sem CNPJ/CPF") : document) +
                               ") sem emitente no w_nfe.emitente: confira o documento.");
    }
    if (!missingMovements.empty()) {
        std::string names;
        for (const auto &name : missingMovements)
            names += (names.empty() ? "" : ", ") + name;
        warnings.push_back("Importacao com movimento bloqueada: faltam as tabelas " + names + ".");
    }

    // Must come after the last blocker is added, since an empty list is the whole condition for
    // registrations; warnings do not count.
    const bool registrations = blockers.empty();
    Json answer = {{"source_dir", sourceDir}, {"source_hash", sourceHash}};
    // Without an active NUMAUT record the main_company key is left out rather than sent empty.
    if (main) {
        answer["main_company"] = Json{{"legacy_id", main->code},
                                      {"legal_name", main->legalName},
                                      {"trade_name", main->tradeName},
                                      {"document", main->document},
                                      {"city", main->city},
                                      {"state", main->state}};
    }
    answer["branches"] = branches;
    answer["counts"] = counts;
    answer["tables"] = tables;
    answer["warnings"] = warnings;
    answer["blockers"] = blockers;
    answer["can_import_registrations"] = registrations;
    answer["can_import_movements"] = registrations && missingMovements.empty();
    answer["company_candidates"] = candidates;
    answer["principal_legacy_id"] = principal;
    return answer;
}

} // namespace sandbox
