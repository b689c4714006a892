--
-- A dump written with INSERT statements, of stored SQL snippets whose values hold lines of
-- their own, with the header settings such dumps carry.
--

SET statement_timeout = 0;
SET lock_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', current_schema() || ', public', false);
SET check_function_bodies = false;
SET client_min_messages = warning;
SET row_security = off;

CREATE TABLE saved_query (
    id integer NOT NULL,
    title text,
    sql_text text
);

CREATE SEQUENCE saved_query_id_seq
    AS integer
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;

ALTER SEQUENCE saved_query_id_seq OWNED BY saved_query.id;
ALTER TABLE ONLY saved_query ALTER COLUMN id SET DEFAULT nextval('saved_query_id_seq'::regclass);

INSERT INTO saved_query VALUES (1, '月次集計', 'SELECT month, sum(total)
  FROM sales
 GROUP BY month
;
');
INSERT INTO saved_query VALUES (2, 'two statements', 'DELETE FROM work
;
INSERT INTO work SELECT * FROM staging
;
');
INSERT INTO saved_query VALUES (3, 'quoted ''name''', 'SELECT "a;
;
b" FROM t');

SELECT pg_catalog.setval('saved_query_id_seq', 3, true);

ALTER TABLE ONLY saved_query
    ADD CONSTRAINT saved_query_pkey PRIMARY KEY (id);

INSERT INTO saved_query (title, sql_text) VALUES ('added after', NULL);
