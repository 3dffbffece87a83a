-- A text in a flag column: the reads that look at it fail with the program's own failure.
INSERT INTO dados_empresa (id_dados_empresa, razao_social) VALUES (1, 'Loja');
INSERT INTO produto (id_produto, descricao, codigo_produto_balanca_etiquetadora_habilitado) VALUES (1, 'P', 'sim');
INSERT INTO prod_foto VALUES (1, 1, X'00', 'sim', NULL);
INSERT INTO venda (id_venda, data_hora_finalizada, cancelada_pelo_usuario) VALUES (1, 'x', X'01');
INSERT INTO venda_forma_pagamento (id_venda_forma_pagamento, id_venda, forma_pagamento) VALUES (1, 1, 'pix');
