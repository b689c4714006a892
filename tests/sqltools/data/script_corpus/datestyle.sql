-- Dates typed as the script's own DateStyle orders them; COPY data too.
CREATE TABLE dated (id int, d date, t timestamp);
SET DateStyle = 'SQL, DMY';
INSERT INTO dated VALUES (1, '01/02/2024', '03/04/2024 05:06:07');
COPY dated FROM stdin;
2	05/06/2024	07/08/2024 09:10:11
\.
SET DateStyle = 'German';
INSERT INTO dated VALUES (3, '05.06.2024', '07.08.2024 09:10:11');
SET DateStyle = 'ISO, YMD';
INSERT INTO dated VALUES (4, '24-02-01', '24-02-01 00:00:00');
BEGIN;
SET LOCAL DateStyle = 'SQL, DMY';
INSERT INTO dated VALUES (5, '11/12/2024', NULL);
COMMIT;
INSERT INTO dated VALUES (6, '2024-12-31', NULL);
