// retaguarda-demo-generate: writes a legacy back-office folder for demos (scripts/run).

#include "RetaguardaFixture.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <string>

namespace {

constexpr const char *usage = R"(Usage: retaguarda-demo-generate <folder> [--scale <number>]

Writes the thirteen dBase tables of a legacy back-office into <folder> (created when missing):
a main company in NUMAUT, four companies in CADEMP (one deleted, one under a document of its
own), products with a memo file, customers, movements and titles, some records deleted.
--scale multiplies the record counts (default 1: about 800 products and 12000 movements).
)";

// Record counts at scale 1: enough for several staging pages of movements.
const std::pair<const char *, int> demoCounts[] = {
    {"produtos", 800}, {"grupos", 12},   {"subgrupos", 30}, {"fornece", 60},
    {"clientes", 400}, {"vendedor", 8},  {"operador", 6},   {"estoque", 700},
    {"mprod", 12000},  {"mcaixa", 2500}, {"titulo", 1500}};

} // namespace

int main(int argc, char *argv[]) {
    std::string folder;
    double scale = 1;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--help" || arg == "-h") {
                std::cout << usage;
                return 0;
            }
            if (arg == "--scale" && i + 1 < argc) {
                scale = std::stod(argv[++i]);
            } else if (folder.empty() && !arg.starts_with("-")) {
                folder = arg;
            } else {
                throw std::invalid_argument("unexpected argument '" + arg + "'");
            }
        }
        if (folder.empty() || !(scale > 0))
            throw std::invalid_argument("a folder and a positive scale are needed");
    } catch (const std::exception &e) {
        std::cerr << "retaguarda-demo-generate: " << e.what() << "\n\n" << usage;
        return 2;
    }

    auto options = retaguarda_fixture::demoOptions();
    for (const auto &[table, count] : demoCounts) {
        const int records = std::max(1, static_cast<int>(std::lround(count * scale)));
        options.records[table] = records;
        options.deleted[table] = records / 50; // 2 %
    }
#ifndef _WIN32
    // The program probes the lower-case table names with each extension, which finds upper-case
    // names only where names ignore case (Windows). Elsewhere the demo keeps the mixed-case
    // extensions but writes the table names in lower case, so the program finds every table.
    for (const auto &table : retaguarda_fixture::tableNames()) {
        const auto name = retaguarda_fixture::fileName(options, table);
        options.fileNames[table] = table + name.substr(table.size());
    }
#endif
    try {
        const auto files = retaguarda_fixture::writeFolder(folder, options);
        std::cout << "retaguarda-demo-generate: " << files.size() << " files in " << folder
                  << std::endl;
    } catch (const std::exception &e) {
        std::cerr << "retaguarda-demo-generate: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
