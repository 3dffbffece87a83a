/*
 * Checks how a batch record is read from JSON, which batches the list keeps, and what their title
 * and detail lines say. The reading tests go through ImportBatch::fromJson, while the filter and
 * text tests fill an ImportBatch by hand, so they do not depend on parsing. The functions ending
 * in _data supply rows, and Qt Test runs the function of the same name once per row, which fetches
 * the columns by name. No server or window takes part, and no state passes from one test to the
 * next.
 */
#include "batches/ImportBatch.h"
#include "service/Failure.h"

#include <QTest>

class ImportBatchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsEveryField() {
        // Fractions are cut toward zero: 41.9 is read as 41 and -2.5 as -2, where rounding down
        // would give -3. The number 7 in source_type is accepted and kept as the text "7". The
        // markup in the company name must come through unchanged.
        const ImportBatch batch = ImportBatch::fromJson(Json::parse(R"({
            "id": 41.9, "company_id": 12, "source_type": 7, "company_name": "Mercado <b>Sul</b>",
            "company_document": "00000000000191", "mode": "with_movements", "status": "completed",
            "import_session_status": "implantacao", "rollback_status": "",
            "created_at": "2024-05-01 10:00:00", "mapped_items": 300, "rollback_items": -2.5})"));
        QCOMPARE(batch.id, std::int64_t(41));
        QCOMPARE(batch.companyId, std::int64_t(12));
        QCOMPARE(batch.sourceType, QStringLiteral("7"));
        QCOMPARE(batch.companyName, QStringLiteral("Mercado <b>Sul</b>"));
        QCOMPARE(batch.companyDocument, QStringLiteral("00000000000191"));
        QCOMPARE(batch.mode, QStringLiteral("with_movements"));
        QCOMPARE(batch.status, QStringLiteral("completed"));
        QCOMPARE(batch.importSessionStatus, QStringLiteral("implantacao"));
        QCOMPARE(batch.createdAt, QStringLiteral("2024-05-01 10:00:00"));
        QCOMPARE(batch.mappedItems, std::optional<std::int64_t>(300));
        QCOMPARE(batch.rollbackItems, std::optional<std::int64_t>(-2));

        // A null and an absent key give the same result. The ids fall back to 0, while the two
        // counters stay without a value, so a missing count can be told from a real 0.
        const ImportBatch empty =
            ImportBatch::fromJson(Json::parse(R"({"id": null, "mapped_items": null})"));
        QCOMPARE(empty.id, std::int64_t(0));
        QCOMPARE(empty.companyId, std::int64_t(0));
        QVERIFY(empty.sourceType.isEmpty() && empty.status.isEmpty());
        QVERIFY(!empty.mappedItems && !empty.rollbackItems);
    }

    void aNonNumberInANumericFieldFails_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The value column holds JSON source. The inner quotes belong to it, so this row parses to
        // the string "41" and not to the number 41.
        QTest::newRow("id as text") << "id"
                                    << R"("41")";
        QTest::newRow("company_id as boolean") << "company_id"
                                               << "true";
        QTest::newRow("mapped_items as object") << "mapped_items"
                                                << "{}";
        // An empty string is a wrong type here, unlike null, which the test above reads as no
        // value.
        QTest::newRow("rollback_items as text") << "rollback_items"
                                                << R"("")";
    }
    void aNonNumberInANumericFieldFails() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Both ids start out good, so the key set on the next line is the one thing that can fail.
        // The counters are not in this object; the assignment inserts them.
        Json object = Json::parse(R"({"id": 1, "company_id": 2})");
        object[key.toStdString()] = Json::parse(value.toStdString());
        try {
            ImportBatch::fromJson(object);
            // A read that accepts the bad value throws nothing, and without this line the row
            // would then pass unchecked.
            QFAIL("read without failing");
        } catch (const Failure &failure) {
            // The failure must be of the program kind, and its text must contain the JSON key so
            // that the bad field can be found from the message.
            QVERIFY(failure.isProgramFailure());
            QVERIFY(failure.displayText().contains(key));
        }
    }

    void listFilter_data() {
        QTest::addColumn<int>("companyId");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("rollback");
        QTest::addColumn<bool>("listed");
        const QString doc = QStringLiteral("00000000000191");
        QTest::newRow("open deployment") << 12 << doc << "implantacao"
                                         << "completed"
                                         << "" << true;
        // An id of 0 is also what a missing company_id reads as. It drops the batch although the
        // deployment is open, and so does the empty document in the next row.
        QTest::newRow("company 0") << 0 << doc << "implantacao"
                                   << "completed"
                                   << "" << false;
        QTest::newRow("no document") << 12 << ""
                                     << "implantacao"
                                     << "completed"
                                     << "" << false;
        // An open deployment keeps the company listed even after its last batch was reverted. The
        // finalized row with the same status further down is dropped.
        QTest::newRow("open deployment, last batch reverted") << 12 << doc << "implantacao"
                                                              << "rolled_back"
                                                              << "completed" << true;
        QTest::newRow("finalized, last batch kept") << 12 << doc << "finalizada"
                                                    << "completed"
                                                    << "" << true;
        QTest::newRow("finalized, last batch reverted") << 12 << doc << "finalizada"
                                                        << "rolled_back"
                                                        << "" << false;
        // Here the status still says completed and the rollback status alone marks the batch as
        // undone. In the row above the status alone does so, which shows that either field is
        // enough once no deployment is open.
        QTest::newRow("cleaned, no deployment") << 12 << doc << ""
                                                << "completed"
                                                << "completed" << false;
        // An empty session does not drop a batch by itself; this one stays because neither field
        // marks it as reverted.
        QTest::newRow("no deployment, batch running") << 12 << doc << ""
                                                      << "running"
                                                      << "" << true;
    }
    void listFilter() {
        QFETCH(int, companyId);
        QFETCH(QString, document);
        QFETCH(QString, session);
        QFETCH(QString, status);
        QFETCH(QString, rollback);
        QFETCH(bool, listed);
        ImportBatch batch;
        batch.companyId = companyId;
        batch.companyDocument = document;
        batch.importSessionStatus = session;
        batch.status = status;
        batch.rollbackStatus = rollback;
        QCOMPARE(isListedBatch(batch), listed);
    }

    void statusWords_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("detail");
        QTest::newRow("known words") << "running"
                                     << "implantacao"
                                     << "Mercado | 0191 | implantacao aberta | ultimo lote #7 em "
                                        "andamento";
        QTest::newRow("completed, finalized")
            << "completed"
            << "finalizada"
            << "Mercado | 0191 | implantacao finalizada | ultimo lote #7 concluido";
        QTest::newRow("rolled back, no session") << "rolled_back"
                                                 << ""
                                                 << "Mercado | 0191 | sem sessao de implantacao | "
                                                    "ultimo lote #7 excluido";
        // A session word without a translation is shown as it came, so "pausada" appears unchanged
        // in the line.
        QTest::newRow("failed, unknown session") << "failed"
                                                 << "pausada"
                                                 << "Mercado | 0191 | pausada | ultimo lote #7 "
                                                    "com erro";
        // An empty status gets words of its own, whereas the unknown one in the next row is
        // printed as received.
        QTest::newRow("empty status") << ""
                                      << "implantacao"
                                      << "Mercado | 0191 | implantacao aberta | ultimo lote #7 "
                                         "sem status";
        QTest::newRow("unknown status") << "queued"
                                        << "implantacao"
                                        << "Mercado | 0191 | implantacao aberta | ultimo lote #7 "
                                           "queued";
    }
    void statusWords() {
        QFETCH(QString, status);
        QFETCH(QString, session);
        QFETCH(QString, detail);
        ImportBatch batch;
        // The batch id and the company id differ, so a line that took the wrong one would fail:
        // the detail line shows #7 and the title line #12.
        batch.id = 7;
        batch.companyId = 12;
        batch.sourceType = QStringLiteral("caxtor");
        batch.companyName = QStringLiteral("Mercado");
        batch.companyDocument = QStringLiteral("0191");
        batch.status = status;
        batch.importSessionStatus = session;
        QCOMPARE(batchDetailLine(batch), detail);
        QCOMPARE(batchTitleLine(batch), QStringLiteral("Empresa #12 - caxtor"));
    }

    // Empty parts must vanish together with their separator, or the line would open with " | ".
    // The empty session stays in, because it has words of its own.
    void detailLeavesOutAnEmptyNameAndDocument() {
        ImportBatch batch;
        batch.id = 3;
        batch.status = QStringLiteral("completed");
        QCOMPARE(batchDetailLine(batch),
                 QStringLiteral("sem sessao de implantacao | ultimo lote #3 concluido"));
    }
};

// Runs with a core application, without a GUI. The moc output is included after it because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(ImportBatchTest)
#include "ImportBatchTest.moc"
