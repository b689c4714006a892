-- Routines, a trigger that fires for the rows a COPY loads, DO blocks, and a routine body
-- with ";" lines of its own.
CREATE TABLE item (id int PRIMARY KEY, name text NOT NULL, name_upper text);
CREATE TABLE audit (item_id int, what text);

CREATE FUNCTION item_fill() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NEW.name_upper := upper(NEW.name);
  INSERT INTO audit VALUES (NEW.id, TG_OP);
  RAISE NOTICE 'item %', NEW.id;
  RETURN NEW;
END
$$;

CREATE TRIGGER item_fill BEFORE INSERT OR UPDATE ON item
  FOR EACH ROW EXECUTE FUNCTION item_fill();

COPY item (id, name) FROM stdin;
1	bolt
2	nut
\.

CREATE PROCEDURE rename_item(p_id int, p_name text) LANGUAGE sql
BEGIN ATOMIC
  UPDATE item SET name = p_name WHERE id = p_id;
  INSERT INTO audit VALUES (p_id, 'renamed');
END;

CALL rename_item(2, 'hex nut');

DO $$
DECLARE
  n int;
BEGIN
  SELECT count(*) INTO n FROM item;
  IF n <> 2 THEN
    RAISE EXCEPTION 'expected two items, found %', n;
  END IF;
  INSERT INTO item (id, name) VALUES (3, 'washer');
END
$$;

CREATE FUNCTION item_label(p_id int) RETURNS text LANGUAGE plpgsql STABLE AS $fn$
DECLARE
  v text;
BEGIN
  SELECT name INTO v FROM item WHERE id = p_id
  ;
  RETURN coalesce(v, '?')
  ;
END
$fn$
;

CREATE VIEW item_labels AS SELECT id, item_label(id) AS label FROM item;

-- A failing DO block inside the script's block fails the block.
BEGIN;
INSERT INTO item (id, name) VALUES (4, 'spring');
DO $$ BEGIN RAISE EXCEPTION 'refused'; END $$;
COMMIT;
