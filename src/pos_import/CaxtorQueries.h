#pragma once

#include <array>
#include <string>
#include <string_view>

// The SQL of every read of the point-of-sale database, in one place so that benchmarks
// can time the very same queries in the sqlite3 shell.
namespace caxtor_queries {

inline constexpr const char *company = R"sql(
SELECT de.razao_social, de.nome, de.cpf_cnpj, de.id_dados_empresa, de.inscricao_estadual,
       de.fone, de.email, de.logradouro, de.numero, de.complemento, de.bairro, de.cep,
       c.descricao AS cidade, c.sigla_estado
FROM dados_empresa de
LEFT JOIN cidade c ON c.id_cidade = de.id_cidade
WHERE de.data_hora_deletado IS NULL
LIMIT 1)sql";

struct CountedTable {
    const char *label;
    const char *table;
};

// Live rows of these tables, in this order, summarise a database before its import.
inline constexpr std::array<CountedTable, 10> countedTables{{
    {"Produtos", "produto"},
    {"Fotos de produto", "prod_foto"},
    {"Clientes", "cliente"},
    {"Fornecedores", "fornecedor"},
    {"Entradas", "entrada"},
    {"Vendas", "venda"},
    {"Itens de venda", "venda_item"},
    {"Notas fiscais", "nota_fiscal"},
    {"Notas de compra", "nota_fiscal_compra"},
    {"Caixas fechados", "fechamento_caixa"},
}};

// The table is always one of the fixed names above, never user input.
inline std::string countSql(std::string_view table) {
    return "SELECT COUNT(*) AS total FROM " + std::string(table) +
           " WHERE data_hora_deletado IS NULL";
}

inline constexpr const char *categories = R"sql(
SELECT id_prod_grupo, descricao, data_hora_deletado
FROM prod_grupo
ORDER BY descricao COLLATE NOCASE, id_prod_grupo)sql";

inline constexpr const char *subcategories = R"sql(
SELECT id_prod_subgrupo, id_prod_grupo, descricao, data_hora_deletado
FROM prod_subgrupo
ORDER BY descricao COLLATE NOCASE, id_prod_subgrupo)sql";

// Products with their barcodes joined by a correlated subquery. Without an index on
// prod_cod_barras(id_produto) it scans every barcode once per product, and it sorts whole
// rows, so the import's reading runs productOrder, productsInOrder and productBarcodesInOrder
// instead, which give the same records.
inline constexpr const char *products = R"sql(
SELECT p.id_produto, p.data_hora_deletado, p.descricao, p.descricao_detalhada,
       p.id_prod_unidade, u.descricao AS unidade_descricao, p.id_prod_grupo,
       p.id_prod_subgrupo, p.preco_custo, p.outros_custos, p.preco_venda, p.qtd_estoque,
       p.qtd_estoque_minimo, p.cst_icms, p.ncm, p.cest, p.origem_mercadoria, p.codigo_produto,
       p.codigo_produto_balanca_etiquetadora_habilitado, p.codigo_produto_balanca_etiquetadora,
       (SELECT GROUP_CONCAT(codigo_barra, '|')
        FROM (SELECT cb.codigo_barra
              FROM prod_cod_barras cb
              WHERE cb.id_produto = p.id_produto
                AND cb.data_hora_deletado IS NULL
                AND TRIM(COALESCE(cb.codigo_barra, '')) <> ''
              ORDER BY cb.data_hora_criado, cb.id_prod_cod_barras)) AS barcodes
FROM produto p
LEFT JOIN prod_unidade u ON u.id_prod_unidade = p.id_prod_unidade
ORDER BY p.descricao COLLATE NOCASE, p.id_produto)sql";

// The products' order, put once per reading into a table of the connection's own (TEMP: the
// file stays read-only) and walked by the product queries below. The import sorts it in memory
// (ProductOrder.h) into the very order of productOrder, so that no sort writes the products'
// names to temporary files (sorting whole rows, and for the barcodes each product's description
// once per barcode, wrote files of twice the database; sorting the names alone, their size).
inline constexpr const char *productOrderTable = R"sql(
CREATE TEMP TABLE caxtor_product_order (pos INTEGER PRIMARY KEY, product_rowid INTEGER NOT NULL))sql";

// Rows are inserted in the order's order, so pos numbers them in it.
inline constexpr const char *productOrderRow = R"sql(
INSERT INTO temp.caxtor_product_order (product_rowid) VALUES (?))sql";

// The same order sorted by SQLite, for comparison.
inline constexpr const char *productOrder = R"sql(
INSERT INTO temp.caxtor_product_order (product_rowid)
SELECT rowid FROM produto ORDER BY descricao COLLATE NOCASE, id_produto, rowid)sql";

// The products without barcodes in that order, each with its rowid to attach them (the same
// rows as the products query). Walking the order table by pos needs no sort.
inline constexpr const char *productsInOrder = R"sql(
SELECT p.rowid AS product_rowid, p.id_produto, p.data_hora_deletado, p.descricao,
       p.descricao_detalhada, p.id_prod_unidade, u.descricao AS unidade_descricao,
       p.id_prod_grupo, p.id_prod_subgrupo, p.preco_custo, p.outros_custos, p.preco_venda,
       p.qtd_estoque, p.qtd_estoque_minimo, p.cst_icms, p.ncm, p.cest, p.origem_mercadoria,
       p.codigo_produto, p.codigo_produto_balanca_etiquetadora_habilitado,
       p.codigo_produto_balanca_etiquetadora
FROM temp.caxtor_product_order o
CROSS JOIN produto p ON p.rowid = o.product_rowid
LEFT JOIN prod_unidade u ON u.id_prod_unidade = p.id_prod_unidade
ORDER BY o.pos)sql";

// The barcodes of every product row in the same order, by the same comparison, filter and
// order as the products query's subquery. With an index on prod_cod_barras(id_produto) SQLite
// sorts only each product's barcodes; without one, an automatic index and a sort of the
// barcodes' small keys, no descriptions.
inline constexpr const char *productBarcodesInOrder = R"sql(
SELECT o.product_rowid, cb.codigo_barra
FROM temp.caxtor_product_order o
CROSS JOIN produto p ON p.rowid = o.product_rowid
CROSS JOIN prod_cod_barras cb ON cb.id_produto = p.id_produto
WHERE cb.data_hora_deletado IS NULL
  AND TRIM(COALESCE(cb.codigo_barra, '')) <> ''
ORDER BY o.pos, cb.data_hora_criado, cb.id_prod_cod_barras)sql";

// The rows of the products query (the unit join included).
inline constexpr const char *productsCount = R"sql(
SELECT COUNT(*) AS total FROM produto p
LEFT JOIN prod_unidade u ON u.id_prod_unidade = p.id_prod_unidade)sql";

// The same rows with what the opening and initial stock need to know which products they send.
inline constexpr const char *productStock = R"sql(
SELECT p.id_produto, p.qtd_estoque FROM produto p
LEFT JOIN prod_unidade u ON u.id_prod_unidade = p.id_prod_unidade)sql";

inline constexpr const char *customers = R"sql(
SELECT c.id_cliente AS legacy_id,
       'cliente' AS source_table,
       c.data_hora_deletado AS data_hora_deletado,
       c.nome AS name,
       '' AS fantasy_name,
       COALESCE(NULLIF(TRIM(c.cnpj), ''), NULLIF(TRIM(c.cpf), '')) AS document,
       c.inscricao_estadual AS state_registration,
       c.email AS email,
       c.fone AS phone,
       e.logradouro AS street,
       e.numero AS numero,
       e.complemento AS complemento,
       e.bairro AS district,
       e.cep AS zipcode,
       ci.descricao AS city,
       ci.sigla_estado AS state,
       1 AS is_customer,
       0 AS is_supplier
FROM cliente c
LEFT JOIN cliente_endereco e
       ON e.id_cliente = c.id_cliente
      AND e.data_hora_deletado IS NULL
      AND COALESCE(e.principal, 0) = 1
LEFT JOIN cidade ci ON ci.id_cidade = e.id_cidade
ORDER BY c.nome COLLATE NOCASE, c.id_cliente)sql";

inline constexpr const char *suppliers = R"sql(
SELECT f.id_fornecedor AS legacy_id,
       'fornecedor' AS source_table,
       f.data_hora_deletado AS data_hora_deletado,
       f.razao_social AS name,
       f.nome_fantasia AS fantasy_name,
       f.cpf_cnpj AS document,
       f.inscricao_estadual AS state_registration,
       '' AS email,
       f.fone AS phone,
       f.logradouro AS street,
       f.numero AS numero,
       f.complemento AS complemento,
       f.bairro AS district,
       f.cep AS zipcode,
       ci.descricao AS city,
       ci.sigla_estado AS state,
       0 AS is_customer,
       1 AS is_supplier
FROM fornecedor f
LEFT JOIN cidade ci ON ci.id_cidade = f.id_cidade
ORDER BY f.razao_social COLLATE NOCASE, f.id_fornecedor)sql";

// The rows of customers and suppliers together, with the same joins.
inline constexpr const char *participantsCount = R"sql(
SELECT (SELECT COUNT(*) FROM cliente c
        LEFT JOIN cliente_endereco e
               ON e.id_cliente = c.id_cliente
              AND e.data_hora_deletado IS NULL
              AND COALESCE(e.principal, 0) = 1
        LEFT JOIN cidade ci ON ci.id_cidade = e.id_cidade)
     + (SELECT COUNT(*) FROM fornecedor f
        LEFT JOIN cidade ci ON ci.id_cidade = f.id_cidade) AS total)sql";

// Sales, items and payments are read in step: the child queries join their sale and come in
// the sales' order (the rowid breaks ties), so each slice of sales finds its children next in
// line. A sale row repeated by the invoice join comes right after itself, with the same rowid.
// Only the row keys go through the sort, then each row is fetched by them: sorting whole rows
// carried the invoices' XML (and in `photos` the pictures) through SQLite's temporary files,
// and the sort's memory grew with the number of rows. LIMIT -1 keeps the ORDER BY of the
// materialised keys (SQLite drops it otherwise) and CROSS JOIN makes them the outer loop, so
// the rows come in their order.
inline constexpr const char *sales = R"sql(
WITH o AS MATERIALIZED (
  SELECT v.rowid AS vr, nf.rowid AS nr
  FROM venda v
  LEFT JOIN nota_fiscal nf ON nf.id_nota_fiscal = v.id_nota_fiscal
  WHERE v.data_hora_deletado IS NULL AND v.data_hora_finalizada IS NOT NULL
  ORDER BY v.data_hora_finalizada, v.codigo_venda, v.id_venda, v.rowid LIMIT -1)
SELECT v.*,
       nf.modelo AS fiscal_modelo, nf.is_ambiente_producao, nf.chave_acesso, nf.serie,
       nf.numero, nf.data_hora_emissao, nf.xml_enviado_autorizacao,
       nf.xml_retornado_autorizacao, nf.protocolo_autorizacao, nf.c_msg, nf.x_msg,
       nf.xml_enviado_cancelamento, nf.xml_retornado_cancelamento, nf.protocolo_cancelamento,
       nf.situacao, v.rowid AS sale_rowid
FROM o CROSS JOIN venda v ON v.rowid = o.vr
LEFT JOIN nota_fiscal nf ON nf.rowid = o.nr)sql";

// The number of rows `sales` gives.
inline constexpr const char *salesCount = R"sql(
SELECT COUNT(*) AS total FROM venda v
LEFT JOIN nota_fiscal nf ON nf.id_nota_fiscal = v.id_nota_fiscal
WHERE v.data_hora_deletado IS NULL AND v.data_hora_finalizada IS NOT NULL)sql";

inline constexpr const char *saleItems = R"sql(
SELECT v.rowid AS sale_rowid, vi.*
FROM venda v
JOIN venda_item vi ON vi.id_venda = v.id_venda
WHERE v.data_hora_deletado IS NULL AND v.data_hora_finalizada IS NOT NULL
  AND vi.data_hora_deletado IS NULL
ORDER BY v.data_hora_finalizada, v.codigo_venda, v.id_venda, v.rowid, vi.data_hora_criado,
         vi.id_venda_item)sql";

inline constexpr const char *salePayments = R"sql(
SELECT v.rowid AS sale_rowid, vp.*
FROM venda v
JOIN venda_forma_pagamento vp ON vp.id_venda = v.id_venda
WHERE v.data_hora_deletado IS NULL AND v.data_hora_finalizada IS NOT NULL
  AND vp.data_hora_deletado IS NULL
ORDER BY v.data_hora_finalizada, v.codigo_venda, v.id_venda, v.rowid, vp.data_hora_criado,
         vp.id_venda_forma_pagamento)sql";

// Children belong to the parent whose id has the same text form (trimmed text, the `text`
// rule). When every id on both sides is an integer, that is SQL equality, which the joins
// above use; otherwise the ...ByText queries below join on the text form, at about twice
// the cost. These checks tell which applies; the children's check goes with the check of
// their numeric columns, so that it costs no scan of its own.

// Items and payments of sales that are not read (open or deleted ones) must still hold
// numbers in their numeric columns: the live rows that do not, and the live rows whose sale
// id is not an integer.
inline constexpr const char *saleItemChecks = R"sql(
SELECT cancelado FROM venda_item
WHERE data_hora_deletado IS NULL
  AND (typeof(cancelado) IN ('text', 'blob') OR typeof(id_venda) <> 'integer'))sql";

inline constexpr const char *salePaymentChecks = R"sql(
SELECT forma_pagamento, pagamento_cancelado_pelo_usuario FROM venda_forma_pagamento
WHERE data_hora_deletado IS NULL
  AND (typeof(forma_pagamento) IN ('text', 'blob')
       OR typeof(pagamento_cancelado_pelo_usuario) IN ('text', 'blob')
       OR typeof(id_venda) <> 'integer'))sql";

// A row when some read sale has an id that is not an integer.
inline constexpr const char *saleIdNotInteger = R"sql(
SELECT 1 FROM venda
WHERE data_hora_deletado IS NULL AND data_hora_finalizada IS NOT NULL
  AND typeof(id_venda) <> 'integer'
LIMIT 1)sql";

// 1 when some live entry or entry item has an entry id that is not an integer.
inline constexpr const char *stockEntryIdNotInteger = R"sql(
SELECT EXISTS (SELECT 1 FROM entrada
               WHERE data_hora_deletado IS NULL AND typeof(id_entrada) <> 'integer')
    OR EXISTS (SELECT 1 FROM entrada_item
               WHERE data_hora_deletado IS NULL AND typeof(id_entrada) <> 'integer'))sql";

// The invoice environment flag of a read sale, when it is not a number.
inline constexpr const char *saleInvoiceNotNumeric = R"sql(
SELECT nf.is_ambiente_producao FROM venda v
JOIN nota_fiscal nf ON nf.id_nota_fiscal = v.id_nota_fiscal
WHERE v.data_hora_deletado IS NULL AND v.data_hora_finalizada IS NOT NULL
  AND typeof(nf.is_ambiente_producao) IN ('text', 'blob')
LIMIT 1)sql";

// What the opening stock needs of every item of every read sale, in the sales' order (a sale
// row repeated by the invoice join repeats its items, as the sales list would).
inline constexpr const char *saleItemQuantities = R"sql(
SELECT v.cancelada_pelo_usuario, vi.id_produto, vi.qtd, vi.cancelado
FROM venda v
LEFT JOIN nota_fiscal nf ON nf.id_nota_fiscal = v.id_nota_fiscal
JOIN venda_item vi ON vi.id_venda = v.id_venda
WHERE v.data_hora_deletado IS NULL AND v.data_hora_finalizada IS NOT NULL
  AND vi.data_hora_deletado IS NULL
ORDER BY v.data_hora_finalizada, v.codigo_venda, v.id_venda, v.rowid, vi.data_hora_criado,
         vi.id_venda_item)sql";

// The same rows as saleItems, salePayments and saleItemQuantities, the children joined to
// their sale by the text form of the ids. Both sides' keys are materialised, so that SQLite
// joins them through an automatic index (it cannot index a function of a table's column),
// and the rows are then fetched by rowid. The children of one sale come in the order of
// their own id column first, as a list grouped by text form would have them (7 before "7").
inline constexpr const char *saleItemsByText = R"sql(
WITH s AS MATERIALIZED (
  SELECT rowid AS vr, legacy_text(id_venda) AS k FROM venda
  WHERE data_hora_deletado IS NULL AND data_hora_finalizada IS NOT NULL),
c AS MATERIALIZED (
  SELECT rowid AS cr, legacy_text(id_venda) AS k FROM venda_item
  WHERE data_hora_deletado IS NULL)
SELECT v.rowid AS sale_rowid, vi.*
FROM s JOIN c ON c.k = s.k
JOIN venda v ON v.rowid = s.vr
JOIN venda_item vi ON vi.rowid = c.cr
ORDER BY v.data_hora_finalizada, v.codigo_venda, v.id_venda, v.rowid, vi.id_venda,
         vi.data_hora_criado, vi.id_venda_item)sql";

inline constexpr const char *salePaymentsByText = R"sql(
WITH s AS MATERIALIZED (
  SELECT rowid AS vr, legacy_text(id_venda) AS k FROM venda
  WHERE data_hora_deletado IS NULL AND data_hora_finalizada IS NOT NULL),
c AS MATERIALIZED (
  SELECT rowid AS cr, legacy_text(id_venda) AS k FROM venda_forma_pagamento
  WHERE data_hora_deletado IS NULL)
SELECT v.rowid AS sale_rowid, vp.*
FROM s JOIN c ON c.k = s.k
JOIN venda v ON v.rowid = s.vr
JOIN venda_forma_pagamento vp ON vp.rowid = c.cr
ORDER BY v.data_hora_finalizada, v.codigo_venda, v.id_venda, v.rowid, vp.id_venda,
         vp.data_hora_criado, vp.id_venda_forma_pagamento)sql";

inline constexpr const char *saleItemQuantitiesByText = R"sql(
WITH s AS MATERIALIZED (
  SELECT rowid AS vr, legacy_text(id_venda) AS k FROM venda
  WHERE data_hora_deletado IS NULL AND data_hora_finalizada IS NOT NULL),
c AS MATERIALIZED (
  SELECT rowid AS cr, legacy_text(id_venda) AS k FROM venda_item
  WHERE data_hora_deletado IS NULL)
SELECT v.cancelada_pelo_usuario, vi.id_produto, vi.qtd, vi.cancelado
FROM s JOIN venda v ON v.rowid = s.vr
LEFT JOIN nota_fiscal nf ON nf.id_nota_fiscal = v.id_nota_fiscal
JOIN c ON c.k = s.k
JOIN venda_item vi ON vi.rowid = c.cr
ORDER BY v.data_hora_finalizada, v.codigo_venda, v.id_venda, v.rowid, vi.id_venda,
         vi.data_hora_criado, vi.id_venda_item)sql";

// Entries and their items in step, as sales: the items join their entry (and its invoice,
// which orders the entries) and come in the entries' order.
inline constexpr const char *stockEntries = R"sql(
SELECT e.*, nf.chave_acesso, nf.serie, nf.numero, nf.data_hora_emissao, nf.valor_total,
       e.rowid AS entry_rowid, nf.rowid AS invoice_rowid
FROM entrada e
LEFT JOIN nota_fiscal_compra nf ON nf.id_nota_fiscal_compra = e.id_nota_fiscal_compra
WHERE e.data_hora_deletado IS NULL
ORDER BY COALESCE(e.data_hora, nf.data_hora_emissao, e.data_hora_criado), e.id_entrada, e.rowid,
         nf.rowid)sql";

inline constexpr const char *stockEntryItems = R"sql(
SELECT e.rowid AS entry_rowid, nf.rowid AS invoice_rowid, ei.*
FROM entrada e
LEFT JOIN nota_fiscal_compra nf ON nf.id_nota_fiscal_compra = e.id_nota_fiscal_compra
JOIN entrada_item ei ON ei.id_entrada = e.id_entrada
WHERE e.data_hora_deletado IS NULL AND ei.data_hora_deletado IS NULL
ORDER BY COALESCE(e.data_hora, nf.data_hora_emissao, e.data_hora_criado), e.id_entrada, e.rowid,
         nf.rowid, ei.numero_item_nota_fiscal, ei.id_entrada_item)sql";

// Entries without live items are not read.
inline constexpr const char *stockEntriesCount = R"sql(
SELECT COUNT(*) AS total FROM (
  SELECT DISTINCT e.rowid, nf.rowid
  FROM entrada e
  LEFT JOIN nota_fiscal_compra nf ON nf.id_nota_fiscal_compra = e.id_nota_fiscal_compra
  JOIN entrada_item ei ON ei.id_entrada = e.id_entrada
  WHERE e.data_hora_deletado IS NULL AND ei.data_hora_deletado IS NULL))sql";

// The same rows as stockEntryItems and stockEntriesCount, by the text form of the ids (as
// saleItemsByText).
inline constexpr const char *stockEntryItemsByText = R"sql(
WITH p AS MATERIALIZED (
  SELECT rowid AS er, legacy_text(id_entrada) AS k FROM entrada
  WHERE data_hora_deletado IS NULL),
c AS MATERIALIZED (
  SELECT rowid AS cr, legacy_text(id_entrada) AS k FROM entrada_item
  WHERE data_hora_deletado IS NULL)
SELECT e.rowid AS entry_rowid, nf.rowid AS invoice_rowid, ei.*
FROM p JOIN c ON c.k = p.k
JOIN entrada e ON e.rowid = p.er
LEFT JOIN nota_fiscal_compra nf ON nf.id_nota_fiscal_compra = e.id_nota_fiscal_compra
JOIN entrada_item ei ON ei.rowid = c.cr
ORDER BY COALESCE(e.data_hora, nf.data_hora_emissao, e.data_hora_criado), e.id_entrada, e.rowid,
         nf.rowid, ei.id_entrada, ei.numero_item_nota_fiscal, ei.id_entrada_item)sql";

inline constexpr const char *stockEntriesCountByText = R"sql(
SELECT COUNT(*) AS total
FROM entrada e
LEFT JOIN nota_fiscal_compra nf ON nf.id_nota_fiscal_compra = e.id_nota_fiscal_compra
WHERE e.data_hora_deletado IS NULL
  AND legacy_text(e.id_entrada) IN (SELECT legacy_text(id_entrada) FROM entrada_item
                                    WHERE data_hora_deletado IS NULL))sql";

inline constexpr const char *stockAdjustments = R"sql(
SELECT * FROM prod_ajuste_estoque
WHERE data_hora_deletado IS NULL AND id_entrada IS NULL
ORDER BY data_hora_criado, id_prod_ajuste_estoque)sql";

inline constexpr const char *stockAdjustmentsCount = R"sql(
SELECT COUNT(*) AS total FROM prod_ajuste_estoque
WHERE data_hora_deletado IS NULL AND id_entrada IS NULL)sql";

// Sorted by keys only, as `sales`.
inline constexpr const char *photos = R"sql(
WITH o AS MATERIALIZED (
  SELECT rowid AS r FROM prod_foto
  WHERE data_hora_deletado IS NULL AND foto IS NOT NULL
  ORDER BY principal DESC, id_prod_foto LIMIT -1)
SELECT p.id_prod_foto, p.id_produto, p.foto, p.principal, p.data_hora_deletado
FROM o CROSS JOIN prod_foto p ON p.rowid = o.r)sql";

// The photos of `photos` as the import sends them: a blob of more than ?1 bytes (more than any
// request body holds) comes as NULL, with its size in foto_bytes_unread (NULL otherwise), so
// that it is refused without its bytes being read into memory; typeof and length do not read
// them.
inline constexpr const char *photosWithin = R"sql(
WITH o AS MATERIALIZED (
  SELECT rowid AS r FROM prod_foto
  WHERE data_hora_deletado IS NULL AND foto IS NOT NULL
  ORDER BY principal DESC, id_prod_foto LIMIT -1)
SELECT p.id_prod_foto, p.id_produto,
  CASE WHEN typeof(p.foto) = 'blob' AND length(p.foto) > ?1 THEN NULL ELSE p.foto END AS foto,
  p.principal, p.data_hora_deletado,
  CASE WHEN typeof(p.foto) = 'blob' AND length(p.foto) > ?1 THEN length(p.foto) END
    AS foto_bytes_unread
FROM o CROSS JOIN prod_foto p ON p.rowid = o.r)sql";

// The first photo, in the photos' order, with a blob of more than ?1 bytes.
inline constexpr const char *firstPhotoOver = R"sql(
SELECT id_prod_foto, id_produto FROM prod_foto
WHERE data_hora_deletado IS NULL AND typeof(foto) = 'blob' AND length(foto) > ?1
ORDER BY principal DESC, id_prod_foto LIMIT 1)sql";

// Photos with bytes to send; typeof and length do not read the blobs themselves.
inline constexpr const char *photosCount = R"sql(
SELECT COUNT(*) AS total FROM prod_foto
WHERE data_hora_deletado IS NULL AND foto IS NOT NULL
  AND typeof(foto) = 'blob' AND length(foto) > 0)sql";

} // namespace caxtor_queries
