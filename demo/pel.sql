-- The demo's local PEL database (isql-fb): one empty table for insert_PEL.sql.
recreate table DEMO_PEL_ITEM (ID integer not null primary key, DESCRICAO varchar(40));
commit;
