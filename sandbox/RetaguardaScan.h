#pragma once

#include "RetaguardaStore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The legacy back-office tables as the stand-in reads them, and the reading of an unpacked
// folder that the scan answers.
namespace sandbox {

struct RetaguardaTableInfo {
    const char *name;  // as the program names it, e.g. "mprod"
    const char *label; // shown to the user and used as the key of its count
    bool required;
};

// The thirteen tables, in the program's order.
const std::vector<RetaguardaTableInfo> &retaguardaTables();
const RetaguardaTableInfo *retaguardaTable(std::string_view name);

// Which names a package may hold: a table's name with one of the program's extensions
// ("and", "dbf" and the memo files "fpt", "dbt"), in any case. Nothing else, so no name can
// reach outside the folder it is unpacked to.
bool isRetaguardaFileName(std::string_view name);

// The table's file in an unpacked folder (".and" before ".dbf"), if present.
std::optional<std::filesystem::path> retaguardaTableFile(const std::filesystem::path &folder,
                                                         std::string_view table);

// Reads every table of the folder and answers the scan's keys besides "ok": source_dir,
// source_hash, main_company, branches, counts, tables, warnings, blockers,
// can_import_registrations, can_import_movements, company_candidates, principal_legacy_id.
Json scanRetaguardaFolder(SandboxStore &store, const std::filesystem::path &folder,
                          const std::string &sourceDir, const std::string &sourceHash);

} // namespace sandbox
