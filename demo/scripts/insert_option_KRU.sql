insert into DEMO_OPCAO (CHAVE, VALOR) values ('tema', 'claro')
insert into DEMO_OPCAO (CHAVE, VALOR) values ('tema', 'escuro')
insert into DEMO_OPCAO (CHAVE, VALOR) values ('idioma', 'pt-BR')
