#pragma once

#include "RetaguardaStore.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

// Assembles the back-office package from its base64 chunks and unpacks it, under the
// stand-in's own folder only: <dataDir>/retaguarda/uploads/<upload_id>.zip.part while chunks
// arrive, then <dataDir>/retaguarda/bases/<upload_id>/ with the tables.
namespace sandbox {

struct UploadChunk {
    std::string uploadId;
    std::string fileName;
    std::int64_t offset = 0;
    std::int64_t totalSize = 0;
    std::string bytes; // decoded
    bool done = false;
};

// An answer for the client: HTTP status and body.
struct UploadAnswer {
    int status = 200;
    Json body;
};

class RetaguardaUploads {
public:
    RetaguardaUploads(SandboxStore &store, const std::filesystem::path &root,
                      std::int64_t maxUploadBytes, std::int64_t maxUnpackedBytes);

    UploadAnswer receive(std::int64_t userId, const UploadChunk &chunk);

    // The upload ids this stand-in accepts: 24 lower-case hexadecimal digits, so an id can never
    // name anything but a file of its own.
    static bool validUploadId(const std::string &id);

private:
    UploadAnswer finish(RetaguardaUpload &upload, const std::filesystem::path &part);

    SandboxStore &store_;
    std::filesystem::path uploads_;
    std::filesystem::path bases_;
    std::int64_t maxUploadBytes_;
    std::int64_t maxUnpackedBytes_;
    std::mutex mutex_; // chunks of all uploads, one at a time
};

// Strict standard base64 (RFC 4648 alphabet, padding required); nullopt when it is not.
std::optional<std::string> decodeBase64(const std::string &text);

} // namespace sandbox
