CREATE TABLE tail (a int);
INSERT INTO tail VALUES (1);
-- only comments follow from here
/* a block comment
   over lines; with a semicolon */
-- the end
