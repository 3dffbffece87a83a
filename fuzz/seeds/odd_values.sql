-- Values of the wrong type in every kind of column: texts with blanks, a byte-order mark and
-- decimal commas, blobs where texts belong, reals where texts belong, invalid UTF-8.
INSERT INTO dados_empresa VALUES (31, X'C328', 2.5, 12345678000199, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL, 99, NULL);
INSERT INTO prod_grupo VALUES (1, X'FF', NULL);
INSERT INTO prod_subgrupo VALUES (9, 'b', 1e300, NULL);
INSERT INTO produto VALUES
  (11, NULL, X'E28083', 12.0, 'u', 'g', 's', ' 1,5e2 ', '-', 'NaN', X'00', 1e-7, 1, 2, 3, 4, 5.5, 1.9, 7),
  (-9223372036854775808, NULL, '', '', NULL, NULL, NULL, 'Infinity', '0x10', '+.5', '1e400', '', NULL, NULL, NULL, NULL, NULL, 1.0, X'30');
INSERT INTO prod_cod_barras VALUES (1, 11, X'7C7C20C0AF7C', '', NULL), (2, 11, 12345, NULL, NULL),
  (3, -9223372036854775808, 1.5, NULL, NULL);
INSERT INTO prod_foto VALUES (1, 11, 'texto', NULL, NULL), (2, 11, X'', 2.9, NULL), (3, NULL, X'00FF', -1, NULL);
INSERT INTO cliente VALUES (5, NULL, X'C0', '  ', ' 1 ', 1.5, NULL, NULL);
INSERT INTO fornecedor VALUES (1, NULL, NULL, NULL, X'41', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO nota_fiscal VALUES (7, 55.0, 1.7, NULL, NULL, NULL, NULL, X'3CC3', X'', 'p', NULL, NULL,
  X'EFBBBF20', ' ', 'c', NULL, NULL);
INSERT INTO venda VALUES (1, 1, '   ', 'ontem', NULL, 'c', '', '  ', X'FF', 0.99, '1.000,5', 'abc', '2,5',
  1, 2, 3, 1e308, X'C3A7', 7),
  (2, 'v', 'x', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'z');
INSERT INTO venda_item VALUES (1, 1, NULL, NULL, NULL, '2,5', '1e3', NULL, NULL, NULL, NULL, NULL, 1.2, NULL, NULL, NULL),
  (2, 'v', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (3, 'v', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO venda_forma_pagamento VALUES (1, 1, 1e30, NULL, NULL, 12, 3.5, 1.0, NULL, NULL),
  (2, 'v', -1e30, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO entrada VALUES (1, NULL, 9, NULL, NULL, NULL, NULL), (2, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO entrada_item VALUES (1, 1, NULL, '3', NULL, NULL, NULL, NULL), (2, 1.5, NULL, NULL, NULL, NULL, 'x', NULL);
INSERT INTO prod_ajuste_estoque VALUES (1, NULL, NULL, NULL, ' 4,25 ', NULL);
