/*
 * Holds the SQL text that builds an empty database with the layout the import reads, split into
 * three scripts that a caller runs itself. The tables come first, because an index can't be
 * created before its table. The two index scripts are independent of each other, so a database can
 * be made with both, either or neither, and can be filled before or after they run. None of the
 * statements says IF NOT EXISTS, so running a script twice on one database fails at its first
 * statement.
 */
#include "LegacySchema.h"

namespace LegacySchema {

// Links between tables are plain integer columns without REFERENCES, so these statements make the
// database enforce none of them: rows can be inserted in any order, and the code that fills the
// tables must keep the ids consistent. Apart from the primary keys, columns are declared without
// NOT NULL or UNIQUE. Every table but cidade has data_hora_deletado, which a query must test
// itself if it is to skip deleted rows. Stock quantities and unit prices have four decimals, while
// totals and discounts have two. produto.qtd_estoque is stored apart from the entries, sales and
// adjustments, so nothing here makes them agree.
const char *const tables = R"sql(
CREATE TABLE cidade (
  id_cidade INTEGER PRIMARY KEY, descricao VARCHAR(100), sigla_estado VARCHAR(2),
  codigo_ibge VARCHAR(7));
CREATE TABLE dados_empresa (
  id_dados_empresa INTEGER PRIMARY KEY, razao_social VARCHAR(150), nome VARCHAR(150),
  cpf_cnpj VARCHAR(18), inscricao_estadual VARCHAR(20), fone VARCHAR(20), email VARCHAR(100),
  logradouro VARCHAR(150), numero VARCHAR(10), complemento VARCHAR(60), bairro VARCHAR(60),
  cep VARCHAR(9), id_cidade INTEGER, data_hora_deletado DATETIME);
CREATE TABLE prod_unidade (
  id_prod_unidade INTEGER PRIMARY KEY, descricao VARCHAR(6), data_hora_deletado DATETIME);
CREATE TABLE prod_grupo (
  id_prod_grupo INTEGER PRIMARY KEY, descricao VARCHAR(60), data_hora_deletado DATETIME);
CREATE TABLE prod_subgrupo (
  id_prod_subgrupo INTEGER PRIMARY KEY, id_prod_grupo INTEGER, descricao VARCHAR(60),
  data_hora_deletado DATETIME);
CREATE TABLE produto (
  id_produto INTEGER PRIMARY KEY, data_hora_criado DATETIME, data_hora_deletado DATETIME,
  descricao VARCHAR(120), descricao_detalhada TEXT, id_prod_unidade INTEGER,
  id_prod_grupo INTEGER, id_prod_subgrupo INTEGER, preco_custo NUMERIC(15,4),
  outros_custos NUMERIC(15,4), preco_venda NUMERIC(15,4), qtd_estoque NUMERIC(15,4),
  qtd_estoque_minimo NUMERIC(15,4), cst_icms VARCHAR(4), ncm VARCHAR(8), cest VARCHAR(7),
  origem_mercadoria INTEGER, codigo_produto VARCHAR(30),
  codigo_produto_balanca_etiquetadora_habilitado INTEGER,
  codigo_produto_balanca_etiquetadora VARCHAR(10));
CREATE TABLE prod_cod_barras (
  id_prod_cod_barras INTEGER PRIMARY KEY, id_produto INTEGER, codigo_barra VARCHAR(20),
  data_hora_criado DATETIME, data_hora_deletado DATETIME);
CREATE TABLE prod_foto (
  id_prod_foto INTEGER PRIMARY KEY, id_produto INTEGER, foto BLOB, principal INTEGER,
  data_hora_criado DATETIME, data_hora_deletado DATETIME);
CREATE TABLE cliente (
  id_cliente INTEGER PRIMARY KEY, data_hora_criado DATETIME, data_hora_deletado DATETIME,
  nome VARCHAR(150), cnpj VARCHAR(18), cpf VARCHAR(14), inscricao_estadual VARCHAR(20),
  email VARCHAR(100), fone VARCHAR(20), limite_credito NUMERIC(15,2));
CREATE TABLE cliente_endereco (
  id_cliente_endereco INTEGER PRIMARY KEY, id_cliente INTEGER, data_hora_deletado DATETIME,
  principal INTEGER, logradouro VARCHAR(150), numero VARCHAR(10), complemento VARCHAR(60),
  bairro VARCHAR(60), cep VARCHAR(9), id_cidade INTEGER);
CREATE TABLE fornecedor (
  id_fornecedor INTEGER PRIMARY KEY, data_hora_deletado DATETIME, razao_social VARCHAR(150),
  nome_fantasia VARCHAR(150), cpf_cnpj VARCHAR(18), inscricao_estadual VARCHAR(20),
  fone VARCHAR(20), logradouro VARCHAR(150), numero VARCHAR(10), complemento VARCHAR(60),
  bairro VARCHAR(60), cep VARCHAR(9), id_cidade INTEGER);
CREATE TABLE nota_fiscal (
  id_nota_fiscal INTEGER PRIMARY KEY, modelo INTEGER, is_ambiente_producao INTEGER,
  chave_acesso VARCHAR(44), serie INTEGER, numero INTEGER, data_hora_emissao DATETIME,
  xml_enviado_autorizacao TEXT, xml_retornado_autorizacao TEXT,
  protocolo_autorizacao VARCHAR(20), c_msg VARCHAR(5), x_msg VARCHAR(255),
  xml_enviado_cancelamento TEXT, xml_retornado_cancelamento TEXT,
  protocolo_cancelamento VARCHAR(20), situacao INTEGER, data_hora_deletado DATETIME);
CREATE TABLE venda (
  id_venda INTEGER PRIMARY KEY, codigo_venda INTEGER, data_hora_criado DATETIME,
  data_hora_finalizada DATETIME, data_hora_deletado DATETIME, id_cliente INTEGER,
  cnpj_cliente VARCHAR(18), cpf_cliente VARCHAR(14), nome_cliente VARCHAR(150),
  cancelada_pelo_usuario INTEGER, valor_total_bruto_itens NUMERIC(15,2),
  valor_total_desconto_reais_itens NUMERIC(15,2), desconto_reais NUMERIC(15,2),
  valor_total_acrescimos NUMERIC(15,2), valor_total_taxas_servico NUMERIC(15,2),
  delivery_taxa_valor NUMERIC(15,2), valor_total NUMERIC(15,2), observacao TEXT,
  id_nota_fiscal INTEGER, id_usuario INTEGER, id_fechamento_caixa INTEGER);
CREATE TABLE venda_item (
  id_venda_item INTEGER PRIMARY KEY, id_venda INTEGER, id_produto INTEGER,
  descricao VARCHAR(120), unidade VARCHAR(6), qtd NUMERIC(15,4), valor_unitario NUMERIC(15,4),
  desconto_reais NUMERIC(15,2), desconto_reais_operacao NUMERIC(15,2),
  valor_total_liquido NUMERIC(15,2), preco_custo_unitario NUMERIC(15,4),
  outros_custos_unitario NUMERIC(15,4), cancelado INTEGER, observacao TEXT,
  data_hora_criado DATETIME, data_hora_deletado DATETIME);
CREATE TABLE venda_forma_pagamento (
  id_venda_forma_pagamento INTEGER PRIMARY KEY, id_venda INTEGER, forma_pagamento INTEGER,
  valor NUMERIC(15,2), valor_recebimento NUMERIC(15,2), vencimento DATE,
  bandeira_cartao VARCHAR(30), pagamento_cancelado_pelo_usuario INTEGER,
  data_hora_criado DATETIME, data_hora_deletado DATETIME);
CREATE TABLE nota_fiscal_compra (
  id_nota_fiscal_compra INTEGER PRIMARY KEY, chave_acesso VARCHAR(44), serie INTEGER,
  numero INTEGER, data_hora_emissao DATETIME, valor_total NUMERIC(15,2),
  data_hora_deletado DATETIME);
CREATE TABLE entrada (
  id_entrada INTEGER PRIMARY KEY, id_fornecedor INTEGER, id_nota_fiscal_compra INTEGER,
  data_hora DATETIME, data_hora_criado DATETIME, tipo_entrada VARCHAR(20),
  data_hora_deletado DATETIME);
CREATE TABLE entrada_item (
  id_entrada_item INTEGER PRIMARY KEY, id_entrada INTEGER, id_produto INTEGER,
  quantidade NUMERIC(15,4), preco_custo NUMERIC(15,4), preco_custo_total NUMERIC(15,2),
  numero_item_nota_fiscal INTEGER, data_hora_deletado DATETIME);
CREATE TABLE prod_ajuste_estoque (
  id_prod_ajuste_estoque INTEGER PRIMARY KEY, id_produto INTEGER, id_entrada INTEGER,
  data_hora_criado DATETIME, qtd_ajuste NUMERIC(15,4), motivo VARCHAR(60),
  data_hora_deletado DATETIME);
CREATE TABLE fechamento_caixa (
  id_fechamento_caixa INTEGER PRIMARY KEY, data_hora_abertura DATETIME,
  data_hora_fechamento DATETIME, valor_abertura NUMERIC(15,2), valor_fechamento NUMERIC(15,2),
  data_hora_deletado DATETIME);
)sql";

// One index for each column that links to another table of the schema, except
// prod_cod_barras.id_produto, which has its own script below; venda.id_usuario has none, as there
// is no table for it here. They serve lookups from parent to children: without the one on
// venda_item(id_venda), finding the items of one sale may mean going through the items of all
// sales. They are not unique, since a sale has many items. Each one must be updated at every
// insert into its table, so filling a large database is usually faster when this script runs
// afterwards. A new linking column needs its line here.
const char *const foreignKeyIndexes = R"sql(
CREATE INDEX idx_dados_empresa_cidade ON dados_empresa(id_cidade);
CREATE INDEX idx_prod_subgrupo_grupo ON prod_subgrupo(id_prod_grupo);
CREATE INDEX idx_produto_unidade ON produto(id_prod_unidade);
CREATE INDEX idx_produto_grupo ON produto(id_prod_grupo);
CREATE INDEX idx_produto_subgrupo ON produto(id_prod_subgrupo);
CREATE INDEX idx_prod_foto_produto ON prod_foto(id_produto);
CREATE INDEX idx_cliente_endereco_cliente ON cliente_endereco(id_cliente);
CREATE INDEX idx_cliente_endereco_cidade ON cliente_endereco(id_cidade);
CREATE INDEX idx_fornecedor_cidade ON fornecedor(id_cidade);
CREATE INDEX idx_venda_cliente ON venda(id_cliente);
CREATE INDEX idx_venda_nota_fiscal ON venda(id_nota_fiscal);
CREATE INDEX idx_venda_fechamento_caixa ON venda(id_fechamento_caixa);
CREATE INDEX idx_venda_item_venda ON venda_item(id_venda);
CREATE INDEX idx_venda_item_produto ON venda_item(id_produto);
CREATE INDEX idx_venda_forma_pagamento_venda ON venda_forma_pagamento(id_venda);
CREATE INDEX idx_entrada_fornecedor ON entrada(id_fornecedor);
CREATE INDEX idx_entrada_nota_fiscal_compra ON entrada(id_nota_fiscal_compra);
CREATE INDEX idx_entrada_item_entrada ON entrada_item(id_entrada);
CREATE INDEX idx_entrada_item_produto ON entrada_item(id_produto);
CREATE INDEX idx_prod_ajuste_estoque_produto ON prod_ajuste_estoque(id_produto);
CREATE INDEX idx_prod_ajuste_estoque_entrada ON prod_ajuste_estoque(id_entrada);
)sql";

// Kept apart from the other indexes, so a database can have those without this one and the cost of
// its absence can be measured. Without it, finding the barcodes of one product may mean reading
// the whole table: for 1000 products with 2000 barcodes, one scan per product comes to 2,000,000
// rows. It is not unique, because a product can have several barcodes, and it doesn't stop the
// same barcode from being stored twice. Unlike the two scripts above, it is a single statement.
const char *const barcodeIndex =
    "CREATE INDEX idx_prod_cod_barras_produto ON prod_cod_barras(id_produto);";

} // namespace LegacySchema
