-- The demo's local product database (isql-fb): the version table at 3.3 and two empty tables for the
-- demo scripts to fill.
recreate table TB_VERSAO (NU_VERSAO integer, NU_VERSAO_BANCO varchar(10));
recreate table DEMO_CLIENTE (ID integer not null primary key, NOME varchar(40));
recreate table DEMO_OPCAO (CHAVE varchar(20) not null primary key, VALOR varchar(40));
commit;
insert into TB_VERSAO (NU_VERSAO, NU_VERSAO_BANCO) values (3300, '3.3');
commit;
