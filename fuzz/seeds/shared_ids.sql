-- Tables without primary keys, as some old databases have them: ids repeat, so several sales
-- and entries share one id and each gets the lists of the first; missing tables fail reads.
DROP TABLE venda;
CREATE TABLE venda (id_venda, codigo_venda, data_hora_finalizada, data_hora_criado,
  data_hora_deletado, id_cliente, cnpj_cliente, cpf_cliente, nome_cliente,
  cancelada_pelo_usuario, valor_total_bruto_itens, valor_total_desconto_reais_itens,
  desconto_reais, valor_total_acrescimos, valor_total_taxas_servico, delivery_taxa_valor,
  valor_total, observacao, id_nota_fiscal);
DROP TABLE entrada;
CREATE TABLE entrada (id_entrada, id_fornecedor, id_nota_fiscal_compra, data_hora,
  data_hora_criado, tipo_entrada, data_hora_deletado);
DROP TABLE prod_foto;
DROP TABLE prod_subgrupo;
INSERT INTO dados_empresa (id_dados_empresa, nome, data_hora_deletado) VALUES (1, 'Apagada', 'x'), (2, 'Viva', NULL);
INSERT INTO venda (id_venda, codigo_venda, data_hora_finalizada) VALUES
  ('7', 'A', '2021-01-01'), (7, 'B', '2021-01-02'), (7.0, 'C', '2021-01-03'), (NULL, 'D', '2021-01-04');
INSERT INTO venda_item (id_venda_item, id_venda, descricao) VALUES (1, 7, 'um'), (2, '7', 'dois'), (3, NULL, 'tres');
INSERT INTO venda_forma_pagamento (id_venda_forma_pagamento, id_venda, forma_pagamento, valor) VALUES (1, 7, 1, 5);
INSERT INTO entrada (id_entrada, data_hora) VALUES ('e', '2021-01-01'), ('e', '2021-01-02'), ('f', NULL);
INSERT INTO entrada_item (id_entrada_item, id_entrada, quantidade) VALUES (1, 'e', 1), (2, 'f', 2);
