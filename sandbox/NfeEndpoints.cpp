#include "BatchRegistry.h"
#include "Endpoints.h"
#include "Envelope.h"
#include "NfeStore.h"
#include "TokenCheck.h"

#include <cstdint>
#include <optional>
#include <string>

// The accountant's NF-e data of a company: scan it, import its products and participants as
// a batch, then finalize the batch or roll it back. Each change of a batch names it with
// batch_id and repeats the confirmation phrase the program sends.
namespace {

using sandbox::Json;

constexpr const char *prefix = "/api/base-import/contador-nfe/";

// The trimmed company_document of the body; otherwise answers 422 itself.
std::optional<std::string> readDocument(const Json &body, httplib::Response &res) {
    std::string document = sandbox::textField(body, "company_document");
    const auto first = document.find_first_not_of(" \t\r\n");
    // The first test keeps npos out of substr when the text is blank. Otherwise the length runs
    // from the first to the last kept character: " 12 " has them at 1 and 2, so 2 - 1 + 1 = 2
    // characters.
    document = first == std::string::npos
                   ? std::string()
                   : document.substr(first, document.find_last_not_of(" \t\r\n") - first + 1);
    // Missing, non-string and blank values have all become "" by now and share this answer.
    if (document.empty()) {
        sandbox::sendFailure(res, 422, "Informe o CNPJ/CPF da empresa.");
        return std::nullopt;
    }
    return document;
}

void sendUnknownIssuer(httplib::Response &res, const std::string &document) {
    sandbox::sendFailure(res, 404,
                         "Nenhuma NF-e do contador tem o emitente " + document +
                             ". Confira o CNPJ/CPF da empresa.");
}

// Reads only: scanNfe gives no value when the issuer has no notes, which becomes the 404, and
// otherwise its counts and tax profiles are copied into the reply.
void handleScan(SandboxContext &context, const httplib::Request &req, httplib::Response &res) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    const auto document = readDocument(*body, res);
    if (!document)
        return;
    const auto scan = sandbox::scanNfe(context.store, *document);
    if (!scan) {
        sendUnknownIssuer(res, *document);
        return;
    }
    // Starting from an explicit array makes an empty list go out as [] and not as null.
    Json profiles = Json::array();
    for (const auto &profile : scan->taxProfiles) {
        profiles.push_back(Json{{"Cfop", profile.cfop},
                                {"csosn", profile.csosn},
                                {"aliquotaicms", profile.icmsRate},
                                {"codpis", profile.pisCode},
                                {"codcofins", profile.cofinsCode},
                                {"total", profile.products}});
    }
    sandbox::sendJson(res, 200,
                      Json{{"ok", true},
                           {"counts",
                            {{"products", scan->products},
                             {"participants", scan->participants},
                             {"existing_products", scan->existingProducts},
                             {"existing_participants", scan->existingParticipants}}},
                           {"samples", {{"tax_profiles", profiles}}}});
}

// Validates the document and the two choices, lets importNfe do the work in one transaction, then
// maps its outcome to a reply. The user is needed here because the batch records who created it.
void handleImport(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                  const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    const auto document = readDocument(*body, res);
    if (!document)
        return;
    sandbox::NfeImportRequest request{*document};
    // Both keys are required as real booleans: a missing one is refused, not taken as false, and
    // so are 1 and "true". The pointers let one loop fill both members of the request.
    for (const auto &[key, flag] : {std::pair{"products", &request.products},
                                    std::pair{"participants", &request.participants}}) {
        const auto it = body->find(key);
        if (it == body->end() || !it->is_boolean()) {
            sandbox::sendFailure(res, 422,
                                 std::string("O campo ") + key + " deve ser verdadeiro ou falso.");
            return;
        }
        *flag = it->get<bool>();
    }
    if (!request.products && !request.participants) {
        sandbox::sendFailure(res, 422, "Escolha produtos, participantes ou ambos.");
        return;
    }
    const auto result = sandbox::importNfe(context.store, user.id, request);
    // Every outcome but created answers and returns, so the success reply below is reached only
    // when a batch exists.
    switch (result.outcome) {
    case sandbox::NfeImportResult::Outcome::unknownIssuer:
        sendUnknownIssuer(res, *document);
        return;
    case sandbox::NfeImportResult::Outcome::nothingNew:
        sandbox::sendFailure(res, 422,
                             "Nada novo para importar: os itens escolhidos dessas NF-e ja "
                             "existem em lotes da empresa.");
        return;
    case sandbox::NfeImportResult::Outcome::deploymentFinalized:
        sandbox::sendFailure(res, 422, sandbox::deploymentFinalizedMessage);
        return;
    case sandbox::NfeImportResult::Outcome::created:
        break;
    }
    sandbox::sendJson(res, 200,
                      Json{{"ok", true},
                           {"batch_id", result.batchId},
                           {"products", result.products},
                           {"participants", result.participants}});
}

// One of the two changes of a batch: finalize or rollback.
struct BatchChange {
    const char *name;
    const char *phrase;
    sandbox::NfeBatchChange (*apply)(SandboxStore &, std::int64_t userId, std::int64_t batchId);
    const char *status;
};

void handleBatchChange(SandboxContext &context, const BatchChange &change,
                       const httplib::Request &req, httplib::Response &res,
                       const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    const auto batchId = sandbox::integerField(*body, "batch_id");
    if (!batchId) {
        sandbox::sendFailure(res, 422, "Informe batch_id como numero inteiro.");
        return;
    }
    if (sandbox::textField(*body, "confirmation") != change.phrase) {
        sandbox::sendFailure(res, 422,
                             std::string("Confirmacao invalida: envie ") + change.phrase + ".");
        return;
    }
    switch (change.apply(context.store, user.id, *batchId)) {
    case sandbox::NfeBatchChange::missing:
        sandbox::sendFailure(res, 404,
                             "Lote NF-e " + std::to_string(*batchId) + " nao encontrado.");
        return;
    case sandbox::NfeBatchChange::alreadyFinalized:
        sandbox::sendFailure(res, 422,
                             "Lote " + std::to_string(*batchId) +
                                 " ja foi finalizado e nao pode mais ser alterado.");
        return;
    case sandbox::NfeBatchChange::alreadyRolledBack:
        sandbox::sendFailure(res, 422, "Lote " + std::to_string(*batchId) + " ja foi revertido.");
        return;
    case sandbox::NfeBatchChange::deploymentFinalized:
        sandbox::sendFailure(res, 422, sandbox::deploymentLockedMessage);
        return;
    case sandbox::NfeBatchChange::done:
        break;
    }
    sandbox::sendJson(res, 200,
                      Json{{"ok", true}, {"batch_id", *batchId}, {"status", change.status}});
}

const BatchChange finalizeChange{"finalize", "FINALIZAR NFE", sandbox::finalizeNfeBatch,
                                 "finalized"};
const BatchChange rollbackChange{"rollback", "EXCLUIR NFE", sandbox::rollbackNfeBatch,
                                 "rolled_back"};

} // namespace

void registerNfeEndpoints(httplib::Server &server, SandboxContext &context) {
    sandbox::createNfeTables(context.store);
    const auto path = [](const char *name) {
        std::string path = prefix;
        return path.append(name);
    };
    sandbox::protectedPost(
        server, context, path("scan"),
        [&context](const auto &req, auto &res, const auto &) { handleScan(context, req, res); });
    sandbox::protectedPost(server, context, path("import"),
                           [&context](const auto &req, auto &res, const auto &user) {
                               handleImport(context, req, res, user);
                           });
    for (const BatchChange *change : {&finalizeChange, &rollbackChange}) {
        sandbox::protectedPost(server, context, path(change->name),
                               [&context, change](const auto &req, auto &res, const auto &user) {
                                   handleBatchChange(context, *change, req, res, user);
                               });
    }
}
