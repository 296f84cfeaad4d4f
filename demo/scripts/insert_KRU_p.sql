insert into dbkru.demo_cliente (id, nome) values (1, 'Ana Souza')
insert into dbkru.demo_cliente (id, nome) values (2, 'Bruno Lima')
insert into dbkru.demo_cliente (id, nome) values (3, 'Carla Dias')
