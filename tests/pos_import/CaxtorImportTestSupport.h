#pragma once

#include "fixtures/CaxtorFixture.h"
#include "pos_import/CaxtorImportPageState.h"
#include "service/HttpClient.h"
#include "support/RecordingInteraction.h"

#include <QStringList>
#include <functional>
#include <memory>

// The import screen's state over a fixture database, with a recording interaction.
struct CaxtorScreen {
    RecordingInteraction interaction;
    HttpClient http;
    std::shared_ptr<CaxtorImportPageState> state;

    explicit CaxtorScreen(const QString &databasePath, const QString &serviceUrl = {},
                          const QString &token = QStringLiteral("token-abc"),
                          const QString &folder = {}, CaxtorReadingOptions reading = {}) {
        state = std::make_shared<CaxtorImportPageState>(
            interaction, http, TrasvikSession{serviceUrl, token, QStringLiteral("Ana")},
            CaxtorImportSettings{databasePath, folder, std::move(reading)});
    }
};

// One record of every kind the import sends: a customer and a supplier, a group and a
// subgroup, two products (stock 10 and 0), an entry of 4, an adjustment of -1, a finished
// sale of 2 and a photo, all of product 1. Product 1 opens at 9; product 2 has no opening
// and no initial stock.
inline void addOneOfEach(const CaxtorFixture &db) {
    db.addCompany();
    db.exec(QStringLiteral(R"sql(
        INSERT INTO cidade VALUES (1, 'Curitiba', 'PR');
        INSERT INTO cliente (id_cliente, nome, cpf) VALUES (1, 'Joao Cliente', '12345678909');
        INSERT INTO fornecedor (id_fornecedor, razao_social, cpf_cnpj)
            VALUES (1, 'Distribuidora Sul', '11222333000181');
        INSERT INTO prod_grupo VALUES (1, 'Bebidas', NULL);
        INSERT INTO prod_subgrupo VALUES (1, 1, 'Refrigerantes', NULL);
        INSERT INTO produto (id_produto, descricao, id_prod_grupo, id_prod_subgrupo, qtd_estoque)
            VALUES (1, 'Refrigerante', 1, 1, 10), (2, 'Agua', 1, 1, 0);
        INSERT INTO entrada (id_entrada, id_fornecedor, data_hora) VALUES (1, 1, '2024-01-01');
        INSERT INTO entrada_item (id_entrada_item, id_entrada, id_produto, quantidade)
            VALUES (1, 1, 1, 4);
        INSERT INTO prod_ajuste_estoque (id_prod_ajuste_estoque, id_produto, data_hora_criado,
            qtd_ajuste) VALUES (1, 1, '2024-01-02', -1);
        INSERT INTO venda (id_venda, codigo_venda, data_hora_finalizada, valor_total)
            VALUES (1, 'V1', '2024-01-03', 10);
        INSERT INTO venda_item (id_venda_item, id_venda, id_produto, qtd, data_hora_criado)
            VALUES (1, 1, 1, 2, '2024-01-03');
        INSERT INTO prod_foto (id_prod_foto, id_produto, foto, principal)
            VALUES (1, 1, x'89504E470D0A1A0A', 1);
    )sql"));
}

// `count` live products with ids 1..count and no stock.
inline void addProducts(const CaxtorFixture &db, int count) {
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < %1) INSERT INTO produto (id_produto, descricao, "
                           "qtd_estoque) SELECT i, 'Produto ' || i, 0 FROM n")
                .arg(count));
}

// "step|title|message" plus "|current/total" when the report has counts.
inline QStringList progressLines(const QList<ImportProgress> &reports) {
    QStringList lines;
    for (const ImportProgress &report : reports) {
        QString line =
            QStringLiteral("%1|%2|%3").arg(report.step).arg(report.title, report.message);
        if (report.currentRecord || report.totalRecords)
            line += QStringLiteral("|%1/%2")
                        .arg(report.currentRecord.value_or(-1))
                        .arg(report.totalRecords.value_or(-1));
        lines << line;
    }
    return lines;
}
