/*
 * Exercises the model behind the company dialog without any window. Candidates parsed from JSON
 * fill the model, and the Dialog fixture supplies its two callbacks: a lookup coroutine answering
 * from a map, and a notifier that collects texts. Tests edit documents, search, choose the main
 * company and then read back the labels, the confirm condition and the resulting JSON. Searches
 * are coroutines and are awaited, so their effects are complete before the next check.
 */
#include "backoffice_import/RetaguardaCompanyDialogModel.h"
#include "service/Failure.h"
#include "support/AwaitTask.h"

#include <QTest>

using test_support::awaitTask;

namespace {

// Status line expected for a company that is not confirmed, whether it was never found or was
// edited since.
const QString pending = QStringLiteral("Pendente: ajuste o documento e busque no w_nfe.emitente.");

// Takes a JSON array and keeps its order, so index 0 in a test is the first company of the text.
QList<RetaguardaCompanyCandidate> candidatesOf(const char *json) {
    QList<RetaguardaCompanyCandidate> candidates;
    for (const Json &item : Json::parse(json))
        candidates << RetaguardaCompanyCandidate::fromJson(item);
    return candidates;
}

// The reading's companies: the main one found by the service, a branch not found.
const char *twoCompanies = R"([
    {"legacy_id": "1", "name": "Matriz", "document": "111", "emitente_found": true,
     "emitente": {"legal_name": "Matriz SA", "city": "Curitiba", "state": "PR", "id": 5}},
    {"legacy_id": "2", "name": "Filial", "document": "", "emitente_found": false}])";

// A dialog whose lookups answer from `answers` by document, failing for any other document.
struct Dialog {
    std::map<QString, Json> answers;
    QStringList lookedUp;
    QStringList notified;
    std::shared_ptr<RetaguardaCompanyDialogModel> model;

    explicit Dialog(const char *candidates = twoCompanies, const QString &principal = {}) {
        model = std::make_shared<RetaguardaCompanyDialogModel>(
            candidatesOf(candidates), principal,
            [this](QString document) { return lookup(std::move(document)); },
            [this](const QString &text) { notified << text; });
    }

    // Takes the document by value because a coroutine keeps its own copy of such parameters. The
    // request is recorded before the answer is searched, so failing lookups appear in `lookedUp`
    // as well.
    QCoro::Task<Json> lookup(QString document) {
        lookedUp << document;
        const auto found = answers.find(document);
        // Thrown inside a coroutine, the failure is kept in the task and comes out where the model
        // awaits it.
        if (found == answers.end())
            throw Failure::program(QStringLiteral("Emitente nao encontrado para ") + document);
        co_return found->second;
    }
};

} // namespace

class RetaguardaCompanyDialogModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsFromTheReading() {
        Dialog dialog;
        RetaguardaCompanyDialogModel &model = *dialog.model;
        QVERIFY(model.showsPrincipalChoice());
        QCOMPARE(model.principalChoice(), QString());
        QCOMPARE(model.companyTitle(0), QStringLiteral("1 - Matriz"));
        QCOMPARE(model.originalDocumentLine(0), QStringLiteral("CNPJ/CPF da base antiga: 111"));
        // A company without a document gets an empty line, not the label with nothing behind it.
        QCOMPARE(model.originalDocumentLine(1), QString());
        QCOMPARE(model.working(0).document, QStringLiteral("111"));
        QVERIFY(model.documentReadOnly(0)); // found by the service and not changing
        QVERIFY(!model.documentReadOnly(1));
        QCOMPARE(model.documentLabel(0), QStringLiteral("CNPJ/CPF para buscar no w_nfe.emitente"));
        QCOMPARE(model.statusLine(0), QStringLiteral("Confirmado: Matriz SA | Curitiba/PR"));
        QCOMPARE(model.statusLine(1), pending);
        // Two things are missing here: a main company and the confirmation of the branch.
        QVERIFY(!model.canConfirm());
    }

    void oneFoundCompanyMayConfirmAtOnce() {
        // With a single company there is no choice to show; the main company comes in through the
        // constructor argument.
        Dialog dialog(R"([{"legacy_id": "7", "name": "Unica", "emitente_found": true}])",
                      QStringLiteral("7"));
        QVERIFY(!dialog.model->showsPrincipalChoice());
        QVERIFY(dialog.model->canConfirm());
        // No issuer data was sent, so name, city and state are blank while the separators stay.
        // Being found is enough to count as confirmed.
        QCOMPARE(dialog.model->statusLine(0), QStringLiteral("Confirmado:  | /"));
    }

    // Both confirmed is not enough without a main company, and the reverse.
    void confirmNeedsPrincipalAndEveryCompany() {
        Dialog dialog;
        // The answer has no city, which is why the status line below reads "/SC".
        dialog.answers["222"] = Json::parse(R"({"legal_name": "Filial SA", "state": "SC"})");
        RetaguardaCompanyDialogModel &model = *dialog.model;
        model.choosePrincipal(QStringLiteral("1"));
        QVERIFY(!model.canConfirm());
        model.editDocument(1, QStringLiteral(" 222 "));
        awaitTask(model.search(1));
        QCOMPARE(dialog.lookedUp, QStringList{"222"}); // trimmed
        QCOMPARE(model.statusLine(1), QStringLiteral("Confirmado: Filial SA | /SC"));
        QVERIFY(model.canConfirm());
        // Clearing the choice withdraws the permission again although both companies remain
        // confirmed.
        model.choosePrincipal(QString());
        QVERIFY(!model.canConfirm());
    }

    void editingUnconfirms() {
        Dialog dialog;
        RetaguardaCompanyDialogModel &model = *dialog.model;
        // Ticking and clearing first shows that the company is still confirmed just before the
        // edit, so the loss below comes from the edit itself.
        model.setDocumentChanged(0, true);
        model.setDocumentChanged(0, false);
        QVERIFY(model.working(0).confirmed);
        model.editDocument(0, QStringLiteral("1110"));
        QVERIFY(!model.working(0).confirmed);
        QCOMPARE(model.statusLine(0), pending);
    }

    // Ticking empties the company; clearing restores it exactly as the service reported it.
    void changeOfDocumentAndBack() {
        Dialog dialog;
        dialog.answers["555"] = Json::parse(R"({"legal_name": "Nova SA", "id": 9})");
        RetaguardaCompanyDialogModel &model = *dialog.model;
        // Created after the model, so the count starts with the first action below.
        QSignalSpy changes(&model, &RetaguardaCompanyDialogModel::changed);

        model.setDocumentChanged(0, true);
        QCOMPARE(model.working(0).document, QString());
        QVERIFY(!model.working(0).confirmed);
        // The old issuer is emptied too; otherwise the former company's data could travel with the
        // new document.
        QVERIFY(model.working(0).issuer == Json::object());
        QVERIFY(!model.documentReadOnly(0));
        QCOMPARE(model.documentLabel(0),
                 QStringLiteral("CNPJ/CPF novo para buscar no w_nfe.emitente"));
        model.editDocument(0, QStringLiteral("555"));
        awaitTask(model.search(0));
        QCOMPARE(model.statusLine(0), QStringLiteral("Troca confirmada: Nova SA | /"));

        model.setDocumentChanged(0, false);
        QCOMPARE(model.working(0).document, QStringLiteral("111"));
        QVERIFY(model.working(0).confirmed);
        // Id 5 belongs to the reading's issuer; the searched one had 9, so nothing of the
        // abandoned change remains.
        QVERIFY(model.working(0).issuer["id"] == 5);
        QVERIFY(model.documentReadOnly(0));
        // Four actions, four signals: tick, edit, search and clear.
        QCOMPARE(changes.size(), 4);
    }

    void failedSearchChangesNothingAndNotifies() {
        Dialog dialog;
        RetaguardaCompanyDialogModel &model = *dialog.model;
        model.editDocument(1, QStringLiteral("404"));
        // Attached after the edit, whose own signal would otherwise be counted.
        QSignalSpy changes(&model, &RetaguardaCompanyDialogModel::changed);
        // Returns normally although the lookup throws: the model turns the failure into a
        // notification.
        awaitTask(model.search(1));
        QCOMPARE(changes.size(), 0);
        QVERIFY(!model.working(1).confirmed);
        QCOMPARE(dialog.notified, QStringList{"Emitente nao encontrado para 404"});

        // After the dialog closed, a failure is not shown any more.
        model.setOpen(false);
        awaitTask(model.search(1));
        // Still the one notice from before closing.
        QCOMPARE(dialog.notified.size(), 1);
    }

    void resolutionEntries() {
        Dialog dialog;
        dialog.answers["333"] = Json::parse(R"({"legal_name": "Filial Nova", "id": 8})");
        RetaguardaCompanyDialogModel &model = *dialog.model;
        // The main company need not be the first one; the branch is chosen here.
        model.choosePrincipal(QStringLiteral("2"));
        model.setDocumentChanged(1, true);
        model.editDocument(1, QStringLiteral(" 333 "));
        awaitTask(model.search(1));
        QVERIFY(model.canConfirm());
        // Both sides go through dump(), so the line breaks in the literal do not matter. The
        // untouched company keeps its document and issuer, while the changed one shows its empty
        // original beside the trimmed 333.
        QCOMPARE(model.resolution().dump(), Json::parse(R"([
                    {"legacy_id": "1", "original_document": "111", "document": "111",
                     "document_changed": false, "confirmed": true,
                     "emitente": {"legal_name": "Matriz SA", "city": "Curitiba", "state": "PR",
                                  "id": 5}},
                    {"legacy_id": "2", "original_document": "", "document": "333",
                     "document_changed": true, "confirmed": true,
                     "emitente": {"legal_name": "Filial Nova", "id": 8}}])")
                                                .dump());
    }
};

QTEST_GUILESS_MAIN(RetaguardaCompanyDialogModelTest)
#include "RetaguardaCompanyDialogModelTest.moc"
