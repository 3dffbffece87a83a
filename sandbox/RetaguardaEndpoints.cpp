#include "Endpoints.h"
#include "Envelope.h"
#include "RetaguardaRequest.h"
#include "RetaguardaScan.h"
#include "RetaguardaStaging.h"
#include "RetaguardaStore.h"
#include "RetaguardaUpload.h"
#include "TokenCheck.h"

#include <filesystem>
#include <memory>

// The legacy back-office folder: the package arrives in base64 chunks, is unpacked into the
// stand-in's own folder and read with its dBase tables; the issuer lookup answers from a seeded
// table. The staging endpoints live in RetaguardaStaging.cpp.
namespace {

using sandbox::Json;

constexpr const char *prefix = "/api/base-import/retaguarda/";

// Reads the chunk's fields, decodes its bytes and hands them to the receiver together with the
// caller's id; the status and body of the final answer are whatever the receiver decides.
void handleUpload(sandbox::RetaguardaUploads &uploads, const httplib::Request &req,
                  httplib::Response &res, const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    sandbox::UploadChunk chunk;
    const auto uploadId = sandbox::requireText(*body, "upload_id", res);
    // Each field is read only when the one before it was valid, so the first bad field stops the
    // chain and just one error is written. With a wrong offset, for instance, total, base64 and
    // done stay empty, and the single check on done covers all six fields.
    const auto fileName = uploadId ? sandbox::requireText(*body, "file_name", res) : std::nullopt;
    const auto offset = fileName ? sandbox::requireInteger(*body, "offset", res) : std::nullopt;
    const auto total = offset ? sandbox::requireInteger(*body, "total_size", res) : std::nullopt;
    const auto base64 = total ? sandbox::requireText(*body, "chunk_base64", res) : std::nullopt;
    const auto done = base64 ? sandbox::requireFlag(*body, "done", res) : std::nullopt;
    if (!done)
        return;
    auto bytes = sandbox::decodeBase64(*base64);
    if (!bytes) {
        sandbox::sendFailure(res, 422, "O campo chunk_base64 nao e base64 valido.");
        return;
    }
    chunk.uploadId = *uploadId;
    chunk.fileName = *fileName;
    chunk.offset = *offset;
    chunk.totalSize = *total;
    chunk.bytes = std::move(*bytes);
    chunk.done = *done;
    const auto answer = uploads.receive(user.id, chunk);
    sandbox::sendJson(res, answer.status, answer.body);
}

void handleScan(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    const auto sourceDir = sandbox::requireText(*body, "source_dir", res);
    if (!sourceDir)
        return;
    // Only a folder this stand-in unpacked for the caller, found by its exact text: a path
    // from the client never reaches the file system.
    auto upload = sandbox::retaguardaUploadBySource(context.store, user.id, *sourceDir);
    if (!upload) {
        sandbox::sendFailure(res, 404,
                             "Pasta da retaguarda nao encontrada. Envie a base novamente.");
        return;
    }
    // The stored folder is passed twice: first as the directory to read, then as the text echoed
    // in source_dir.
    const auto reading = sandbox::scanRetaguardaFolder(context.store, upload->sourceDir,
                                                       upload->sourceDir, upload->sourceHash);
    // Saved before the ok flag is added, so the stored JSON holds the bare reading. Blockers do
    // not make the request fail: the answer is still 200, and the can_import flags tell what is
    // possible.
    upload->scanJson = reading.dump();
    sandbox::saveRetaguardaUpload(context.store, *upload);
    Json answer = {{"ok", true}};
    answer.update(reading);
    sandbox::sendJson(res, 200, answer);
}

void handleIssuerLookup(SandboxContext &context, const httplib::Request &req,
                        httplib::Response &res) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    // Surrounding whitespace is trimmed but punctuation is kept; blank text answers 422, an
    // unknown issuer 404.
    const auto document = sandbox::trimmedText(sandbox::textField(*body, "document"));
    if (document.empty()) {
        sandbox::sendFailure(res, 422, "Informe o CNPJ/CPF para buscar.");
        return;
    }
    const auto issuer = sandbox::retaguardaIssuer(context.store, document);
    if (!issuer) {
        sandbox::sendFailure(res, 404,
                             "Emitente nao encontrado no w_nfe.emitente para " + document + ".");
        return;
    }
    sandbox::sendJson(res, 200, Json{{"ok", true}, {"emitente", *issuer}});
}

} // namespace

void registerRetaguardaEndpoints(httplib::Server &server, SandboxContext &context) {
    sandbox::createRetaguardaTables(context.store);
    const auto root = sandbox::retaguardaRoot(context.options.dataDir);
    auto uploads = std::make_shared<sandbox::RetaguardaUploads>(
        context.store, root, context.options.retaguardaMaxUploadBytes,
        context.options.retaguardaMaxUnpackedBytes);
    const auto path = [](const char *name) {
        std::string path = prefix;
        return path.append(name);
    };
    sandbox::protectedPost(server, context, path("upload-file"),
                           [uploads](const auto &req, auto &res, const auto &user) {
                               handleUpload(*uploads, req, res, user);
                           });
    sandbox::protectedPost(server, context, path("scan"),
                           [&context](const auto &req, auto &res, const auto &user) {
                               handleScan(context, req, res, user);
                           });
    sandbox::protectedPost(server, context, path("emitente-lookup"),
                           [&context](const auto &req, auto &res, const auto &) {
                               handleIssuerLookup(context, req, res);
                           });
    registerRetaguardaStagingEndpoints(server, context);
}
