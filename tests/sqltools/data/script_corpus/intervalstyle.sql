-- Intervals read and written as the script's own IntervalStyle says.
CREATE TABLE spans (id int, i interval, s text);
SET IntervalStyle = sql_standard;
INSERT INTO spans VALUES (1, '-1 2:03:04', '-1 2:03:04'::interval::text);
SET IntervalStyle = iso_8601;
INSERT INTO spans VALUES (2, 'P1Y2M3DT4H5M6S', '1 day 2 hours'::interval::text);
SET IntervalStyle = postgres_verbose;
INSERT INTO spans VALUES (3, '@ 1 day 2 hours ago', '3 days'::interval::text);
RESET IntervalStyle;
INSERT INTO spans VALUES (4, '1 day', '1 day'::interval::text);
