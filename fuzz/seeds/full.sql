-- Rows for every reader: a company, catalogs, products with barcodes and photos, customers,
-- suppliers, finished sales with items, payments and an invoice, stock entries, adjustments.
INSERT INTO cidade VALUES (1, 'Curitiba', 'PR');
INSERT INTO dados_empresa VALUES (1, 'Mercado Exemplo Ltda', 'Mercado Exemplo', '12345678000199',
  '9012', '41 3333-0000', 'loja@exemplo.test', 'Rua A', '10', 'sala 2', 'Centro', '80000-000', 1, NULL);
INSERT INTO prod_unidade VALUES (1, 'UN'), (2, 'KG');
INSERT INTO prod_grupo VALUES (1, 'Bebidas', NULL), (2, 'Antigo', '2020-01-01 10:00:00');
INSERT INTO prod_subgrupo VALUES (1, 1, 'Sucos', NULL);
INSERT INTO produto VALUES
  (1, NULL, ' Suco de uva ', 'Suco integral 1 L', 1, 1, 1, 4.5, 0.25, 9.9, 12, 2, '00', '2009', '', '0', 'P1', 0, NULL),
  (2, NULL, 'Queijo', NULL, 2, NULL, NULL, '10,5', NULL, 39.9, 1.25, NULL, '60', '0406', NULL, '0', 'P2', 1, '0042');
INSERT INTO prod_cod_barras VALUES
  (1, 1, '7891234567895', '2021-01-01', NULL),
  (2, 1, ' 7890000000001 | 123 ', '2021-01-02', NULL),
  (3, 2, '2000042000000', '2021-01-01', NULL);
INSERT INTO prod_foto VALUES (1, 1, X'FFD8FFE000104A464946', 1, NULL), (2, 2, X'89504E47', 0, NULL);
INSERT INTO cliente VALUES (1, NULL, 'Ana Souza', NULL, '12345678909', NULL, 'ana@exemplo.test', '41 99999-0000');
INSERT INTO cliente_endereco VALUES (1, NULL, 1, 'Rua B', '20', NULL, 'Batel', '80420-000', 1);
INSERT INTO fornecedor VALUES (1, NULL, 'Distribuidora Sul SA', 'Sul', '98765432000110', '77',
  '41 3222-0000', 'Av C', '300', NULL, 'Rebouças', '80230-000', 1);
INSERT INTO nota_fiscal VALUES (1, '65', 1, '4121...', '1', '101', '2021-03-01 12:00:00',
  '<NFe/>', X'EFBBBF3C726574436F6E734E46653E', '141210000000001', '100', 'Autorizado',
  NULL, NULL, NULL, 'autorizada', NULL);
INSERT INTO venda VALUES
  (1, 'V1', '2021-03-01 12:00:00', '2021-03-01 11:50:00', NULL, 1, NULL, '12345678909', 'Ana',
   0, 20.8, 1, 0.5, 0, 0, 2, 21.3, 'obs', 1),
  (2, 'V2', '2021-03-02 09:00:00', '2021-03-02 08:59:00', NULL, NULL, NULL, NULL, NULL,
   1, 9.9, 0, 0, 0, 0, 0, 9.9, NULL, NULL),
  (3, 'V3', NULL, '2021-03-03 10:00:00', NULL, NULL, NULL, NULL, NULL, 0, 1, 0, 0, 0, 0, 0, 1, NULL, NULL);
INSERT INTO venda_item VALUES
  (1, 1, 1, 'Suco de uva', 'UN', 2, 9.9, 1, 0, 18.8, 4.5, 0.25, 0, NULL, '2021-03-01 11:51:00', NULL),
  (2, 1, 2, 'Queijo', 'KG', 0.05, 39.9, 0, 0, 2, 10.5, 0, 0, NULL, '2021-03-01 11:52:00', NULL),
  (3, 2, 1, 'Suco de uva', 'UN', 1, 9.9, 0, 0, 9.9, 4.5, 0, 1, NULL, '2021-03-02 08:59:30', NULL),
  (4, 3, 1, 'Suco de uva', 'UN', 1, 1, 0, 0, 1, 1, 0, 0, NULL, '2021-03-03 10:00:00', NULL);
INSERT INTO venda_forma_pagamento VALUES
  (1, 1, 1, 21.3, 25, NULL, NULL, 0, '2021-03-01 11:59:00', NULL),
  (2, 2, 3.0, 9.9, 9.9, '2021-04-02', 'VISA', NULL, '2021-03-02 09:00:00', NULL);
INSERT INTO nota_fiscal_compra VALUES (1, '4121...', '2', '555', '2021-02-01 08:00:00', 100.5, NULL);
INSERT INTO entrada VALUES (1, 1, 1, NULL, '2021-02-01 09:00:00', 'compra', NULL),
  (2, 1, NULL, '2021-02-05 10:00:00', '2021-02-05 10:00:00', 'manual', NULL);
INSERT INTO entrada_item VALUES (1, 1, 1, 10, 4.5, 45, 1, NULL), (2, 1, 2, 2.5, 22.2, 55.5, 2, NULL),
  (3, 2, 1, 1, 4, 4, NULL, NULL);
INSERT INTO prod_ajuste_estoque VALUES (1, 1, NULL, '2021-02-10 10:00:00', -1, NULL),
  (2, 2, 1, '2021-02-01 09:00:00', 2.5, NULL);
INSERT INTO fechamento_caixa VALUES (NULL), (NULL);
