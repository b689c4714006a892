-- Blocks of the script's own: savepoints, a failing statement inside a block, COMMIT of a
-- failed block, statements on one line, and a block whose work is undone by ROLLBACK.
CREATE TABLE ledger (id int PRIMARY KEY, amount numeric(10,2) NOT NULL CHECK (amount <> 0));
CREATE SEQUENCE ledger_seq START 100;

BEGIN;
INSERT INTO ledger VALUES (nextval('ledger_seq'), 10.50);
SAVEPOINT a;
INSERT INTO ledger VALUES (nextval('ledger_seq'), 0);
ROLLBACK TO SAVEPOINT a;
INSERT INTO ledger VALUES (nextval('ledger_seq'), 20);
SAVEPOINT b;
INSERT INTO ledger VALUES (nextval('ledger_seq'), 30);
RELEASE SAVEPOINT b;
COMMIT;

-- A failing statement fails the block: nothing of it is stored.
BEGIN;
INSERT INTO ledger VALUES (1, 1);
INSERT INTO ledger VALUES (1, 2);
INSERT INTO ledger VALUES (2, 2);
COMMIT;

BEGIN; INSERT INTO ledger VALUES (3, 3); ROLLBACK;
BEGIN; INSERT INTO ledger VALUES (4, 4); COMMIT;

-- Outside a block a failure stands alone.
INSERT INTO ledger VALUES (5, 0);
INSERT INTO ledger VALUES (6, 6);

-- DDL in a block undone.
BEGIN;
CREATE TABLE scratch (a int);
ALTER TABLE ledger ADD COLUMN memo text;
ROLLBACK;

-- A nested savepoint of the same name, and a block ended with END.
START TRANSACTION;
SAVEPOINT s;
INSERT INTO ledger VALUES (7, 7);
SAVEPOINT s;
INSERT INTO ledger VALUES (8, 8);
ROLLBACK TO SAVEPOINT s;
RELEASE SAVEPOINT s;
END;
