#pragma once

#include "RetaguardaStore.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

// Assembles the back-office package from its base64 chunks and unpacks it, under the
// stand-in's own folder only: <dataDir>/retaguarda/uploads/<user>/<upload_id>.zip.part while
// chunks arrive, then <dataDir>/retaguarda/bases/<user>/<upload_id>/ with the tables (<user> is
// the user's number), until the upload's batch completes or is cleaned up, or a start finds the
// upload more than a day old.
namespace sandbox {

// <dataDir>/retaguarda, where the family keeps its files.
std::filesystem::path retaguardaRoot(const std::filesystem::path &dataDir);

// Removes the files of one upload under root: the package being assembled and the unpacked
// folder (also one left half-way), and sourceDir when it lies under root (the folder of an
// upload from before uploads were kept per user). Never throws: a file still open stays for a
// later start.
void removeRetaguardaUploadFiles(const std::filesystem::path &root, std::int64_t userId,
                                 const std::string &uploadId, const std::string &sourceDir = {});

// The upload's batch is done with it (completed or cleaned up): its files go, and neither scan
// nor staging/start finds its folder any more.
void discardRetaguardaUpload(SandboxStore &store, const std::filesystem::path &root,
                             std::int64_t userId, const std::string &uploadId);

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
    // Removes the uploads whose files were last written more than a day ago, and those whose
    // unpacking a stop interrupted (they start over).
    RetaguardaUploads(SandboxStore &store, const std::filesystem::path &root,
                      std::int64_t maxUploadBytes, std::int64_t maxUnpackedBytes);

    UploadAnswer receive(std::int64_t userId, const UploadChunk &chunk);

    // The upload ids this stand-in accepts: 24 lower-case hexadecimal digits, so an id can never
    // name anything but a file of its own.
    static bool validUploadId(const std::string &id);

private:
    // Unpacks the whole package; lastChunkOffset is where its last chunk began.
    UploadAnswer finish(RetaguardaUpload &upload, const std::filesystem::path &part,
                        std::int64_t lastChunkOffset);
    void removeStaleUploads();
    void removeInterruptedUnpackings();

    SandboxStore &store_;
    std::filesystem::path uploads_;
    std::filesystem::path bases_;
    std::int64_t maxUploadBytes_;
    std::int64_t maxUnpackedBytes_;
    // Orders the chunk writes of all uploads, one at a time. A package is unpacked outside it:
    // once its last chunk is written every further chunk of the upload is refused.
    std::mutex mutex_;
};

// Strict standard base64 (RFC 4648 alphabet, padding required); nullopt when it is not.
std::optional<std::string> decodeBase64(const std::string &text);

} // namespace sandbox
