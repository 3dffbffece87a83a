/*
 * Builds small SQLite bases with CaxtorFixture and checks what CaxtorReader reports about them:
 * the company data, its one-line address, the record counts and the texts shown when reading
 * fails. Two ways in are used, readPreview called directly and loadFromPath awaited through
 * awaitTask, and the failing cases expect a Failure from either. Each slot fills its own fixture,
 * so none depends on rows written by another.
 */
#include "fixtures/CaxtorFixture.h"
#include "pos_import/CaxtorReader.h"
#include "service/Failure.h"
#include "service/Json.h"
#include "support/AwaitTask.h"

#include <QFile>
#include <QTest>

class CaxtorPreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsCompanyAndLiveCounts() {
        CaxtorFixture db;
        // Company 1 carries a deletion date, so company 42 must be the one read. Of the five
        // products two are deleted, which leaves 3, and of the three cash closings one has a date,
        // which leaves 2. The sale item counts as 1 although no sale exists, since rows are
        // counted table by table. The blanks around the legal name and the city must be trimmed.
        db.exec(R"sql(
            INSERT INTO cidade VALUES (7, ' Curitiba ', 'PR');
            INSERT INTO dados_empresa VALUES (1, 'Antiga Ltda', 'Antiga', '1', '', '', '', '', '', '',
                                              '', '', 7, '2020-01-01');
            INSERT INTO dados_empresa VALUES (42, '  Mercado Exemplo Ltda  ', 'Mercado Exemplo',
                '12345678000199', 'ISENTO', '4133330000', 'contato@exemplo.test', 'Rua A', '10',
                'Sala 2', 'Centro', '80000-000', 7, NULL);
            INSERT INTO produto (id_produto, data_hora_deletado) VALUES
                (1, NULL), (2, NULL), (3, '2021-01-01'), (4, NULL), (5, '2021-01-02');
            INSERT INTO venda_item (id_venda_item, data_hora_deletado) VALUES (1, NULL);
            INSERT INTO fechamento_caixa VALUES (NULL), (NULL), ('2022-05-05');
        )sql");

        const CaxtorPreview preview = CaxtorReader::readPreview(db.path());

        QCOMPARE(preview.company.toJson().dump(),
                 std::string(R"({"legacy_id":"42","legal_name":"Mercado Exemplo Ltda",)"
                             R"("trade_name":"Mercado Exemplo","document":"12345678000199",)"
                             R"("state_registration":"ISENTO","phone":"4133330000",)"
                             R"("email":"contato@exemplo.test","street":"Rua A","number":"10",)"
                             R"("district":"Centro","zipcode":"80000-000","complement":"Sala 2",)"
                             R"("city":"Curitiba","state":"PR"})"));
        // The complement "Sala 2" and the city stay out of the address line, though both are
        // fields of their own in the JSON above.
        QCOMPARE(preview.company.address, std::string("Rua A, 10, Centro, CEP 80000-000"));
        QCOMPARE(preview.countsJson().dump(),
                 std::string(R"({"Produtos":3,"Fotos de produto":0,"Clientes":0,)"
                             R"("Fornecedores":0,"Entradas":0,"Vendas":0,"Itens de venda":1,)"
                             R"("Notas fiscais":0,"Notas de compra":0,"Caixas fechados":2})"));
    }

    void companyWithoutCity() {
        CaxtorFixture db;
        // The company points at city 99 while only city 7 exists. The company must still be found,
        // with blank city and state; a join that demanded a match would lose it.
        db.exec("INSERT INTO cidade VALUES (7, 'Curitiba', 'PR');"
                "INSERT INTO dados_empresa (id_dados_empresa, id_cidade) VALUES (1, 99);");
        const CompanyPreview company = CaxtorReader::readPreview(db.path()).company;
        QCOMPARE(company.city, std::string());
        QCOMPARE(company.state, std::string());
        QCOMPARE(company.address, std::string());
    }

    void address_data() {
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("address");
        // Each value is a piece of SQL holding street, number, district and zip code in that
        // order, so a row can pass NULL, a bare number or a quoted text.
        QTest::newRow("zip code only") << "'', NULL, '  ', '80000-000'"
                                       << "CEP 80000-000";
        // The district is skipped together with its separator, so no empty ", ," is left between
        // 10 and the zip code.
        QTest::newRow("empty district") << "'Rua A', 10, '', '80000-000'"
                                        << "Rua A, 10, CEP 80000-000";
        QTest::newRow("no zip code") << "'Rua A', 'S/N', 'Centro', ''"
                                     << "Rua A, S/N, Centro";
        QTest::newRow("nothing") << "NULL, NULL, NULL, NULL"
                                 << "";
    }

    void address() {
        QFETCH(QString, values);
        QFETCH(QString, address);
        CaxtorFixture db;
        db.exec("INSERT INTO dados_empresa (id_dados_empresa, logradouro, numero, bairro, cep) "
                "VALUES (1, " +
                values + ")");
        QCOMPARE(QString::fromStdString(CaxtorReader::readPreview(db.path()).company.address),
                 address);
    }

    void failures_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("displayText");
        QTest::newRow("only deleted companies")
            << "INSERT INTO dados_empresa (id_dados_empresa, data_hora_deletado) VALUES (1, 'x')"
            << "Exception: Nenhuma empresa ativa foi encontrada na base CAXTOR.";
        // Only counted, yet its absence fails the whole reading with SQLite's own text.
        QTest::newRow("no fechamento_caixa") << "INSERT INTO dados_empresa (id_dados_empresa) "
                                                "VALUES (1); DROP TABLE fechamento_caixa"
                                             << "no such table: fechamento_caixa";
        // SQLite's message names the column as the query writes it, alias included, so renaming
        // the alias "de" in the query changes this text.
        QTest::newRow("missing column") << "ALTER TABLE dados_empresa DROP COLUMN fone"
                                        << "no such column: de.fone";
    }

    void failures() {
        QFETCH(QString, setup);
        QFETCH(QString, displayText);
        CaxtorFixture db;
        db.exec(setup);
        try {
            test_support::awaitTask(CaxtorReader::loadFromPath(db.path()));
            // QFAIL leaves the slot by returning, not by throwing a Failure, so the handler below
            // cannot mistake it for the expected error.
            QFAIL("the reading succeeded");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(), displayText);
        }
    }

    void missingFileIsNeverCreated() {
        CaxtorFixture db;
        // The first path lies in a folder that does not exist. The second lies in the fixture's
        // own folder, where SQLite could create a file if it were opened with leave to do so.
        const QString path = db.folder() + "/outra/vorsk_db.db";
        const QString sibling = db.folder() + "/nada.db";
        try {
            test_support::awaitTask(CaxtorReader::loadFromPath(path));
            QFAIL("the reading succeeded");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(), "Exception: Base CAXTOR nao encontrada em " + path);
        }
        // The record readers do not check first: SQLite refuses to open it, and creates nothing.
        QVERIFY_THROWS_EXCEPTION(Failure, CaxtorReader::readProducts(sibling));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(sibling));
    }

    void fileThatIsNoDatabase() {
        CaxtorFixture db;
        const QString path = db.folder() + "/texto.db";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content must not be empty: SQLite takes a file of zero bytes for a new, empty
        // database and would then complain of a missing table instead.
        file.write(QByteArray(4096, 'x'));
        file.close();
        try {
            CaxtorReader::readPreview(path);
            QFAIL("the reading succeeded");
        } catch (const Failure &failure) {
            QCOMPARE(failure.displayText(), QStringLiteral("file is not a database"));
        }
    }
};

QTEST_GUILESS_MAIN(CaxtorPreviewTest)
#include "CaxtorPreviewTest.moc"
