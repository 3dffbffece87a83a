/*
 * Serves the caxtor import over HTTP: a handler reads and checks the request body, passes the
 * values to the store with the user's id and turns the store's answer into JSON.
 * registerCaxtorEndpoints creates the tables before it adds the routes: start, tax-profiles,
 * complete and one for each entry of listEndpoints. A client calls start first, since the other
 * routes need the batch_id it answers, and complete closes the batch to them. readBatchId and
 * batchWasOpen write the failure answer themselves, so a handler just returns after them.
 */
#include "BatchRegistry.h"
#include "CaxtorStore.h"
#include "Endpoints.h"
#include "Envelope.h"
#include "TokenCheck.h"
#include "wire/JsonMembers.h"
#include "wire/JsonTree.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The point-of-sale database import: one start per run, then the records of each stage in
// slices, then complete. Records are stored as they arrive, without interpretation.
namespace {

using sandbox::Json;

constexpr const char *prefix = "/api/base-import/caxtor/";

// A list key of a request and the kind its records are stored under.
struct ListKey {
    const char *key;
    const char *kind;
};

// A list's position in lists is also its index in the request's records, valid and sizes, so the
// order must not change between reading and storing.
struct ListEndpoint {
    const char *name;
    std::vector<ListKey> lists;
};

// The same "products" key means three things, so the kind is the endpoint's name; the
// catalogs endpoint stores its two lists apart.
const std::vector<ListEndpoint> listEndpoints = {
    {"participants", {{"participants", "participants"}}},
    {"catalogs", {{"categories", "categories"}, {"subcategories", "subcategories"}}},
    {"products", {{"products", "products"}}},
    {"opening-stock", {{"products", "opening-stock"}}},
    {"initial-stock", {{"products", "initial-stock"}}},
    {"stock-entries", {{"entries", "stock-entries"}}},
    {"stock-adjustments", {{"adjustments", "stock-adjustments"}}},
    {"sales", {{"sales", "sales"}}},
    {"photos", {{"photos", "photos"}}},
};

// With "counts.sales" and "um numero inteiro" the message is "O campo counts.sales deve ser um
// numero inteiro."
std::string mustBe(const std::string &field, const char *what) {
    return "O campo " + field + " deve ser " + what + ".";
}

// The failure message of the start body, or nullopt when start holds a valid request.
std::optional<std::string> readStart(const Json &body, sandbox::CaxtorStart &start) {
    // False for an absent key and for a value that is not text; out then keeps what it had. An
    // empty text is accepted.
    const auto text = [&](const Json &obj, const char *key, std::string &out) {
        const auto it = obj.find(key);
        if (it == obj.end() || !it->is_string())
            return false;
        out = it->get<std::string>();
        return true;
    };
    if (!text(body, "source_file", start.sourceFile))
        return mustBe("source_file", "texto");
    // An empty hash passes on purpose of the format: the store then skips its search for an open
    // batch of the same base.
    if (!text(body, "source_hash", start.sourceHash))
        return mustBe("source_hash", "texto");
    if (!text(body, "import_profile", start.importProfile) ||
        (start.importProfile != "with_movements" && start.importProfile != "without_movements"))
        return mustBe("import_profile", "with_movements ou without_movements");
    const auto stock = body.find("import_stock_quantity");
    if (stock == body.end() || !stock->is_boolean())
        return mustBe("import_stock_quantity", "verdadeiro ou falso");
    start.importStockQuantity = stock->get<bool>();

    const auto company = body.find("company");
    if (company == body.end() || !company->is_object())
        return mustBe("company", "um objeto");
    // Once every member is known to be text, the text() calls below can fail just for an absent
    // key, which leaves the field empty. That is why their results are not checked, and why one
    // test for an empty document covers the absent one too.
    for (const auto &[key, value] : company->items()) {
        if (!value.is_string())
            return mustBe("company." + key, "texto");
    }
    text(*company, "document", start.document);
    if (start.document.empty())
        return std::string("Informe o documento da empresa.");
    text(*company, "legacy_id", start.legacyId);
    text(*company, "legal_name", start.legalName);
    text(*company, "trade_name", start.tradeName);
    // The whole object is kept as text, including members that have no field of their own in
    // start.
    start.companyJson = company->dump();

    const auto counts = body.find("counts");
    if (counts == body.end() || !counts->is_object())
        return mustBe("counts", "um objeto");
    // 3 passes, 3.0 and "3" do not; an empty counts object passes. Key names are not checked
    // against the kinds.
    for (const auto &[key, value] : counts->items()) {
        if (!value.is_number_integer())
            return mustBe("counts." + key, "um numero inteiro");
    }
    start.countsJson = counts->dump();
    return std::nullopt;
}

// batch_id as a JSON integer; otherwise answers 422 itself.
std::optional<std::int64_t> readBatchId(const Json &body, httplib::Response &res) {
    const auto id = sandbox::integerField(body, "batch_id");
    if (!id)
        sandbox::sendFailure(res, 422, "Informe batch_id como numero inteiro.");
    return id;
}

// Answers for a batch that is not open; true when it was.
bool batchWasOpen(sandbox::CaxtorBatchState state, httplib::Response &res) {
    switch (state) {
    case sandbox::CaxtorBatchState::open:
        return true;
    case sandbox::CaxtorBatchState::missing:
        sandbox::sendFailure(res, 404, "Lote nao encontrado.");
        return false;
    case sandbox::CaxtorBatchState::completed:
        sandbox::sendFailure(res, 422, "Lote ja finalizado.");
        return false;
    case sandbox::CaxtorBatchState::finalized:
        sandbox::sendFailure(res, 422, sandbox::deploymentFinalizedMessage);
        return false;
    }
    // The cases above all return; a state that none of them names is treated as a batch that is
    // not open.
    return false;
}

void handleStart(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                 const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    sandbox::CaxtorStart start;
    // The store is not called until the whole body has passed, so a refused start leaves no
    // company or batch behind.
    if (const auto failure = readStart(*body, start)) {
        sandbox::sendFailure(res, 422, *failure);
        return;
    }
    const auto result = sandbox::startCaxtorBatch(context.store, user.id, start);
    if (result.refused) {
        sandbox::sendFailure(res, 422, sandbox::deploymentFinalizedMessage);
        return;
    }
    // The store looks for duplicates among this user's batches alone, so the id given back is one
    // the client can go on sending records to.
    if (result.duplicate) {
        sandbox::sendJson(res, 409,
                          Json{{"ok", false},
                               {"message", "Ja existe um lote aberto para esta base."},
                               {"duplicate", true},
                               {"existing_batch_id", result.batchId}});
        return;
    }
    sandbox::sendJson(res, 200,
                      Json{{"ok", true},
                           {"batch_id", result.batchId},
                           {"company_action", result.companyCreated ? "created" : "linked"}});
}

// What a list request brought, read one member and one record at a time (a list's tree would
// cost about four times its text): batch_id and each list's records as the last member of that
// name gave them, as a parser of the whole body would take them.
struct ListRequest {
    // records refers to positions in body, so the body has to outlive this object; handleList
    // passes req.body, which does.
    explicit ListRequest(std::string_view body)
        : records(body) {}

    sandbox::Json top = sandbox::Json::object(); // batch_id, when present
    sandbox::CaxtorRecords records;
    std::vector<bool> valid; // per list of the endpoint: an array of objects
    std::vector<std::size_t> sizes;
};

// False when the body is no JSON object.
bool readListRequest(const ListEndpoint &endpoint, std::string_view body, ListRequest &request) {
    // Gives each list its slot in the three parallel containers, in the endpoint's order. valid
    // starts false, so a list that the body never names is refused later like one of the wrong
    // type.
    for (const auto &list : endpoint.lists) {
        request.records.addList(list.kind);
        request.valid.push_back(false);
        request.sizes.push_back(0);
    }
    return json_members::forEachMember(body, [&](const std::string &key, std::string_view value) {
        const auto list = std::find_if(endpoint.lists.begin(), endpoint.lists.end(),
                                       [&](const ListKey &k) { return key == k.key; });
        if (list == endpoint.lists.end()) {
            // Only a number can be a batch_id; anything else is only checked.
            if (key != "batch_id" ||
                (value.front() != '-' && !std::isdigit(static_cast<unsigned char>(value.front()))))
                return json_members::accept(value);
            // A first byte that fits a number does not prove one: a failed parse ends the reading,
            // and handleList answers 400.
            auto tree = json_tree::parse(value);
            if (tree.is_discarded())
                return false;
            // A number such as 1.5 is kept here and refused by readBatchId with 422, since the
            // body itself is well formed.
            request.top["batch_id"] = std::move(tree);
            return true;
        }
        const auto index = std::size_t(list - endpoint.lists.begin());
        // A repeated key starts its list over: {"sales":[a,b],"sales":[c]} ends with size 1 and
        // the record c, not with three records.
        request.records.clearList(index);
        request.sizes[index] = 0;
        request.valid[index] = value.front() == '[';
        // A value of the wrong type is noted in valid instead of ending the reading: returning
        // false would answer 400 for a well-formed body, where the client should get the 422 that
        // names the field.
        if (!request.valid[index])
            return json_members::accept(value);
        return json_members::forEachElement(value, [&](std::string_view text) {
            ++request.sizes[index];
            // One element that is not an object spoils its list, so later records are no longer
            // parsed or added. They are still checked, because malformed JSON further on must give
            // 400 rather than 422.
            if (!request.valid[index] || text.front() != '{') {
                request.valid[index] = false;
                return json_members::accept(text);
            }
            const auto record = json_tree::parse(text);
            if (record.is_discarded())
                return false;
            // The element's own text goes along with its tree so that add can point into the body
            // instead of copying the record.
            request.records.add(index, record, text);
            return true;
        });
    });
}

void handleList(SandboxContext &context, const ListEndpoint &endpoint, const httplib::Request &req,
                httplib::Response &res, const SandboxUser &user) {
    ListRequest request(req.body);
    if (!readListRequest(endpoint, req.body, request)) {
        sandbox::sendFailure(res, 400, sandbox::notAnObjectMessage);
        return;
    }
    const auto batchId = readBatchId(request.top, res);
    if (!batchId)
        return;
    std::size_t received = 0;
    // All lists are checked before anything is stored: a bad subcategories list must not leave the
    // categories of the same request behind. An empty array passes and adds 0.
    for (std::size_t i = 0; i < endpoint.lists.size(); ++i) {
        if (!request.valid[i]) {
            sandbox::sendFailure(res, 422, mustBe(endpoint.lists[i].key, "uma lista de objetos"));
            return;
        }
        // Counts the elements sent, not the rows added: 3 categories and 4 subcategories answer 7,
        // and answer 7 again when the same request is resent.
        received += request.sizes[i];
    }
    if (!batchWasOpen(
            sandbox::storeCaxtorRecords(context.store, user.id, *batchId, request.records), res))
        return;
    sandbox::sendJson(res, 200, Json{{"ok", true}, {"received", received}});
}

void handleTaxProfiles(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                       const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    const auto batchId = readBatchId(*body, res);
    // The order of the two tests matters: *batchId is read just when it has a value, and whichever
    // test fails has already written the answer.
    if (!batchId ||
        !batchWasOpen(sandbox::createCaxtorTaxGroups(context.store, user.id, *batchId), res))
        return;
    // Lists every group name, including those the company already had, so repeated calls on an
    // open batch get the same answer.
    Json names = Json::array();
    for (const char *name : sandbox::caxtorTaxGroupNames)
        names.push_back(name);
    sandbox::sendJson(res, 200, Json{{"ok", true}, {"tax_groups", names}});
}

void handleComplete(SandboxContext &context, const httplib::Request &req, httplib::Response &res,
                    const SandboxUser &user) {
    const auto body = sandbox::readObjectBody(req, res);
    if (!body)
        return;
    const auto batchId = readBatchId(*body, res);
    // A second complete of the same batch gets 422 "Lote ja finalizado.", because the first one
    // closed it.
    if (!batchId ||
        !batchWasOpen(sandbox::completeCaxtorBatch(context.store, user.id, *batchId), res))
        return;
    sandbox::sendJson(res, 200,
                      Json{{"ok", true}, {"batch_id", *batchId}, {"status", "completed"}});
}

} // namespace

void registerCaxtorEndpoints(httplib::Server &server, SandboxContext &context) {
    // Must come before the routes, whose handlers use these tables from their first request on.
    sandbox::createCaxtorTables(context.store);
    // path("sales") gives "/api/base-import/caxtor/sales".
    const auto path = [](const char *name) {
        std::string full(prefix);
        full += name;
        return full;
    };
    sandbox::protectedPost(server, context, path("start"),
                           [&context](const auto &req, auto &res, const auto &user) {
                               handleStart(context, req, res, user);
                           });
    sandbox::protectedPost(server, context, path("tax-profiles"),
                           [&context](const auto &req, auto &res, const auto &user) {
                               handleTaxProfiles(context, req, res, user);
                           });
    // The handlers keep a reference to endpoint, which holds because listEndpoints is a constant
    // at namespace scope; a list local to this function would be gone when a request arrives.
    // context is kept by reference too and must outlive the server's handlers.
    for (const auto &endpoint : listEndpoints) {
        sandbox::protectedPost(server, context, path(endpoint.name),
                               [&context, &endpoint](const auto &req, auto &res, const auto &user) {
                                   handleList(context, endpoint, req, res, user);
                               });
    }
    sandbox::protectedPost(server, context, path("complete"),
                           [&context](const auto &req, auto &res, const auto &user) {
                               handleComplete(context, req, res, user);
                           });
}
