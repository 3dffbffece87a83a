/*
 * Turns the command line into SyntheticPosOptions, has SyntheticPosDatabase write the database
 * file in one call, and reports its size and the time taken. Options not given keep the defaults
 * of that type; exit code 2 means a wrong command line and 1 a failed write.
 */
#include "SyntheticPosDatabase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

// pos-bench-generate <out.db> [--scale N] [--no-barcode-index] [--products N]
//                    [--product-name-bytes N]
int main(int argc, char **argv) {
    std::string out;
    SyntheticPosOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            options.scale = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--products") == 0 && i + 1 < argc)
            options.products = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--product-name-bytes") == 0 && i + 1 < argc)
            options.productNameBytes = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--no-barcode-index") == 0)
            options.barcodeIndex = false;
        else if (argv[i][0] != '-' && out.empty())
            out = argv[i];
        else {
            // An unknown option, a missing value or a second path clears the output name, so the
            // single test below handles these cases along with a path never given.
            out.clear();
            break;
        }
    }
    // Written as a negation so that NaN is refused too; atof gives 0 for text that is no number,
    // which fails here as well.
    if (out.empty() || !(options.scale > 0)) {
        std::fprintf(stderr, "usage: pos-bench-generate <out.db> [--scale N] [--no-barcode-index] "
                             "[--products N] [--product-name-bytes N]\n");
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        SyntheticPosDatabase::write(out, options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("wrote %s (scale %g%s): %.1f MB in %.1f s\n", out.c_str(), options.scale,
                    options.barcodeIndex ? "" : ", no barcode index",
                    static_cast<double>(std::filesystem::file_size(out)) / 1e6, seconds);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pos-bench-generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
