insert into dbkru.demo_opcao (chave, valor) values ('tema', 'claro')
insert into dbkru.demo_opcao (chave, valor) values ('tema', 'escuro')
insert into dbkru.demo_opcao (chave, valor) values ('idioma', 'pt-BR')
