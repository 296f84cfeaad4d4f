insert into DEMO_PEL_ITEM (ID, DESCRICAO) values (1, 'Primeiro item')
insert into DEMO_PEL_ITEM (ID, DESCRICAO) values (2, 'Segundo item')
