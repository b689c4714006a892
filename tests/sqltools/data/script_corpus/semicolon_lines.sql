-- Statements ended by a line holding only ";", as the program's own scripts write them,
-- beside text whose tokens hold such lines: literals, quoted names, comments and routine
-- bodies keep them as part of the token.
CREATE TABLE snippet (id int PRIMARY KEY, body text)
;
INSERT INTO snippet VALUES (1, 'BEGIN
;
END')
;
INSERT INTO snippet VALUES (2, E'first\n;\nlast
;
')
;
/*
INSERT INTO snippet VALUES (90, 'commented out')
;
INSERT INTO snippet VALUES (91, 'commented out too')
;
*/
INSERT INTO snippet VALUES (3, 'after the comment')
;
CREATE TABLE "odd
;
name" (a int)
;
INSERT INTO "odd
;
name" VALUES (1), (2)
;
CREATE FUNCTION snippet_count() RETURNS bigint LANGUAGE plpgsql AS $body$
BEGIN
  RETURN (SELECT count(*) FROM snippet)
;
END
$body$
;
INSERT INTO snippet VALUES (4, 'count ' || snippet_count()::text)
;
-- A line comment does not run on: the ";" line after it ends the statement.
INSERT INTO snippet VALUES (5, 'five') -- no semicolon here
;
INSERT INTO snippet VALUES (6, 'six;
;
still six'); INSERT INTO snippet VALUES (7, 'seven');
SET standard_conforming_strings = off;
INSERT INTO snippet VALUES (8, 'it\'s
;
eight');
SET standard_conforming_strings = on;
INSERT INTO snippet VALUES (9, $$dollar
;
nine$$)
;
;
INSERT INTO snippet VALUES (10, 'ten');;
