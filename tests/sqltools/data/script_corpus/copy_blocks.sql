-- Loading with COPY: outside and inside blocks of the script's own, the fast-load idiom
-- (TRUNCATE and COPY … FREEZE in one block), a COPY whose data fail inside a block, the
-- client's copy written FROM STDOUT, CSV over lines, and COPY out to the client.
CREATE TABLE stock (code text PRIMARY KEY, qty int NOT NULL, note text);
CREATE TABLE moves (id serial PRIMARY KEY, code text, delta int);

COPY stock (code, qty, note) FROM stdin;
A-1	10	first
A-2	0	\N
A-3	5	tab\there
\.

-- The fast-load idiom: the table emptied and loaded frozen in one block.
BEGIN;
TRUNCATE stock;
COPY stock FROM stdin WITH (FREEZE);
B-1	1	frozen
B-2	2	frozen
B-3	3	frozen
\.
COMMIT;

-- A COPY inside a block whose data fail: the block fails, its COMMIT stores nothing.
BEGIN;
INSERT INTO moves (code, delta) VALUES ('B-1', 5);
COPY moves (code, delta) FROM stdin;
B-2	7
B-3	seven
\.
INSERT INTO moves (code, delta) VALUES ('B-3', 9);
COMMIT;

-- A COPY inside a block that holds: stored with the block.
BEGIN;
COPY moves (code, delta) FROM stdin;
B-1	-1
B-2	-2
\.
UPDATE stock SET qty = qty + m.delta FROM moves m WHERE m.code = stock.code;
COMMIT;

-- A COPY undone by the script's own savepoint.
BEGIN;
SAVEPOINT before_load;
COPY moves (code, delta) FROM stdin;
B-3	100
\.
ROLLBACK TO SAVEPOINT before_load;
COPY moves (code, delta) FROM stdin;
B-3	3
\.
COMMIT;

-- The client's copy may be written FROM STDOUT: the same data lines follow.
CREATE TABLE notes (n int, body text);
COPY notes FROM STDOUT;
1	from stdout
2	second line
\.

-- CSV with a header and a value over two lines.
COPY notes FROM stdin WITH (FORMAT csv, HEADER true);
n,body
3,"over
two lines"
4,"a ""quoted"" word; and a semicolon"
\.

-- COPY out to the client changes nothing, in and out of a block.
COPY stock TO STDOUT;
BEGIN;
COPY (SELECT code, qty FROM stock ORDER BY code) TO STDOUT WITH (FORMAT csv);
INSERT INTO notes VALUES (5, 'after the copy out');
COMMIT;
