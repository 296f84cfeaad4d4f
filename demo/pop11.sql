-- The demo's state-level database pop11 (psql, as kruweb): schema dbkru with the version table at 3.3
-- and two empty tables for the demo scripts to fill.
set client_min_messages = warning;
create schema if not exists dbkru;
drop table if exists dbkru.tb_versao, dbkru.demo_cliente, dbkru.demo_opcao;
create table dbkru.tb_versao (nu_versao integer, nu_versao_banco varchar(10));
create table dbkru.demo_cliente (id integer primary key, nome varchar(40));
create table dbkru.demo_opcao (chave varchar(20) primary key, valor varchar(40));
insert into dbkru.tb_versao (nu_versao, nu_versao_banco) values (3300, '3.3');
