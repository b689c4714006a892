-- A script that leaves its block open: what the block holds ends with the session.
CREATE TABLE kept (a int);
INSERT INTO kept VALUES (1);
BEGIN;
INSERT INTO kept VALUES (2);
CREATE TABLE lost (a int);
COPY kept FROM stdin;
3
\.
