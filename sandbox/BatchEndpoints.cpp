/*
 * Serves one GET route that lists the caller's latest batch per company, and three POST routes
 * that finalize a company's deployment, preview its cleanup or run it. Each POST goes through
 * answerInTransaction, which reads the body, calls finalize, cleanupPreview or cleanupRun, and
 * turns the resulting variant into a 200 answer or a refusal. Those three start with namedCompany,
 * so ownership, document and session state are settled before any work. The two that change data
 * also demand a phrase built from the company's id and document.
 */
#include "BatchRegistry.h"
#include "CompanyCleanup.h"
#include "Endpoints.h"
#include "Envelope.h"
#include "TokenCheck.h"

#include <SQLiteCpp/Transaction.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// Deployment administration: the last batch of every company under deployment, the
// irreversible finalize of a company's deployment, and the cleanup of its imported data.
namespace {

using sandbox::Json;

// A refusal: the status and message of the answer.
struct Refusal {
    int status;
    std::string message;
};

// Preview and run both answer through this, so the counts shown before a cleanup and those
// reported after it carry the same keys.
Json countsJson(const sandbox::CompanyDataCounts &counts) {
    return Json{{"sales", counts.sales},
                {"sale_items", counts.saleItems},
                {"sale_payments", counts.salePayments},
                {"stock_movements", counts.stockMovements},
                {"products", counts.products}};
}

// The id sent is the number the batch has in its own source, not the registry's row id. Two items
// can therefore share an id and differ only in source_type.
Json batchItem(const sandbox::RegisteredBatch &batch, const sandbox::DeploymentCompany &company) {
    Json item{{"id", batch.sourceBatchId},
              {"company_id", company.id},
              {"source_type", batch.sourceType},
              {"company_name", company.name},
              {"company_document", company.document},
              {"mode", batch.mode},
              {"status", batch.status},
              {"import_session_status", company.sessionStatus},
              {"rollback_status", batch.rollbackStatus},
              {"created_at", batch.createdAt}};
    // An unknown count leaves its key out, so a client can tell it from a count of 0.
    if (batch.mappedItems)
        item["mapped_items"] = *batch.mappedItems;
    if (batch.rollbackItems)
        item["rollback_items"] = *batch.rollbackItems;
    return item;
}

// The company a finalize or cleanup request names by company_id and company_document, one the
// caller imported and still under deployment; otherwise the refusal to answer. Another user's
// company is unknown to the caller.
std::variant<sandbox::DeploymentCompany, Refusal>
namedCompany(SQLite::Database &db, const Json &body, std::int64_t userId) {
    const auto id = sandbox::integerField(body, "company_id");
    if (!id)
        return Refusal{422, "Informe company_id como numero inteiro."};
    // The type is tested first because get<std::string>() below throws on a value that is not a
    // string.
    const auto document = body.find("company_document");
    if (document == body.end() || !document->is_string())
        return Refusal{422, "Informe company_document como texto."};
    // An unknown id and another user's company get the same 404, and this comes before the
    // document and status checks, whose answers would reveal that the company exists.
    const auto company = sandbox::deploymentCompany(db, *id);
    if (!company || !sandbox::companyImportedBy(db, company->id, userId))
        return Refusal{404, "Empresa nao encontrada."};
    // Both sides are reduced to their keys, so punctuation and letter case do not matter: "12.3-a"
    // and "123A" both become "123A".
    if (sandbox::documentKey(document->get<std::string>()) !=
        sandbox::documentKey(company->document))
        return Refusal{422, "O documento informado nao confere com a empresa."};
    // Since all three POST actions pass here, a finalized company can be neither finalized again
    // nor previewed nor cleaned.
    if (company->sessionStatus == sandbox::deploymentFinalized)
        return Refusal{422, sandbox::deploymentLockedMessage};
    return *company;
}

// Answers req with what act(db, body, userId) returns (a JSON answer or a refusal), in one
// transaction that is committed only for an answer.
template <typename F>
void answerInTransaction(SandboxContext &context, const httplib::Request &req,
                         httplib::Response &res, const SandboxUser &user, F &&act) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    const std::variant<Json, Refusal> outcome =
        context.store.withDatabase([&](SQLite::Database &db) -> std::variant<Json, Refusal> {
            // Without commit() the destructor rolls back, which covers a refusal as well as an
            // exception thrown by act.
            SQLite::Transaction transaction(db);
            std::variant<Json, Refusal> result = act(db, *body, user.id);
            if (std::holds_alternative<Json>(result))
                transaction.commit();
            return result;
        });
    // The answer is written after the transaction has ended, so a 200 is sent only once the commit
    // has succeeded.
    if (const auto *refusal = std::get_if<Refusal>(&outcome))
        sandbox::sendFailure(res, refusal->status, refusal->message);
    else
        sandbox::sendJson(res, 200, std::get<Json>(outcome));
}

void handleBatches(SandboxContext &context, httplib::Response &res, const SandboxUser &user) {
    const Json items = context.store.withReadDatabase([&](SQLite::Database &db) {
        Json list = Json::array();
        for (const auto &batch : sandbox::lastBatchPerCompany(db, user.id)) {
            // A batch whose company row is not found is left out of the list instead of failing
            // the whole answer.
            if (const auto company = sandbox::deploymentCompany(db, batch.companyId))
                list.push_back(batchItem(batch, *company));
        }
        return list;
    });
    sandbox::sendJson(res, 200, Json{{"ok", true}, {"items", items}});
}

// Checks run from the request to the right: company, typed phrase, then the user who opened the
// deployment. A caller who imported for the company but did not open it gets the 403 only after
// typing the phrase correctly.
std::variant<Json, Refusal> finalize(SQLite::Database &db, const Json &body, std::int64_t userId) {
    auto named = namedCompany(db, body, userId);
    if (const auto *refusal = std::get_if<Refusal>(&named))
        return *refusal;
    const auto &company = std::get<sandbox::DeploymentCompany>(named);
    // Uses the document as stored, punctuation included, unlike the looser comparison in
    // namedCompany. Company 7 with document "12.3-a" needs "FINALIZAR IMPLANTACAO 7 12.3-a".
    const std::string phrase =
        "FINALIZAR IMPLANTACAO " + std::to_string(company.id) + " " + company.document;
    if (sandbox::textField(body, "confirmation") != phrase)
        return Refusal{422, "Confirmacao invalida. Digite exatamente: " + phrase};
    if (const auto refusal = sandbox::finalizeRefusal(company, userId))
        return Refusal{403, *refusal};
    sandbox::finalizeDeployment(db, company.id);
    return Json{{"ok", true},
                {"message", "Implantacao finalizada."},
                {"company_id", company.id},
                {"import_session_status", sandbox::deploymentFinalized}};
}

// Hands out the phrase that cleanupRun will demand; both take it from cleanupPhrase, so the two
// cannot drift apart. The counts are limited to the caller's user id, as in the run.
std::variant<Json, Refusal> cleanupPreview(SQLite::Database &db, const Json &body,
                                           std::int64_t userId) {
    auto named = namedCompany(db, body, userId);
    if (const auto *refusal = std::get_if<Refusal>(&named))
        return *refusal;
    const auto &company = std::get<sandbox::DeploymentCompany>(named);
    return Json{{"ok", true},
                {"company_id", company.id},
                {"confirmation", sandbox::cleanupPhrase(company.id, company.document)},
                {"counts", countsJson(sandbox::companyDataCounts(db, company.id, userId))}};
}

std::variant<Json, Refusal> cleanupRun(SQLite::Database &db, const Json &body,
                                       std::int64_t userId) {
    auto named = namedCompany(db, body, userId);
    if (const auto *refusal = std::get_if<Refusal>(&named))
        return *refusal;
    const auto &company = std::get<sandbox::DeploymentCompany>(named);
    const std::string phrase = sandbox::cleanupPhrase(company.id, company.document);
    if (sandbox::textField(body, "confirmation") != phrase)
        return Refusal{422, "Confirmacao invalida. Digite exatamente: " + phrase};
    // The cleanup runs while this answer is being built, and its return value supplies the counts.
    // An exception here leaves no answer, so answerInTransaction does not commit.
    return Json{{"ok", true},
                {"message", "Empresa limpa."},
                {"company_id", company.id},
                {"counts", countsJson(sandbox::cleanupCompanyData(db, company.id, userId))}};
}

} // namespace

void registerBatchEndpoints(httplib::Server &server, SandboxContext &context) {
    // The tables must exist before a request can reach the handlers, which query them without
    // checking.
    context.store.withDatabase(
        [](SQLite::Database &db) { sandbox::createBatchRegistryTables(db); });
    sandbox::protectedGet(server, context, "/api/base-import/batches",
                          [&context](const auto &, auto &res, const auto &user) {
                              handleBatches(context, res, user);
                          });
    sandbox::protectedPost(server, context, "/api/base-import/company-finalize",
                           [&context](const auto &req, auto &res, const auto &user) {
                               answerInTransaction(context, req, res, user, finalize);
                           });
    sandbox::protectedPost(server, context, "/api/base-import/company-cleanup/preview",
                           [&context](const auto &req, auto &res, const auto &user) {
                               answerInTransaction(context, req, res, user, cleanupPreview);
                           });
    sandbox::protectedPost(server, context, "/api/base-import/company-cleanup/run",
                           [&context](const auto &req, auto &res, const auto &user) {
                               answerInTransaction(context, req, res, user, cleanupRun);
                           });
}
