/*
 * Serves three JSON POST routes that check spreadsheet rows, store them as a batch and undo such a
 * batch. Each handler parses the body first and returns as soon as a failure has been answered, so
 * a request gets a single reply. Validate and import go through the same reading and checking
 * steps, so both apply the same rules. The batch id that import returns is what rollback takes.
 * Nothing is kept here between requests: what lasts is in the context's store.
 */
#include "BatchRegistry.h"
#include "Endpoints.h"
#include "Envelope.h"
#include "SpreadsheetRules.h"
#include "SpreadsheetStore.h"
#include "TokenCheck.h"

#include <cstdint>
#include <optional>
#include <string>

// The spreadsheet import: the program sends the rows of a products or customers sheet to be
// checked (validate), then to be imported as a batch (import); a batch can be reverted
// (rollback), which removes what it created.
namespace {

using sandbox::Json;

// Ends with a slash because route names are appended as they are: "validate" gives
// "/api/base-import/spreadsheet/validate".
constexpr const char *prefix = "/api/base-import/spreadsheet/";
// The refusal message in handleRollback spells this phrase out again, so the two must change
// together.
constexpr const char *rollbackPhrase = "EXCLUIR PLANILHA";

// The part of validate and import bodies that both check.
struct SheetRequest {
    std::string companyDocument;
    std::string type;
    // Points into the parsed body instead of copying the rows, so that body must outlive the
    // request. Both handlers hold it in a local until they have answered.
    const Json *rows = nullptr;
};

// The request, or nullopt after answering 422 itself.
std::optional<SheetRequest> readSheetRequest(const Json &body, httplib::Response &res) {
    SheetRequest request;
    request.companyDocument = sandbox::textField(body, "company_document");
    // An empty text gives npos too, so this refuses a missing value as well as one of only spaces
    // and tabs.
    if (request.companyDocument.find_first_not_of(" \t") == std::string::npos) {
        sandbox::sendFailure(res, 422, "Informe o documento da empresa.");
        return std::nullopt;
    }
    request.type = sandbox::textField(body, "type");
    if (request.type != "products" && request.type != "customers") {
        sandbox::sendFailure(res, 422, "O campo type deve ser products ou customers.");
        return std::nullopt;
    }
    const auto rows = body.find("rows");
    bool valid = rows != body.end() && rows->is_array();
    // The first bad row or cell ends both loops through valid: for [{"a":"1"},{"a":2}] they stop
    // at i = 1, since 2 is not a string. An empty list passes, and so does an empty object.
    for (std::size_t i = 0; valid && i < rows->size(); ++i) {
        const Json &row = (*rows)[i];
        valid = row.is_object();
        for (auto value = row.begin(); valid && value != row.end(); ++value)
            valid = value->is_string();
    }
    if (!valid) {
        sandbox::sendFailure(res, 422, "O campo rows deve ser uma lista de objetos de textos.");
        return std::nullopt;
    }
    request.rows = &*rows;
    return request;
}

// The category keys are fetched for the company on each call, so the same rows can get another
// verdict once the store has changed.
sandbox::SpreadsheetVerdict check(SandboxContext &context, const SheetRequest &request) {
    return sandbox::checkSpreadsheet(
        request.type, *request.rows,
        sandbox::spreadsheetCategoryKeys(context.store, request.companyDocument));
}

void handleValidate(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                    const SandboxUser &) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    const auto request = readSheetRequest(*body, res);
    if (!request)
        return;
    // Errors in the rows do not change the status: a well-formed request gets 200 and the verdict.
    sandbox::sendJson(res, 200, check(context, *request).toJson());
}

void handleImport(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                  const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    const auto request = readSheetRequest(*body, res);
    if (!request)
        return;
    // The verdict is made again: the rows may have changed since the validation.
    sandbox::SpreadsheetVerdict verdict = check(context, *request);
    // Tested before acceptance, so "accepted": true cannot carry a sheet with errors through.
    if (!verdict.errors.empty()) {
        sandbox::sendFailure(res, 422,
                             "A planilha tem " + std::to_string(verdict.errors.size()) +
                                 " erro(s). Valide e corrija antes de importar.");
        return;
    }
    const auto accepted = body->find("accepted");
    // Only a JSON true counts: a missing field, "true" or 1 is refused. The type is tested before
    // get<bool>(), which would throw on a text. When the verdict needs no acceptance, the field is
    // ignored.
    if (verdict.requiresAcceptance &&
        (accepted == body->end() || !accepted->is_boolean() || !accepted->get<bool>())) {
        sandbox::sendFailure(res, 422,
                             "Aceite a criacao de categorias e o perfil tributario generico "
                             "antes de importar.");
        return;
    }
    // The new categories are moved out of the verdict, which must not be read for them afterwards.
    const auto batchId = sandbox::createSpreadsheetBatch(
        context.store, user.id,
        {request->companyDocument, request->type, request->rows, std::move(verdict.newCategories)});
    if (!batchId) {
        sandbox::sendFailure(res, 422, sandbox::deploymentFinalizedMessage);
        return;
    }
    sandbox::sendJson(res, 200, Json{{"ok", true}, {"batch_id", *batchId}});
}

void handleRollback(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                    const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    const auto batchId = sandbox::integerField(*body, "batch_id");
    // Tests for presence, not value, so a batch_id of 0 still reaches the store.
    if (!batchId) {
        sandbox::sendFailure(res, 422, "Informe batch_id como numero inteiro.");
        return;
    }
    if (sandbox::textField(*body, "confirmation") != rollbackPhrase) {
        sandbox::sendFailure(res, 422, "Confirmacao invalida. Envie EXCLUIR PLANILHA.");
        return;
    }
    // There is no default, so a new outcome needs its own case here; without one the handler would
    // end without writing an answer.
    switch (sandbox::revertSpreadsheetBatch(context.store, user.id, *batchId)) {
    case sandbox::SpreadsheetRevert::missing:
        sandbox::sendFailure(res, 404, "Lote nao encontrado.");
        return;
    case sandbox::SpreadsheetRevert::alreadyReverted:
        sandbox::sendFailure(res, 422, "Lote ja revertido.");
        return;
    case sandbox::SpreadsheetRevert::finalized:
        sandbox::sendFailure(res, 422,
                             "A implantacao desta empresa ja foi finalizada. O lote nao pode ser "
                             "revertido.");
        return;
    case sandbox::SpreadsheetRevert::reverted:
        sandbox::sendJson(res, 200, Json{{"ok", true}});
        return;
    }
}

} // namespace

// The handlers capture the context by reference, so it must outlive the server's use of them. The
// tables are created before the routes exist, so no request can arrive ahead of them.
void registerSpreadsheetEndpoints(httplib::Server &server, SandboxContext &context) {
    sandbox::createSpreadsheetTables(context.store);
    // Appended rather than added: g++ 12 warns wrongly about `std::string(prefix) + name`.
    const auto path = [](const char *name) {
        std::string full = prefix;
        full.append(name);
        return full;
    };
    sandbox::protectedPost(server, context, path("validate"),
                           [&context](const auto &req, auto &res, const auto &user) {
                               handleValidate(context, req, res, user);
                           });
    sandbox::protectedPost(server, context, path("import"),
                           [&context](const auto &req, auto &res, const auto &user) {
                               handleImport(context, req, res, user);
                           });
    sandbox::protectedPost(server, context, path("rollback"),
                           [&context](const auto &req, auto &res, const auto &user) {
                               handleRollback(context, req, res, user);
                           });
}
