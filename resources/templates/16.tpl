SQL リファレンス (テンプレート)
書式: { } で囲んだ部分は説明です。< > で囲んだ名前の項目が続けて表示されます。
%%%問い合わせ
【 SELECT 】
SELECT { 列 | 式 } [, ...]
  FROM { 表 } [ 別名 ]
  [ WHERE { 条件 } ]
  [ GROUP BY { 式 } [, ...] ]
  [ HAVING { 条件 } ]
  [ ORDER BY { 式 } [ ASC | DESC ] [ NULLS { FIRST | LAST } ] ]
  [ LIMIT { 件数 } ] [ OFFSET { 開始位置 } ]
参照: <JOIN> <WHERE>
【 JOIN 】
{ 表1 } [ INNER ] JOIN { 表2 } ON { 結合条件 }
{ 表1 } LEFT [ OUTER ] JOIN { 表2 } ON { 結合条件 }
{ 表1 } RIGHT [ OUTER ] JOIN { 表2 } ON { 結合条件 }
{ 表1 } FULL [ OUTER ] JOIN { 表2 } ON { 結合条件 }
{ 表1 } CROSS JOIN { 表2 }
{ 表1 } JOIN { 表2 } USING ( { 列 } [, ...] )
【 WHERE 】
WHERE { 条件 }
  { 式 } = | <> | < | <= | > | >= { 式 }
  { 式 } [ NOT ] BETWEEN { 下限 } AND { 上限 }
  { 式 } [ NOT ] IN ( { 値 } [, ...] )
  { 式 } [ NOT ] LIKE '{ パターン }'
  { 式 } IS [ NOT ] NULL
  [ NOT ] EXISTS ( { 副問い合わせ } )
【 WITH 】
WITH { 名前 } [ ( { 列 } [, ...] ) ] AS ( { 問い合わせ } )
SELECT ... FROM { 名前 }
参照: <SELECT>
%%%データ操作
【 INSERT 】
INSERT INTO { 表 } [ ( { 列 } [, ...] ) ]
  VALUES ( { 値 } [, ...] ) [, ...]
  [ ON CONFLICT [ ( { 列 } ) ] DO NOTHING | ON CONFLICT ( { 列 } ) DO UPDATE SET { 列 } = { 値 } ]
  [ RETURNING { 列 } [, ...] ]
INSERT INTO { 表 } [ ( { 列 } [, ...] ) ] SELECT ...
【 UPDATE 】
UPDATE { 表 } [ [ AS ] { 別名 } ]
  SET { 列 } = { 値 } [, ...]
  [ FROM { 表 } ]
  [ WHERE { 条件 } ]
  [ RETURNING { 列 } [, ...] ]
参照: <WHERE>
【 DELETE 】
DELETE FROM { 表 } [ [ AS ] { 別名 } ]
  [ USING { 表 } ]
  [ WHERE { 条件 } ]
  [ RETURNING { 列 } [, ...] ]
参照: <WHERE>
【 TRUNCATE 】
TRUNCATE [ TABLE ] { 表 } [, ...] [ RESTART IDENTITY ] [ CASCADE ]
%%%定義
【 CREATE TABLE 】
CREATE TABLE { 表 } (
    { 列 } { データ型 } [ NOT NULL ] [ DEFAULT { 値 } ]
  [, ...]
  [, PRIMARY KEY ( { 列 } [, ...] ) ]
  [, FOREIGN KEY ( { 列 } ) REFERENCES { 参照表 } ( { 列 } ) ]
)
【 CREATE INDEX 】
CREATE [ UNIQUE ] INDEX [ CONCURRENTLY ] { 索引 } ON { 表 } [ USING { 方式 } ]
  ( { 列 | ( 式 ) } [ ASC | DESC ] [, ...] )
  [ INCLUDE ( { 列 } [, ...] ) ]
  [ WHERE { 条件 } ]
【 CREATE VIEW 】
CREATE [ OR REPLACE ] VIEW { ビュー } [ ( { 列 } [, ...] ) ] AS
  { 問い合わせ }
参照: <SELECT>
【 ALTER TABLE 】
ALTER TABLE { 表 } ADD [ COLUMN ] { 列 } { データ型 }
ALTER TABLE { 表 } DROP [ COLUMN ] { 列 } [ CASCADE ]
ALTER TABLE { 表 } ALTER [ COLUMN ] { 列 } TYPE { データ型 } [ USING { 式 } ]
ALTER TABLE { 表 } RENAME [ COLUMN ] { 列 } TO { 新しい名前 }
ALTER TABLE { 表 } RENAME TO { 新しい名前 }
%%%トランザクション
【 BEGIN 】
BEGIN [ ISOLATION LEVEL { READ COMMITTED | REPEATABLE READ | SERIALIZABLE } ]
COMMIT
ROLLBACK
【 SAVEPOINT 】
SAVEPOINT { 名前 }
ROLLBACK TO SAVEPOINT { 名前 }
RELEASE SAVEPOINT { 名前 }
参照: <BEGIN>
