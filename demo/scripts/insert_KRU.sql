insert into DEMO_CLIENTE (ID, NOME) values (1, 'Ana Souza')
insert into DEMO_CLIENTE (ID, NOME) values (2, 'Bruno Lima')
insert into DEMO_CLIENTE (ID, NOME) values (3, 'Carla Dias')
