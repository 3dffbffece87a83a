#pragma once

#include "backoffice_import/RetaguardaCompanyDialogModel.h"
#include "backoffice_import/RetaguardaImportPageState.h"
#include "backoffice_import/RetaguardaPreview.h"
#include "service/HttpClient.h"
#include "service/Json.h"
#include "support/RecordingInteraction.h"
#include "support/ScriptedHttpServer.h"

#include <QStringList>
#include <memory>

// The back-office screen's state with a recording interaction, polls 20 ms apart and the log's
// clock fixed at 09:05:07.
struct RetaguardaScreen {
    RecordingInteraction interaction;
    HttpClient http;
    std::shared_ptr<RetaguardaImportPageState> state;

    explicit RetaguardaScreen(const QString &serviceUrl = {},
                              const QString &token = QStringLiteral("tok-1"),
                              RetaguardaImportSettings settings = fastSettings()) {
        state = std::make_shared<RetaguardaImportPageState>(
            interaction, http, TrasvikSession{serviceUrl, token, QStringLiteral("Ana")},
            std::move(settings));
    }

    static RetaguardaImportSettings fastSettings() {
        RetaguardaImportSettings settings;
        settings.defaultFolder.clear();
        settings.pollInterval = std::chrono::milliseconds(20);
        settings.clock = [] { return QTime(9, 5, 7); };
        return settings;
    }
};

inline std::shared_ptr<const RetaguardaPreview> readingOf(const char *json) {
    return std::make_shared<const RetaguardaPreview>(
        RetaguardaPreview::fromJson(Json::parse(json)));
}

inline const QByteArray retaguardaPath = "/api/base-import/retaguarda/";

// A reading with a main company whose name holds markup, a branch, a count of a million and a
// warning, that allows registrations only.
inline const char *fullReading = R"({"ok": true, "source_dir": "/srv/up/1", "source_hash": "h",
    "main_company": {"legal_name": "Mercado <b>Sul</b>", "trade_name": "", "document": "111",
                     "city": "", "state": "PR"},
    "branches": [{"legacy_id": "2", "name": "Filial", "document": "999"}],
    "counts": {"Produtos": 1000000, "Clientes": 3},
    "warnings": ["Tabela vendedor vazia."],
    "can_import_registrations": true, "can_import_movements": false})";

// The service's answers to a folder's upload and to its scan.
inline void answerReading(test_support::ScriptedHttpServer &server, const char *scan,
                          int status = 200) {
    using Answer = test_support::ScriptedHttpServer::Answer;
    server.enqueueFor(retaguardaPath + "upload-file",
                      Answer::json(200, R"({"ok":true,"source_dir":"/srv/up/1"})"));
    server.enqueueFor(retaguardaPath + "scan", Answer::json(status, scan));
}

// The endpoints the server received, without the common prefix ("staging/table", ...).
inline QStringList endpointsOf(const test_support::ScriptedHttpServer &server) {
    QStringList endpoints;
    // A request to "/api/base-import/retaguarda/scan" becomes "scan". A path without the prefix
    // gives no meaningful name, because indexOf then returns -1.
    for (const auto &request : server.requests())
        endpoints << QString::fromLatin1(
            request.path.mid(request.path.indexOf(retaguardaPath) + retaguardaPath.size()));
    return endpoints;
}

// The bodies of the requests to one endpoint, in order.
inline QList<Json> bodiesTo(const test_support::ScriptedHttpServer &server, const char *endpoint) {
    QList<Json> bodies;
    for (const auto &request : server.requests())
        if (request.path.endsWith(retaguardaPath + endpoint))
            bodies << Json::parse(request.body.toStdString());
    return bodies;
}

// "step|title|message" plus "|current/total" when the report has counts and "|finishing".
inline QStringList progressLines(const QList<ImportProgress> &reports) {
    QStringList lines;
    for (const ImportProgress &report : reports) {
        // Title and message go in through one arg call, so a "%3" inside a title stays as it is
        // and is not replaced by the message.
        QString line =
            QStringLiteral("%1|%2|%3").arg(report.step).arg(report.title, report.message);
        // One count is enough for the suffix and the absent one becomes a dash: record 3 with no
        // total gives "|3/-".
        if (report.currentRecord || report.totalRecords)
            line += QStringLiteral("|%1/%2")
                        .arg(report.currentRecord ? QString::number(*report.currentRecord)
                                                  : QStringLiteral("-"))
                        .arg(report.totalRecords ? QString::number(*report.totalRecords)
                                                 : QStringLiteral("-"));
        if (report.finishing)
            line += QStringLiteral("|finishing");
        lines << line;
    }
    return lines;
}

// The demo base's companies: the main one is known to the issuer table; the Sao Paulo branch
// holds an old document and is looked up under its new one.
inline QCoro::Task<bool> resolveDemoCompanies(std::shared_ptr<RetaguardaCompanyDialogModel> model) {
    model->choosePrincipal(QStringLiteral("1"));
    for (int i = 0; i < model->count(); ++i) {
        if (model->working(i).confirmed)
            continue;
        model->setDocumentChanged(i, true);
        model->editDocument(i, QStringLiteral("77.888.999/0001-81"));
        co_await model->search(i);
    }
    co_return model->canConfirm();
}
