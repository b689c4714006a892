CREATE TABLE "Archive"."Memo ""Draft"""
(
    id                              integer NOT NULL,
    "Memo"                          text,
    CONSTRAINT "Memo ""Draft""_pkey" PRIMARY KEY (id)
)
;
COMMENT ON TABLE "Archive"."Memo ""Draft""" IS '下書きメモ（二重引用符を含む表名）'
;
ALTER TABLE "Archive"."Memo ""Draft""" OWNER TO <login>
;
GRANT DELETE ON TABLE "Archive"."Memo ""Draft""" TO <login>
;
GRANT INSERT ON TABLE "Archive"."Memo ""Draft""" TO <login>
;
GRANT REFERENCES ON TABLE "Archive"."Memo ""Draft""" TO <login>
;
GRANT SELECT ON TABLE "Archive"."Memo ""Draft""" TO <login>
;
GRANT TRIGGER ON TABLE "Archive"."Memo ""Draft""" TO <login>
;
GRANT TRUNCATE ON TABLE "Archive"."Memo ""Draft""" TO <login>
;
GRANT UPDATE ON TABLE "Archive"."Memo ""Draft""" TO <login>
;
CREATE TABLE "Archive"."Orders 2019"
(
    "Order ID"                      bigint NOT NULL,
    "Customer"                      text NOT NULL,
    "Order Date"                    date NOT NULL,
    "Amount"                        numeric(12,2),
    CONSTRAINT "Orders 2019_pkey" PRIMARY KEY ("Order ID")
)
;
COMMENT ON TABLE "Archive"."Orders 2019" IS '2019年の受注（旧システムから移行、空白を含む表名）'
;
ALTER TABLE "Archive"."Orders 2019" OWNER TO <login>
;
GRANT DELETE ON TABLE "Archive"."Orders 2019" TO <login>
;
GRANT INSERT ON TABLE "Archive"."Orders 2019" TO <login>
;
GRANT REFERENCES ON TABLE "Archive"."Orders 2019" TO <login>
;
GRANT SELECT ON TABLE "Archive"."Orders 2019" TO <login>
;
GRANT TRIGGER ON TABLE "Archive"."Orders 2019" TO <login>
;
GRANT TRUNCATE ON TABLE "Archive"."Orders 2019" TO <login>
;
GRANT UPDATE ON TABLE "Archive"."Orders 2019" TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION "Archive"."Reject Change"()
 RETURNS trigger
 LANGUAGE plpgsql
AS $function$
    BEGIN
        RAISE EXCEPTION '保管データ % は変更できません', TG_TABLE_NAME;
    END
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION "Archive"."Reject Change"() IS '保管データの変更を拒否するトリガー関数'
;
ALTER FUNCTION "Archive"."Reject Change"() OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION "Archive"."Reject Change"() TO public
;
GRANT EXECUTE ON FUNCTION "Archive"."Reject Change"() TO <login>
;
CREATE SEQUENCE "Archive"."Legacy Counter"
INCREMENT -1
START -1
NO MAXVALUE
MINVALUE -1000000
NO CYCLE 
CACHE 1
OWNED BY NONE
;
COMMENT ON SEQUENCE "Archive"."Legacy Counter" IS '旧システムの逆順カウンター'
;
ALTER SEQUENCE "Archive"."Legacy Counter" OWNER TO <login>
;
GRANT SELECT ON SEQUENCE "Archive"."Legacy Counter" TO <login>
;
GRANT UPDATE ON SEQUENCE "Archive"."Legacy Counter" TO <login>
;
GRANT USAGE ON SEQUENCE "Archive"."Legacy Counter" TO <login>
;
-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):
--   ドメイン hr."郵便番号"
--   ドメイン sales.email_address
--   拡張 btree_gist
CREATE TABLE hr.meeting_rooms
(
    room_code                       character varying(10) NOT NULL,
    name                            text NOT NULL,
    capacity                        smallint NOT NULL,
    floor                           smallint,
    CONSTRAINT meeting_rooms_pkey PRIMARY KEY (room_code),
    CONSTRAINT meeting_rooms_name_key UNIQUE (name),
    CONSTRAINT meeting_rooms_capacity_check CHECK (((capacity >= 1) AND (capacity <= 100)))
)
;
COMMENT ON TABLE hr.meeting_rooms IS '会議室'
;
ALTER TABLE hr.meeting_rooms OWNER TO sample_hr
;
GRANT DELETE ON TABLE hr.meeting_rooms TO sample_hr
;
GRANT INSERT ON TABLE hr.meeting_rooms TO sample_hr
;
GRANT REFERENCES ON TABLE hr.meeting_rooms TO sample_hr
;
GRANT SELECT ON TABLE hr.meeting_rooms TO sample_hr
;
GRANT TRIGGER ON TABLE hr.meeting_rooms TO sample_hr
;
GRANT TRUNCATE ON TABLE hr.meeting_rooms TO sample_hr
;
GRANT UPDATE ON TABLE hr.meeting_rooms TO sample_hr
;
CREATE TABLE hr.room_bookings
(
    booking_id                      bigint GENERATED ALWAYS AS IDENTITY (SEQUENCE NAME hr.room_bookings_booking_id_seq START WITH 1 INCREMENT BY 1 MINVALUE 1 MAXVALUE 9223372036854775807 CACHE 1) NOT NULL,
    room_code                       character varying(10) NOT NULL,
    booked_on                       date NOT NULL,
    slot                            hr.time_slot NOT NULL,
    社員番号                        integer,
    purpose                         text,
    CONSTRAINT room_bookings_pkey PRIMARY KEY (booking_id),
    CONSTRAINT room_bookings_no_overlap EXCLUDE USING gist (room_code WITH =, booked_on WITH =, slot WITH &&)
)
;
COMMENT ON TABLE hr.room_bookings IS '会議室の予約（同じ部屋の時間帯の重複は排他制約で禁止）'
;
COMMENT ON COLUMN hr.room_bookings.slot IS '予約する時間帯'
;
ALTER TABLE hr.room_bookings OWNER TO sample_hr
;
GRANT DELETE ON TABLE hr.room_bookings TO sample_hr
;
GRANT INSERT ON TABLE hr.room_bookings TO sample_hr
;
GRANT REFERENCES ON TABLE hr.room_bookings TO sample_hr
;
GRANT SELECT ON TABLE hr.room_bookings TO sample_hr
;
GRANT TRIGGER ON TABLE hr.room_bookings TO sample_hr
;
GRANT TRUNCATE ON TABLE hr.room_bookings TO sample_hr
;
GRANT UPDATE ON TABLE hr.room_bookings TO sample_hr
;
CREATE TABLE hr.社員
(
    社員番号                        integer GENERATED BY DEFAULT AS IDENTITY (SEQUENCE NAME hr."社員_社員番号_seq" START WITH 1001 INCREMENT BY 1 MINVALUE 1 MAXVALUE 2147483647 CACHE 1) NOT NULL,
    氏名                            text NOT NULL,
    フリガナ                        text,
    部署コード                      character(3) NOT NULL,
    上司                            integer,
    入社日                          date DEFAULT CURRENT_DATE NOT NULL,
    給与                            numeric(10,0),
    email                           sales.email_address,
    郵便番号                        hr."郵便番号",
    住所                            sales.address,
    is_active                       boolean DEFAULT true NOT NULL,
    updated_at                      timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT 社員_pkey PRIMARY KEY ("社員番号"),
    CONSTRAINT 社員_上司_check CHECK (("上司" <> "社員番号")),
    CONSTRAINT 社員_入社日_check CHECK (("入社日" >= '1980-01-01'::date)),
    CONSTRAINT 社員_給与_check CHECK (("給与" > (0)::numeric))
)
;
COMMENT ON TABLE hr.社員 IS '社員マスター'
;
COMMENT ON COLUMN hr.社員.社員番号 IS '社員を一意に識別する番号'
;
COMMENT ON COLUMN hr.社員.氏名 IS '姓と名（全角空白区切り）'
;
COMMENT ON COLUMN hr.社員.フリガナ IS '氏名の読み（カタカナ）'
;
COMMENT ON COLUMN hr.社員.上司 IS '直属の上司の社員番号'
;
COMMENT ON COLUMN hr.社員.給与 IS '月額基本給（円）'
;
COMMENT ON COLUMN hr.社員.email IS '社内メールアドレス'
;
COMMENT ON COLUMN hr.社員.updated_at IS '最終更新日時（トリガーで設定）'
;
ALTER TABLE hr.社員 OWNER TO <login>
;
GRANT DELETE ON TABLE hr.社員 TO <login>
;
GRANT INSERT ON TABLE hr.社員 TO <login>
;
GRANT REFERENCES ON TABLE hr.社員 TO <login>
;
GRANT SELECT ON TABLE hr.社員 TO <login>
;
GRANT TRIGGER ON TABLE hr.社員 TO <login>
;
GRANT TRUNCATE ON TABLE hr.社員 TO <login>
;
GRANT UPDATE ON TABLE hr.社員 TO <login>
;
GRANT SELECT ON TABLE hr.社員 TO sample_hr
;
GRANT SELECT (社員番号) ON TABLE hr.社員 TO sample_staff
;
GRANT SELECT (氏名) ON TABLE hr.社員 TO sample_staff
;
GRANT SELECT (部署コード) ON TABLE hr.社員 TO sample_staff
;
GRANT UPDATE (部署コード) ON TABLE hr.社員 TO sample_hr
;
GRANT UPDATE (上司) ON TABLE hr.社員 TO sample_hr
;
GRANT UPDATE (給与) ON TABLE hr.社員 TO sample_hr
;
GRANT SELECT (email) ON TABLE hr.社員 TO sample_staff
;
CREATE TABLE hr.部署
(
    部署コード                      character(3) NOT NULL,
    部署名                          text NOT NULL,
    親部署コード                    character(3),
    予算                            numeric(14,0),
    設立日                          date,
    CONSTRAINT 部署_pkey PRIMARY KEY ("部署コード"),
    CONSTRAINT 部署_部署名_key UNIQUE ("部署名"),
    CONSTRAINT 部署_予算_check CHECK (("予算" >= (0)::numeric))
)
;
COMMENT ON TABLE hr.部署 IS '部署マスター'
;
COMMENT ON COLUMN hr.部署.部署コード IS '部署を表す3桁のコード'
;
COMMENT ON COLUMN hr.部署.部署名 IS '部署の正式名称'
;
COMMENT ON COLUMN hr.部署.親部署コード IS '上位部署（最上位は空）'
;
COMMENT ON COLUMN hr.部署.予算 IS '年間予算（円）'
;
ALTER TABLE hr.部署 OWNER TO <login>
;
GRANT DELETE ON TABLE hr.部署 TO <login>
;
GRANT INSERT ON TABLE hr.部署 TO <login>
;
GRANT REFERENCES ON TABLE hr.部署 TO <login>
;
GRANT SELECT ON TABLE hr.部署 TO <login>
;
GRANT TRIGGER ON TABLE hr.部署 TO <login>
;
GRANT TRUNCATE ON TABLE hr.部署 TO <login>
;
GRANT UPDATE ON TABLE hr.部署 TO <login>
;
GRANT SELECT ON TABLE hr.部署 TO sample_staff
;
-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):
--   ドメイン sales.email_address
CREATE OR REPLACE VIEW hr.department_tree
    (部署コード,部署名,depth,path)
AS
 WITH RECURSIVE department_tree("部署コード", "部署名", depth, path) AS (
         SELECT "部署"."部署コード",
            "部署"."部署名",
            1 AS "?column?",
            "部署"."部署名"
           FROM hr."部署"
          WHERE ("部署"."親部署コード" IS NULL)
        UNION ALL
         SELECT d."部署コード",
            d."部署名",
            (t.depth + 1),
            ((t.path || ' > '::text) || d."部署名")
           FROM (hr."部署" d
             JOIN department_tree t ON ((d."親部署コード" = t."部署コード")))
        )
 SELECT department_tree."部署コード",
    department_tree."部署名",
    department_tree.depth,
    department_tree.path
   FROM department_tree
;
COMMENT ON VIEW hr.department_tree IS '部署の階層（再帰ビュー）'
;
ALTER VIEW hr.department_tree OWNER TO <login>
;
GRANT DELETE ON TABLE hr.department_tree TO <login>
;
GRANT INSERT ON TABLE hr.department_tree TO <login>
;
GRANT REFERENCES ON TABLE hr.department_tree TO <login>
;
GRANT SELECT ON TABLE hr.department_tree TO <login>
;
GRANT TRIGGER ON TABLE hr.department_tree TO <login>
;
GRANT TRUNCATE ON TABLE hr.department_tree TO <login>
;
GRANT UPDATE ON TABLE hr.department_tree TO <login>
;
CREATE OR REPLACE VIEW hr.employee_directory
    (社員番号,氏名,部署名,email)
    WITH (security_barrier=true)
AS
 SELECT e."社員番号",
    e."氏名",
    d."部署名",
    e.email
   FROM (hr."社員" e
     JOIN hr."部署" d ON ((d."部署コード" = e."部署コード")))
  WHERE e.is_active
;
COMMENT ON VIEW hr.employee_directory IS '社員名簿（在籍者のみ）'
;
ALTER VIEW hr.employee_directory OWNER TO <login>
;
GRANT DELETE ON TABLE hr.employee_directory TO <login>
;
GRANT INSERT ON TABLE hr.employee_directory TO <login>
;
GRANT REFERENCES ON TABLE hr.employee_directory TO <login>
;
GRANT SELECT ON TABLE hr.employee_directory TO <login>
;
GRANT TRIGGER ON TABLE hr.employee_directory TO <login>
;
GRANT TRUNCATE ON TABLE hr.employee_directory TO <login>
;
GRANT UPDATE ON TABLE hr.employee_directory TO <login>
;
GRANT SELECT ON TABLE hr.employee_directory TO sample_staff
;
GRANT UPDATE ON TABLE hr.employee_directory TO sample_hr
;
CREATE OR REPLACE VIEW hr.部署別人数
    (部署コード,部署名,人数,平均給与)
AS
 SELECT d."部署コード",
    d."部署名",
    count(e."社員番号") AS "人数",
    (avg(e."給与"))::numeric(10,0) AS "平均給与"
   FROM (hr."部署" d
     LEFT JOIN hr."社員" e ON (((e."部署コード" = d."部署コード") AND e.is_active)))
  GROUP BY d."部署コード", d."部署名"
;
COMMENT ON VIEW hr.部署別人数 IS '部署ごとの在籍人数と平均給与'
;
ALTER VIEW hr.部署別人数 OWNER TO <login>
;
GRANT DELETE ON TABLE hr.部署別人数 TO <login>
;
GRANT INSERT ON TABLE hr.部署別人数 TO <login>
;
GRANT REFERENCES ON TABLE hr.部署別人数 TO <login>
;
GRANT SELECT ON TABLE hr.部署別人数 TO <login>
;
GRANT TRIGGER ON TABLE hr.部署別人数 TO <login>
;
GRANT TRUNCATE ON TABLE hr.部署別人数 TO <login>
;
GRANT UPDATE ON TABLE hr.部署別人数 TO <login>
;
GRANT SELECT ON TABLE hr.部署別人数 TO sample_staff
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION hr.department_headcount(p_code character)
 RETURNS bigint
 LANGUAGE sql
 STABLE SECURITY DEFINER
 SET search_path TO 'hr', 'pg_temp'
AS $function$ SELECT count(*) FROM "社員" WHERE "部署コード" = p_code AND is_active $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION hr.department_headcount(character) IS '部署の在籍人数（定義者権限で実行）'
;
ALTER FUNCTION hr.department_headcount(character) OWNER TO <login>
;
REVOKE ALL ON FUNCTION hr.department_headcount(character) FROM PUBLIC
;
GRANT EXECUTE ON FUNCTION hr.department_headcount(character) TO <login>
;
GRANT EXECUTE ON FUNCTION hr.department_headcount(character) TO sample_hr
;
GRANT EXECUTE ON FUNCTION hr.department_headcount(character) TO sample_manager
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION hr.set_updated_at()
 RETURNS trigger
 LANGUAGE plpgsql
AS $function$
    BEGIN
        NEW.updated_at := now();
        RETURN NEW;
    END
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION hr.set_updated_at() IS '更新日時を設定するトリガー関数'
;
ALTER FUNCTION hr.set_updated_at() OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION hr.set_updated_at() TO public
;
GRANT EXECUTE ON FUNCTION hr.set_updated_at() TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION hr.time_subtype_diff(a time without time zone, b time without time zone)
 RETURNS double precision
 LANGUAGE sql
 IMMUTABLE PARALLEL SAFE STRICT
AS $function$ SELECT EXTRACT(EPOCH FROM (a - b))::double precision $function$
;
RESET check_function_bodies
;
ALTER FUNCTION hr.time_subtype_diff(time without time zone,time without time zone) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION hr.time_subtype_diff(time without time zone,time without time zone) TO public
;
GRANT EXECUTE ON FUNCTION hr.time_subtype_diff(time without time zone,time without time zone) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION hr."勤続年数"("入社日" date, "基準日" date DEFAULT CURRENT_DATE)
 RETURNS integer
 LANGUAGE sql
 STABLE
AS $function$ SELECT extract(year FROM age("基準日", "入社日"))::integer $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION hr.勤続年数(pg_catalog.date,pg_catalog.date) IS '入社日から基準日までの勤続年数'
;
ALTER FUNCTION hr.勤続年数(pg_catalog.date,pg_catalog.date) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION hr.勤続年数(pg_catalog.date,pg_catalog.date) TO public
;
GRANT EXECUTE ON FUNCTION hr.勤続年数(pg_catalog.date,pg_catalog.date) TO <login>
;
CREATE TYPE hr.time_slot
AS RANGE (
    SUBTYPE = "time"
  , SUBTYPE_OPCLASS = time_ops
  , SUBTYPE_DIFF = hr.time_subtype_diff
)
;
COMMENT ON TYPE hr.time_slot IS '時間帯（開始時刻～終了時刻）'
;
ALTER TYPE hr.time_slot OWNER TO <login>
;
GRANT USAGE ON TYPE hr.time_slot TO public
;
GRANT USAGE ON TYPE hr.time_slot TO <login>
;
CREATE TABLE inventory.inspections
(
    inspection_id                   integer NOT NULL,
    warehouse_id                    smallint NOT NULL,
    inspected_on                    date NOT NULL,
    inspector                       text,
    passed                          boolean,
    CONSTRAINT inspections_pkey PRIMARY KEY (inspection_id)
)
;
COMMENT ON TABLE inventory.inspections IS '倉庫の点検記録（継承の親）'
;
ALTER TABLE inventory.inspections OWNER TO <login>
;
GRANT DELETE ON TABLE inventory.inspections TO <login>
;
GRANT INSERT ON TABLE inventory.inspections TO <login>
;
GRANT REFERENCES ON TABLE inventory.inspections TO <login>
;
GRANT SELECT ON TABLE inventory.inspections TO <login>
;
GRANT TRIGGER ON TABLE inventory.inspections TO <login>
;
GRANT TRUNCATE ON TABLE inventory.inspections TO <login>
;
GRANT UPDATE ON TABLE inventory.inspections TO <login>
;
GRANT SELECT ON TABLE inventory.inspections TO sample_readonly
;
CREATE TABLE inventory.stock
(
    warehouse_id                    smallint NOT NULL,
    product_id                      integer NOT NULL,
    quantity                        integer DEFAULT 0 NOT NULL,
    reorder_level                   integer DEFAULT 10 NOT NULL,
    last_counted                    date,
    CONSTRAINT stock_pkey PRIMARY KEY (warehouse_id, product_id),
    CONSTRAINT stock_quantity_check CHECK ((quantity >= 0)),
    CONSTRAINT stock_reorder_level_check CHECK ((reorder_level >= 0))
)
WITH (autovacuum_vacuum_scale_factor=0.05, autovacuum_analyze_scale_factor=0.02)
;
COMMENT ON TABLE inventory.stock IS '倉庫別の在庫数'
;
COMMENT ON COLUMN inventory.stock.reorder_level IS '発注点'
;
ALTER TABLE inventory.stock OWNER TO <login>
;
GRANT DELETE ON TABLE inventory.stock TO <login>
;
GRANT INSERT ON TABLE inventory.stock TO <login>
;
GRANT REFERENCES ON TABLE inventory.stock TO <login>
;
GRANT SELECT ON TABLE inventory.stock TO <login>
;
GRANT TRIGGER ON TABLE inventory.stock TO <login>
;
GRANT TRUNCATE ON TABLE inventory.stock TO <login>
;
GRANT UPDATE ON TABLE inventory.stock TO <login>
;
GRANT SELECT ON TABLE inventory.stock TO sample_readonly
;
CREATE SEQUENCE IF NOT EXISTS "inventory"."stock_movements_movement_id_seq"
START WITH 1
INCREMENT BY 1
MINVALUE 1
MAXVALUE 9223372036854775807
CACHE 1
NO CYCLE
;
CREATE TABLE inventory.stock_movements
(
    movement_id                     bigint DEFAULT nextval('inventory.stock_movements_movement_id_seq'::regclass) NOT NULL,
    warehouse_id                    smallint NOT NULL,
    product_id                      integer NOT NULL,
    quantity                        integer NOT NULL,
    reason                          text NOT NULL,
    moved_at                        timestamp without time zone NOT NULL,
    CONSTRAINT stock_movements_pkey PRIMARY KEY (movement_id, moved_at),
    CONSTRAINT stock_movements_quantity_check CHECK ((quantity <> 0))
)
PARTITION BY RANGE (moved_at)
;
COMMENT ON TABLE inventory.stock_movements IS '入出庫の記録（四半期ごとのパーティション）'
;
COMMENT ON COLUMN inventory.stock_movements.quantity IS '数量（入庫は正、出庫は負）'
;
ALTER TABLE inventory.stock_movements OWNER TO <login>
;
GRANT DELETE ON TABLE inventory.stock_movements TO <login>
;
GRANT INSERT ON TABLE inventory.stock_movements TO <login>
;
GRANT REFERENCES ON TABLE inventory.stock_movements TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements TO <login>
;
GRANT TRIGGER ON TABLE inventory.stock_movements TO <login>
;
GRANT TRUNCATE ON TABLE inventory.stock_movements TO <login>
;
GRANT UPDATE ON TABLE inventory.stock_movements TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements TO sample_readonly
;
CREATE TABLE inventory.stock_movements_2025q1
(
    movement_id                     bigint DEFAULT nextval('inventory.stock_movements_movement_id_seq'::regclass) NOT NULL,
    warehouse_id                    smallint NOT NULL,
    product_id                      integer NOT NULL,
    quantity                        integer NOT NULL,
    reason                          text NOT NULL,
    moved_at                        timestamp without time zone NOT NULL,
    CONSTRAINT stock_movements_2025q1_pkey PRIMARY KEY (movement_id, moved_at),
    CONSTRAINT stock_movements_quantity_check CHECK ((quantity <> 0))
)
;
COMMENT ON TABLE inventory.stock_movements_2025q1 IS '2025年第1四半期の入出庫'
;
CREATE INDEX stock_movements_2025q1_moved_at_idx
ON inventory.stock_movements_2025q1
USING brin
(moved_at)
WITH (pages_per_range='32')
;
CREATE INDEX stock_movements_2025q1_product_id_warehouse_id_idx
ON inventory.stock_movements_2025q1
USING btree
(product_id, warehouse_id)
;
ALTER TABLE inventory.stock_movements ATTACH PARTITION inventory.stock_movements_2025q1 FOR VALUES FROM ('2025-01-01 00:00:00') TO ('2025-04-01 00:00:00')
;
ALTER TABLE inventory.stock_movements_2025q1 OWNER TO <login>
;
GRANT DELETE ON TABLE inventory.stock_movements_2025q1 TO <login>
;
GRANT INSERT ON TABLE inventory.stock_movements_2025q1 TO <login>
;
GRANT REFERENCES ON TABLE inventory.stock_movements_2025q1 TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements_2025q1 TO <login>
;
GRANT TRIGGER ON TABLE inventory.stock_movements_2025q1 TO <login>
;
GRANT TRUNCATE ON TABLE inventory.stock_movements_2025q1 TO <login>
;
GRANT UPDATE ON TABLE inventory.stock_movements_2025q1 TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements_2025q1 TO sample_readonly
;
CREATE TABLE inventory.stock_movements_2025q2
(
    movement_id                     bigint DEFAULT nextval('inventory.stock_movements_movement_id_seq'::regclass) NOT NULL,
    warehouse_id                    smallint NOT NULL,
    product_id                      integer NOT NULL,
    quantity                        integer NOT NULL,
    reason                          text NOT NULL,
    moved_at                        timestamp without time zone NOT NULL,
    CONSTRAINT stock_movements_2025q2_pkey PRIMARY KEY (movement_id, moved_at),
    CONSTRAINT stock_movements_quantity_check CHECK ((quantity <> 0))
)
;
CREATE INDEX stock_movements_2025q2_moved_at_idx
ON inventory.stock_movements_2025q2
USING brin
(moved_at)
WITH (pages_per_range='32')
;
CREATE INDEX stock_movements_2025q2_product_id_warehouse_id_idx
ON inventory.stock_movements_2025q2
USING btree
(product_id, warehouse_id)
;
ALTER TABLE inventory.stock_movements ATTACH PARTITION inventory.stock_movements_2025q2 FOR VALUES FROM ('2025-04-01 00:00:00') TO ('2025-07-01 00:00:00')
;
ALTER TABLE inventory.stock_movements_2025q2 OWNER TO <login>
;
GRANT DELETE ON TABLE inventory.stock_movements_2025q2 TO <login>
;
GRANT INSERT ON TABLE inventory.stock_movements_2025q2 TO <login>
;
GRANT REFERENCES ON TABLE inventory.stock_movements_2025q2 TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements_2025q2 TO <login>
;
GRANT TRIGGER ON TABLE inventory.stock_movements_2025q2 TO <login>
;
GRANT TRUNCATE ON TABLE inventory.stock_movements_2025q2 TO <login>
;
GRANT UPDATE ON TABLE inventory.stock_movements_2025q2 TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements_2025q2 TO sample_readonly
;
CREATE TABLE inventory.stock_movements_2025q3
(
    movement_id                     bigint DEFAULT nextval('inventory.stock_movements_movement_id_seq'::regclass) NOT NULL,
    warehouse_id                    smallint NOT NULL,
    product_id                      integer NOT NULL,
    quantity                        integer NOT NULL,
    reason                          text NOT NULL,
    moved_at                        timestamp without time zone NOT NULL,
    CONSTRAINT stock_movements_2025q3_pkey PRIMARY KEY (movement_id, moved_at),
    CONSTRAINT stock_movements_quantity_check CHECK ((quantity <> 0))
)
;
CREATE INDEX stock_movements_2025q3_moved_at_idx
ON inventory.stock_movements_2025q3
USING brin
(moved_at)
WITH (pages_per_range='32')
;
CREATE INDEX stock_movements_2025q3_product_id_warehouse_id_idx
ON inventory.stock_movements_2025q3
USING btree
(product_id, warehouse_id)
;
ALTER TABLE inventory.stock_movements ATTACH PARTITION inventory.stock_movements_2025q3 FOR VALUES FROM ('2025-07-01 00:00:00') TO ('2025-10-01 00:00:00')
;
ALTER TABLE inventory.stock_movements_2025q3 OWNER TO <login>
;
GRANT DELETE ON TABLE inventory.stock_movements_2025q3 TO <login>
;
GRANT INSERT ON TABLE inventory.stock_movements_2025q3 TO <login>
;
GRANT REFERENCES ON TABLE inventory.stock_movements_2025q3 TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements_2025q3 TO <login>
;
GRANT TRIGGER ON TABLE inventory.stock_movements_2025q3 TO <login>
;
GRANT TRUNCATE ON TABLE inventory.stock_movements_2025q3 TO <login>
;
GRANT UPDATE ON TABLE inventory.stock_movements_2025q3 TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements_2025q3 TO sample_readonly
;
CREATE TABLE inventory.stock_movements_2025q4
(
    movement_id                     bigint DEFAULT nextval('inventory.stock_movements_movement_id_seq'::regclass) NOT NULL,
    warehouse_id                    smallint NOT NULL,
    product_id                      integer NOT NULL,
    quantity                        integer NOT NULL,
    reason                          text NOT NULL,
    moved_at                        timestamp without time zone NOT NULL,
    CONSTRAINT stock_movements_2025q4_pkey PRIMARY KEY (movement_id, moved_at),
    CONSTRAINT stock_movements_quantity_check CHECK ((quantity <> 0))
)
;
CREATE INDEX stock_movements_2025q4_moved_at_idx
ON inventory.stock_movements_2025q4
USING brin
(moved_at)
WITH (pages_per_range='32')
;
CREATE INDEX stock_movements_2025q4_product_id_warehouse_id_idx
ON inventory.stock_movements_2025q4
USING btree
(product_id, warehouse_id)
;
ALTER TABLE inventory.stock_movements ATTACH PARTITION inventory.stock_movements_2025q4 FOR VALUES FROM ('2025-10-01 00:00:00') TO ('2026-01-01 00:00:00')
;
ALTER TABLE inventory.stock_movements_2025q4 OWNER TO <login>
;
GRANT DELETE ON TABLE inventory.stock_movements_2025q4 TO <login>
;
GRANT INSERT ON TABLE inventory.stock_movements_2025q4 TO <login>
;
GRANT REFERENCES ON TABLE inventory.stock_movements_2025q4 TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements_2025q4 TO <login>
;
GRANT TRIGGER ON TABLE inventory.stock_movements_2025q4 TO <login>
;
GRANT TRUNCATE ON TABLE inventory.stock_movements_2025q4 TO <login>
;
GRANT UPDATE ON TABLE inventory.stock_movements_2025q4 TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements_2025q4 TO sample_readonly
;
CREATE TABLE inventory.stock_movements_default
(
    movement_id                     bigint DEFAULT nextval('inventory.stock_movements_movement_id_seq'::regclass) NOT NULL,
    warehouse_id                    smallint NOT NULL,
    product_id                      integer NOT NULL,
    quantity                        integer NOT NULL,
    reason                          text NOT NULL,
    moved_at                        timestamp without time zone NOT NULL,
    CONSTRAINT stock_movements_default_pkey PRIMARY KEY (movement_id, moved_at),
    CONSTRAINT stock_movements_quantity_check CHECK ((quantity <> 0))
)
;
COMMENT ON TABLE inventory.stock_movements_default IS '範囲外の入出庫'
;
CREATE INDEX stock_movements_default_moved_at_idx
ON inventory.stock_movements_default
USING brin
(moved_at)
WITH (pages_per_range='32')
;
CREATE INDEX stock_movements_default_product_id_warehouse_id_idx
ON inventory.stock_movements_default
USING btree
(product_id, warehouse_id)
;
ALTER TABLE inventory.stock_movements ATTACH PARTITION inventory.stock_movements_default DEFAULT
;
ALTER TABLE inventory.stock_movements_default OWNER TO <login>
;
GRANT DELETE ON TABLE inventory.stock_movements_default TO <login>
;
GRANT INSERT ON TABLE inventory.stock_movements_default TO <login>
;
GRANT REFERENCES ON TABLE inventory.stock_movements_default TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements_default TO <login>
;
GRANT TRIGGER ON TABLE inventory.stock_movements_default TO <login>
;
GRANT TRUNCATE ON TABLE inventory.stock_movements_default TO <login>
;
GRANT UPDATE ON TABLE inventory.stock_movements_default TO <login>
;
GRANT SELECT ON TABLE inventory.stock_movements_default TO sample_readonly
;
CREATE TABLE inventory.warehouses
(
    warehouse_id                    smallint NOT NULL,
    code                            character(4) NOT NULL,
    name                            text NOT NULL,
    location                        point,
    address                         sales.address,
    opened_on                       date,
    CONSTRAINT warehouses_pkey PRIMARY KEY (warehouse_id),
    CONSTRAINT warehouses_code_key UNIQUE (code)
)
;
COMMENT ON TABLE inventory.warehouses IS '倉庫'
;
COMMENT ON COLUMN inventory.warehouses.location IS '位置（経度, 緯度）'
;
ALTER TABLE inventory.warehouses OWNER TO <login>
;
GRANT DELETE ON TABLE inventory.warehouses TO <login>
;
GRANT INSERT ON TABLE inventory.warehouses TO <login>
;
GRANT REFERENCES ON TABLE inventory.warehouses TO <login>
;
GRANT SELECT ON TABLE inventory.warehouses TO <login>
;
GRANT TRIGGER ON TABLE inventory.warehouses TO <login>
;
GRANT TRUNCATE ON TABLE inventory.warehouses TO <login>
;
GRANT UPDATE ON TABLE inventory.warehouses TO <login>
;
GRANT SELECT ON TABLE inventory.warehouses TO sample_readonly
;
CREATE TABLE inventory.冷蔵点検
(
    温度                            numeric(4,1) NOT NULL,
    CONSTRAINT 冷蔵点検_温度_check CHECK ((("温度" >= ('-30'::integer)::numeric) AND ("温度" <= (10)::numeric)))
)
INHERITS (inventory.inspections)
;
COMMENT ON TABLE inventory.冷蔵点検 IS '冷蔵倉庫の点検記録（inspections を継承）'
;
COMMENT ON COLUMN inventory.冷蔵点検.温度 IS '庫内温度（摂氏）'
;
ALTER TABLE inventory.冷蔵点検 OWNER TO <login>
;
GRANT DELETE ON TABLE inventory.冷蔵点検 TO <login>
;
GRANT INSERT ON TABLE inventory.冷蔵点検 TO <login>
;
GRANT REFERENCES ON TABLE inventory.冷蔵点検 TO <login>
;
GRANT SELECT ON TABLE inventory.冷蔵点検 TO <login>
;
GRANT TRIGGER ON TABLE inventory.冷蔵点検 TO <login>
;
GRANT TRUNCATE ON TABLE inventory.冷蔵点検 TO <login>
;
GRANT UPDATE ON TABLE inventory.冷蔵点検 TO <login>
;
GRANT SELECT ON TABLE inventory.冷蔵点検 TO sample_readonly
;
CREATE OR REPLACE VIEW inventory.stock_overview
    (warehouse,sku,product,quantity,reorder_level,needs_reorder)
AS
 SELECT w.name AS warehouse,
    p.sku,
    p.name AS product,
    s.quantity,
    s.reorder_level,
    (s.quantity < s.reorder_level) AS needs_reorder
   FROM ((inventory.stock s
     JOIN inventory.warehouses w USING (warehouse_id))
     JOIN sales.products p USING (product_id))
;
COMMENT ON VIEW inventory.stock_overview IS '倉庫別在庫の一覧'
;
ALTER VIEW inventory.stock_overview OWNER TO <login>
;
GRANT DELETE ON TABLE inventory.stock_overview TO <login>
;
GRANT INSERT ON TABLE inventory.stock_overview TO <login>
;
GRANT REFERENCES ON TABLE inventory.stock_overview TO <login>
;
GRANT SELECT ON TABLE inventory.stock_overview TO <login>
;
GRANT TRIGGER ON TABLE inventory.stock_overview TO <login>
;
GRANT TRUNCATE ON TABLE inventory.stock_overview TO <login>
;
GRANT UPDATE ON TABLE inventory.stock_overview TO <login>
;
GRANT SELECT ON TABLE inventory.stock_overview TO sample_readonly
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION inventory.check_stock_movement()
 RETURNS trigger
 LANGUAGE plpgsql
AS $function$
    BEGIN
        IF NEW.reason IS NULL OR btrim(NEW.reason) = '' THEN
            RAISE EXCEPTION '入出庫の理由は必須です';
        END IF;
        RETURN NEW;
    END
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION inventory.check_stock_movement() IS '入出庫の理由を確認するトリガー関数'
;
ALTER FUNCTION inventory.check_stock_movement() OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION inventory.check_stock_movement() TO public
;
GRANT EXECUTE ON FUNCTION inventory.check_stock_movement() TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION inventory.low_stock(p_warehouse_id smallint DEFAULT NULL::smallint)
 RETURNS SETOF inventory.stock
 LANGUAGE sql
 STABLE
AS $function$
        SELECT * FROM inventory.stock
        WHERE quantity < reorder_level
          AND (p_warehouse_id IS NULL OR warehouse_id = p_warehouse_id)
        ORDER BY warehouse_id, product_id
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION inventory.low_stock(smallint) IS '発注点を下回った在庫'
;
ALTER FUNCTION inventory.low_stock(smallint) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION inventory.low_stock(smallint) TO public
;
GRANT EXECUTE ON FUNCTION inventory.low_stock(smallint) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION inventory.stock_of(p_product_id integer)
 RETURNS bigint
 LANGUAGE sql
 STABLE
AS $function$ SELECT coalesce(sum(quantity), 0) FROM inventory.stock WHERE product_id = p_product_id $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION inventory.stock_of(integer) IS '全倉庫の在庫合計'
;
ALTER FUNCTION inventory.stock_of(integer) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION inventory.stock_of(integer) TO public
;
GRANT EXECUTE ON FUNCTION inventory.stock_of(integer) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION inventory.stock_of(p_warehouse_id smallint, p_product_id integer)
 RETURNS integer
 LANGUAGE sql
 STABLE
AS $function$ SELECT quantity FROM inventory.stock WHERE warehouse_id = p_warehouse_id AND product_id = p_product_id $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION inventory.stock_of(smallint,integer) IS '指定した倉庫の在庫数'
;
ALTER FUNCTION inventory.stock_of(smallint,integer) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION inventory.stock_of(smallint,integer) TO public
;
GRANT EXECUTE ON FUNCTION inventory.stock_of(smallint,integer) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE PROCEDURE inventory.transfer_stock(IN p_from smallint, IN p_to smallint, IN p_product_id integer, IN p_quantity integer, INOUT moved integer DEFAULT 0)
 LANGUAGE plpgsql
AS $procedure$
    BEGIN
        UPDATE inventory.stock SET quantity = quantity - p_quantity
         WHERE warehouse_id = p_from AND product_id = p_product_id;
        INSERT INTO inventory.stock (warehouse_id, product_id, quantity)
        VALUES (p_to, p_product_id, p_quantity)
        ON CONFLICT (warehouse_id, product_id)
        DO UPDATE SET quantity = inventory.stock.quantity + EXCLUDED.quantity;
        INSERT INTO inventory.stock_movements (warehouse_id, product_id, quantity, reason, moved_at)
        VALUES (p_from, p_product_id, -p_quantity, '倉庫間移動（出）', localtimestamp),
               (p_to, p_product_id, p_quantity, '倉庫間移動（入）', localtimestamp);
        moved := p_quantity;
    END
    $procedure$
;
RESET check_function_bodies
;
COMMENT ON PROCEDURE inventory.transfer_stock(smallint,smallint,integer,integer,integer) IS '倉庫間で在庫を移す'
;
ALTER PROCEDURE inventory.transfer_stock(smallint,smallint,integer,integer,integer) OWNER TO <login>
;
REVOKE ALL ON PROCEDURE inventory.transfer_stock(smallint,smallint,integer,integer,integer) FROM PUBLIC
;
GRANT EXECUTE ON PROCEDURE inventory.transfer_stock(smallint,smallint,integer,integer,integer) TO <login>
;
GRANT EXECUTE ON PROCEDURE inventory.transfer_stock(smallint,smallint,integer,integer,integer) TO sample_sales
;
CREATE TYPE inventory.dimensions
AS (
    width_mm                      integer,
    height_mm                     integer,
    depth_mm                      integer
)
;
COMMENT ON TYPE inventory.dimensions IS '商品の外形寸法（ミリ）'
;
ALTER TYPE inventory.dimensions OWNER TO <login>
;
GRANT USAGE ON TYPE inventory.dimensions TO public
;
GRANT USAGE ON TYPE inventory.dimensions TO <login>
;
CREATE SEQUENCE inventory.stock_movements_movement_id_seq
INCREMENT 1
START 1
NO MAXVALUE
NO MINVALUE
NO CYCLE 
CACHE 1
OWNED BY NONE
;
SELECT pg_catalog.setval('inventory.stock_movements_movement_id_seq', 20000, true)
;
ALTER SEQUENCE inventory.stock_movements_movement_id_seq OWNER TO <login>
;
GRANT SELECT ON SEQUENCE inventory.stock_movements_movement_id_seq TO <login>
;
GRANT UPDATE ON SEQUENCE inventory.stock_movements_movement_id_seq TO <login>
;
GRANT USAGE ON SEQUENCE inventory.stock_movements_movement_id_seq TO <login>
;
-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):
--   拡張 pg_stat_statements
CREATE OR REPLACE VIEW public.pg_stat_statements
    (userid,dbid,toplevel,queryid,query,plans,total_plan_time,min_plan_time,
    max_plan_time,mean_plan_time,stddev_plan_time,calls,total_exec_time,
    min_exec_time,max_exec_time,mean_exec_time,stddev_exec_time,rows,shared_blks_hit,
    shared_blks_read,shared_blks_dirtied,shared_blks_written,local_blks_hit,
    local_blks_read,local_blks_dirtied,local_blks_written,temp_blks_read,
    temp_blks_written,blk_read_time,blk_write_time,temp_blk_read_time,temp_blk_write_time,
    wal_records,wal_fpi,wal_bytes,jit_functions,jit_generation_time,jit_inlining_count,
    jit_inlining_time,jit_optimization_count,jit_optimization_time,jit_emission_count,
    jit_emission_time)
AS
 SELECT pg_stat_statements.userid,
    pg_stat_statements.dbid,
    pg_stat_statements.toplevel,
    pg_stat_statements.queryid,
    pg_stat_statements.query,
    pg_stat_statements.plans,
    pg_stat_statements.total_plan_time,
    pg_stat_statements.min_plan_time,
    pg_stat_statements.max_plan_time,
    pg_stat_statements.mean_plan_time,
    pg_stat_statements.stddev_plan_time,
    pg_stat_statements.calls,
    pg_stat_statements.total_exec_time,
    pg_stat_statements.min_exec_time,
    pg_stat_statements.max_exec_time,
    pg_stat_statements.mean_exec_time,
    pg_stat_statements.stddev_exec_time,
    pg_stat_statements.rows,
    pg_stat_statements.shared_blks_hit,
    pg_stat_statements.shared_blks_read,
    pg_stat_statements.shared_blks_dirtied,
    pg_stat_statements.shared_blks_written,
    pg_stat_statements.local_blks_hit,
    pg_stat_statements.local_blks_read,
    pg_stat_statements.local_blks_dirtied,
    pg_stat_statements.local_blks_written,
    pg_stat_statements.temp_blks_read,
    pg_stat_statements.temp_blks_written,
    pg_stat_statements.blk_read_time,
    pg_stat_statements.blk_write_time,
    pg_stat_statements.temp_blk_read_time,
    pg_stat_statements.temp_blk_write_time,
    pg_stat_statements.wal_records,
    pg_stat_statements.wal_fpi,
    pg_stat_statements.wal_bytes,
    pg_stat_statements.jit_functions,
    pg_stat_statements.jit_generation_time,
    pg_stat_statements.jit_inlining_count,
    pg_stat_statements.jit_inlining_time,
    pg_stat_statements.jit_optimization_count,
    pg_stat_statements.jit_optimization_time,
    pg_stat_statements.jit_emission_count,
    pg_stat_statements.jit_emission_time
   FROM public.pg_stat_statements(true) pg_stat_statements(userid, dbid, toplevel, queryid, query, plans, total_plan_time, min_plan_time, max_plan_time, mean_plan_time, stddev_plan_time, calls, total_exec_time, min_exec_time, max_exec_time, mean_exec_time, stddev_exec_time, rows, shared_blks_hit, shared_blks_read, shared_blks_dirtied, shared_blks_written, local_blks_hit, local_blks_read, local_blks_dirtied, local_blks_written, temp_blks_read, temp_blks_written, blk_read_time, blk_write_time, temp_blk_read_time, temp_blk_write_time, wal_records, wal_fpi, wal_bytes, jit_functions, jit_generation_time, jit_inlining_count, jit_inlining_time, jit_optimization_count, jit_optimization_time, jit_emission_count, jit_emission_time)
;
ALTER VIEW public.pg_stat_statements OWNER TO <login>
;
GRANT DELETE ON TABLE public.pg_stat_statements TO <login>
;
GRANT INSERT ON TABLE public.pg_stat_statements TO <login>
;
GRANT REFERENCES ON TABLE public.pg_stat_statements TO <login>
;
GRANT SELECT ON TABLE public.pg_stat_statements TO <login>
;
GRANT TRIGGER ON TABLE public.pg_stat_statements TO <login>
;
GRANT TRUNCATE ON TABLE public.pg_stat_statements TO <login>
;
GRANT UPDATE ON TABLE public.pg_stat_statements TO <login>
;
GRANT SELECT ON TABLE public.pg_stat_statements TO public
;
CREATE OR REPLACE VIEW public.pg_stat_statements_info
    (dealloc,stats_reset)
AS
 SELECT pg_stat_statements_info.dealloc,
    pg_stat_statements_info.stats_reset
   FROM public.pg_stat_statements_info() pg_stat_statements_info(dealloc, stats_reset)
;
ALTER VIEW public.pg_stat_statements_info OWNER TO <login>
;
GRANT DELETE ON TABLE public.pg_stat_statements_info TO <login>
;
GRANT INSERT ON TABLE public.pg_stat_statements_info TO <login>
;
GRANT REFERENCES ON TABLE public.pg_stat_statements_info TO <login>
;
GRANT SELECT ON TABLE public.pg_stat_statements_info TO <login>
;
GRANT TRIGGER ON TABLE public.pg_stat_statements_info TO <login>
;
GRANT TRUNCATE ON TABLE public.pg_stat_statements_info TO <login>
;
GRANT UPDATE ON TABLE public.pg_stat_statements_info TO <login>
;
GRANT SELECT ON TABLE public.pg_stat_statements_info TO public
;
-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):
--   拡張 btree_gist
--   拡張 pg_trgm
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.cash_dist(money, money)
 RETURNS money
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$cash_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.cash_dist(pg_catalog.money,pg_catalog.money) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.cash_dist(pg_catalog.money,pg_catalog.money) TO public
;
GRANT EXECUTE ON FUNCTION public.cash_dist(pg_catalog.money,pg_catalog.money) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.date_dist(date, date)
 RETURNS integer
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$date_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.date_dist(pg_catalog.date,pg_catalog.date) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.date_dist(pg_catalog.date,pg_catalog.date) TO public
;
GRANT EXECUTE ON FUNCTION public.date_dist(pg_catalog.date,pg_catalog.date) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.float4_dist(real, real)
 RETURNS real
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$float4_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.float4_dist(real,real) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.float4_dist(real,real) TO public
;
GRANT EXECUTE ON FUNCTION public.float4_dist(real,real) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.float8_dist(double precision, double precision)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$float8_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.float8_dist(double precision,double precision) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.float8_dist(double precision,double precision) TO public
;
GRANT EXECUTE ON FUNCTION public.float8_dist(double precision,double precision) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bit_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bit_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bit_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bit_consistent(internal, bit, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bit_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bit_consistent(pg_catalog.internal,bit,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_consistent(pg_catalog.internal,bit,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_consistent(pg_catalog.internal,bit,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bit_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bit_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bit_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bit_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bit_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bit_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bit_same(public.gbtreekey_var, public.gbtreekey_var, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bit_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bit_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bit_union(internal, internal)
 RETURNS public.gbtreekey_var
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bit_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bit_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bit_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bool_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE STRICT
AS '$libdir/btree_gist', $function$gbt_bool_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bool_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bool_consistent(internal, boolean, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE STRICT
AS '$libdir/btree_gist', $function$gbt_bool_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bool_consistent(pg_catalog.internal,boolean,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_consistent(pg_catalog.internal,boolean,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_consistent(pg_catalog.internal,boolean,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bool_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE STRICT
AS '$libdir/btree_gist', $function$gbt_bool_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bool_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bool_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE STRICT
AS '$libdir/btree_gist', $function$gbt_bool_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bool_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bool_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE STRICT
AS '$libdir/btree_gist', $function$gbt_bool_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bool_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bool_same(public.gbtreekey2, public.gbtreekey2, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE STRICT
AS '$libdir/btree_gist', $function$gbt_bool_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bool_same(public.gbtreekey2,public.gbtreekey2,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_same(public.gbtreekey2,public.gbtreekey2,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_same(public.gbtreekey2,public.gbtreekey2,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bool_union(internal, internal)
 RETURNS public.gbtreekey2
 LANGUAGE c
 IMMUTABLE STRICT
AS '$libdir/btree_gist', $function$gbt_bool_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bool_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bool_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bpchar_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bpchar_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bpchar_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bpchar_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bpchar_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bpchar_consistent(internal, character, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bpchar_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bpchar_consistent(pg_catalog.internal,character,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bpchar_consistent(pg_catalog.internal,character,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bpchar_consistent(pg_catalog.internal,character,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bytea_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bytea_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bytea_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bytea_consistent(internal, bytea, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bytea_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bytea_consistent(pg_catalog.internal,pg_catalog.bytea,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_consistent(pg_catalog.internal,pg_catalog.bytea,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_consistent(pg_catalog.internal,pg_catalog.bytea,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bytea_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bytea_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bytea_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bytea_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bytea_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bytea_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bytea_same(public.gbtreekey_var, public.gbtreekey_var, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bytea_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bytea_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_bytea_union(internal, internal)
 RETURNS public.gbtreekey_var
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_bytea_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_bytea_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_bytea_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_cash_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_cash_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_cash_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_cash_consistent(internal, money, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_cash_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_cash_consistent(pg_catalog.internal,pg_catalog.money,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_consistent(pg_catalog.internal,pg_catalog.money,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_consistent(pg_catalog.internal,pg_catalog.money,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_cash_distance(internal, money, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_cash_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_cash_distance(pg_catalog.internal,pg_catalog.money,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_distance(pg_catalog.internal,pg_catalog.money,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_distance(pg_catalog.internal,pg_catalog.money,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_cash_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_cash_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_cash_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_cash_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_cash_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_cash_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_cash_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_cash_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_cash_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_cash_same(public.gbtreekey16, public.gbtreekey16, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_cash_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_cash_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_cash_union(internal, internal)
 RETURNS public.gbtreekey16
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_cash_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_cash_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_cash_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_date_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_date_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_date_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_date_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_date_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_date_consistent(internal, date, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_date_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_date_consistent(pg_catalog.internal,pg_catalog.date,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_date_consistent(pg_catalog.internal,pg_catalog.date,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_date_consistent(pg_catalog.internal,pg_catalog.date,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_date_distance(internal, date, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_date_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_date_distance(pg_catalog.internal,pg_catalog.date,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_date_distance(pg_catalog.internal,pg_catalog.date,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_date_distance(pg_catalog.internal,pg_catalog.date,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_date_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_date_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_date_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_date_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_date_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_date_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_date_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_date_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_date_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_date_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_date_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_date_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_date_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_date_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_date_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_date_same(public.gbtreekey8, public.gbtreekey8, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_date_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_date_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_date_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_date_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_date_union(internal, internal)
 RETURNS public.gbtreekey8
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_date_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_date_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_date_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_date_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_decompress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_decompress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_decompress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_decompress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_decompress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_enum_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_enum_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_enum_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_enum_consistent(internal, anyenum, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_enum_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_enum_consistent(pg_catalog.internal,pg_catalog.anyenum,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_consistent(pg_catalog.internal,pg_catalog.anyenum,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_consistent(pg_catalog.internal,pg_catalog.anyenum,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_enum_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_enum_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_enum_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_enum_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_enum_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_enum_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_enum_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_enum_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_enum_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_enum_same(public.gbtreekey8, public.gbtreekey8, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_enum_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_enum_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_enum_union(internal, internal)
 RETURNS public.gbtreekey8
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_enum_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_enum_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_enum_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float4_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float4_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float4_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float4_consistent(internal, real, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float4_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float4_consistent(pg_catalog.internal,real,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_consistent(pg_catalog.internal,real,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_consistent(pg_catalog.internal,real,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float4_distance(internal, real, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float4_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float4_distance(pg_catalog.internal,real,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_distance(pg_catalog.internal,real,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_distance(pg_catalog.internal,real,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float4_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float4_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float4_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float4_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float4_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float4_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float4_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float4_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float4_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float4_same(public.gbtreekey8, public.gbtreekey8, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float4_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float4_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float4_union(internal, internal)
 RETURNS public.gbtreekey8
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float4_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float4_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float4_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float8_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float8_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float8_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float8_consistent(internal, double precision, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float8_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float8_consistent(pg_catalog.internal,double precision,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_consistent(pg_catalog.internal,double precision,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_consistent(pg_catalog.internal,double precision,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float8_distance(internal, double precision, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float8_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float8_distance(pg_catalog.internal,double precision,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_distance(pg_catalog.internal,double precision,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_distance(pg_catalog.internal,double precision,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float8_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float8_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float8_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float8_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float8_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float8_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float8_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float8_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float8_same(public.gbtreekey16, public.gbtreekey16, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float8_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_float8_union(internal, internal)
 RETURNS public.gbtreekey16
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_float8_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_float8_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_float8_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_inet_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_inet_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_inet_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_inet_consistent(internal, inet, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_inet_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_inet_consistent(pg_catalog.internal,pg_catalog.inet,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_consistent(pg_catalog.internal,pg_catalog.inet,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_consistent(pg_catalog.internal,pg_catalog.inet,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_inet_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_inet_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_inet_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_inet_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_inet_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_inet_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_inet_same(public.gbtreekey16, public.gbtreekey16, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_inet_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_inet_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_inet_union(internal, internal)
 RETURNS public.gbtreekey16
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_inet_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_inet_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_inet_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int2_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int2_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int2_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int2_consistent(internal, smallint, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int2_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int2_consistent(pg_catalog.internal,smallint,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_consistent(pg_catalog.internal,smallint,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_consistent(pg_catalog.internal,smallint,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int2_distance(internal, smallint, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int2_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int2_distance(pg_catalog.internal,smallint,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_distance(pg_catalog.internal,smallint,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_distance(pg_catalog.internal,smallint,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int2_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int2_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int2_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int2_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int2_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int2_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int2_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int2_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int2_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int2_same(public.gbtreekey4, public.gbtreekey4, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int2_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int2_same(public.gbtreekey4,public.gbtreekey4,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_same(public.gbtreekey4,public.gbtreekey4,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_same(public.gbtreekey4,public.gbtreekey4,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int2_union(internal, internal)
 RETURNS public.gbtreekey4
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int2_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int2_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int2_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int4_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int4_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int4_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int4_consistent(internal, integer, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int4_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int4_consistent(pg_catalog.internal,integer,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_consistent(pg_catalog.internal,integer,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_consistent(pg_catalog.internal,integer,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int4_distance(internal, integer, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int4_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int4_distance(pg_catalog.internal,integer,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_distance(pg_catalog.internal,integer,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_distance(pg_catalog.internal,integer,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int4_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int4_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int4_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int4_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int4_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int4_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int4_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int4_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int4_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int4_same(public.gbtreekey8, public.gbtreekey8, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int4_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int4_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int4_union(internal, internal)
 RETURNS public.gbtreekey8
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int4_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int4_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int4_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int8_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int8_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int8_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int8_consistent(internal, bigint, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int8_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int8_consistent(pg_catalog.internal,bigint,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_consistent(pg_catalog.internal,bigint,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_consistent(pg_catalog.internal,bigint,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int8_distance(internal, bigint, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int8_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int8_distance(pg_catalog.internal,bigint,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_distance(pg_catalog.internal,bigint,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_distance(pg_catalog.internal,bigint,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int8_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int8_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int8_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int8_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int8_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int8_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int8_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int8_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int8_same(public.gbtreekey16, public.gbtreekey16, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int8_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_int8_union(internal, internal)
 RETURNS public.gbtreekey16
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_int8_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_int8_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_int8_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_intv_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_intv_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_intv_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_intv_consistent(internal, interval, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_intv_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_intv_consistent(pg_catalog.internal,interval,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_consistent(pg_catalog.internal,interval,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_consistent(pg_catalog.internal,interval,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_intv_decompress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_intv_decompress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_intv_decompress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_decompress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_decompress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_intv_distance(internal, interval, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_intv_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_intv_distance(pg_catalog.internal,interval,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_distance(pg_catalog.internal,interval,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_distance(pg_catalog.internal,interval,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_intv_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_intv_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_intv_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_intv_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_intv_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_intv_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_intv_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_intv_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_intv_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_intv_same(public.gbtreekey32, public.gbtreekey32, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_intv_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_intv_same(public.gbtreekey32,public.gbtreekey32,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_same(public.gbtreekey32,public.gbtreekey32,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_same(public.gbtreekey32,public.gbtreekey32,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_intv_union(internal, internal)
 RETURNS public.gbtreekey32
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_intv_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_intv_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_intv_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad8_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad8_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad8_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad8_consistent(internal, macaddr8, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad8_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad8_consistent(pg_catalog.internal,pg_catalog.macaddr8,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_consistent(pg_catalog.internal,pg_catalog.macaddr8,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_consistent(pg_catalog.internal,pg_catalog.macaddr8,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad8_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad8_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad8_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad8_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad8_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad8_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad8_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad8_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad8_same(public.gbtreekey16, public.gbtreekey16, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad8_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad8_union(internal, internal)
 RETURNS public.gbtreekey16
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad8_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad8_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad8_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad_consistent(internal, macaddr, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad_consistent(pg_catalog.internal,pg_catalog.macaddr,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_consistent(pg_catalog.internal,pg_catalog.macaddr,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_consistent(pg_catalog.internal,pg_catalog.macaddr,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad_same(public.gbtreekey16, public.gbtreekey16, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_macad_union(internal, internal)
 RETURNS public.gbtreekey16
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_macad_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_macad_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_macad_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_numeric_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_numeric_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_numeric_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_numeric_consistent(internal, numeric, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_numeric_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_numeric_consistent(pg_catalog.internal,numeric,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_consistent(pg_catalog.internal,numeric,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_consistent(pg_catalog.internal,numeric,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_numeric_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_numeric_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_numeric_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_numeric_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_numeric_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_numeric_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_numeric_same(public.gbtreekey_var, public.gbtreekey_var, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_numeric_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_numeric_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_numeric_union(internal, internal)
 RETURNS public.gbtreekey_var
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_numeric_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_numeric_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_numeric_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_oid_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_oid_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_oid_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_oid_consistent(internal, oid, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_oid_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_oid_consistent(pg_catalog.internal,pg_catalog.oid,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_consistent(pg_catalog.internal,pg_catalog.oid,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_consistent(pg_catalog.internal,pg_catalog.oid,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_oid_distance(internal, oid, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_oid_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_oid_distance(pg_catalog.internal,pg_catalog.oid,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_distance(pg_catalog.internal,pg_catalog.oid,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_distance(pg_catalog.internal,pg_catalog.oid,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_oid_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_oid_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_oid_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_oid_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_oid_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_oid_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_oid_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_oid_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_oid_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_oid_same(public.gbtreekey8, public.gbtreekey8, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_oid_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_oid_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_oid_union(internal, internal)
 RETURNS public.gbtreekey8
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_oid_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_oid_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_oid_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_text_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_text_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_text_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_text_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_text_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_text_consistent(internal, text, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_text_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_text_consistent(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_text_consistent(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_text_consistent(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_text_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_text_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_text_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_text_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_text_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_text_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_text_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_text_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_text_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_text_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_text_same(public.gbtreekey_var, public.gbtreekey_var, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_text_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_text_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_text_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_text_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_text_union(internal, internal)
 RETURNS public.gbtreekey_var
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_text_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_text_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_text_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_text_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_time_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_time_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_time_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_time_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_time_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_time_consistent(internal, time without time zone, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_time_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_time_consistent(pg_catalog.internal,time without time zone,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_time_consistent(pg_catalog.internal,time without time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_time_consistent(pg_catalog.internal,time without time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_time_distance(internal, time without time zone, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_time_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_time_distance(pg_catalog.internal,time without time zone,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_time_distance(pg_catalog.internal,time without time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_time_distance(pg_catalog.internal,time without time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_time_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_time_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_time_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_time_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_time_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_time_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_time_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_time_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_time_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_time_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_time_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_time_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_time_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_time_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_time_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_time_same(public.gbtreekey16, public.gbtreekey16, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_time_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_time_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_time_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_time_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_time_union(internal, internal)
 RETURNS public.gbtreekey16
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_time_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_time_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_time_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_time_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_timetz_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_timetz_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_timetz_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_timetz_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_timetz_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_timetz_consistent(internal, time with time zone, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_timetz_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_timetz_consistent(pg_catalog.internal,time with time zone,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_timetz_consistent(pg_catalog.internal,time with time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_timetz_consistent(pg_catalog.internal,time with time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_ts_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_ts_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_ts_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_ts_consistent(internal, timestamp without time zone, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_ts_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_ts_consistent(pg_catalog.internal,timestamp without time zone,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_consistent(pg_catalog.internal,timestamp without time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_consistent(pg_catalog.internal,timestamp without time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_ts_distance(internal, timestamp without time zone, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_ts_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_ts_distance(pg_catalog.internal,timestamp without time zone,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_distance(pg_catalog.internal,timestamp without time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_distance(pg_catalog.internal,timestamp without time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_ts_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_ts_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_ts_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_ts_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_ts_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_ts_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_ts_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_ts_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_ts_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_ts_same(public.gbtreekey16, public.gbtreekey16, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_ts_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_ts_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_ts_union(internal, internal)
 RETURNS public.gbtreekey16
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_ts_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_ts_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_ts_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_tstz_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_tstz_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_tstz_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_tstz_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_tstz_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_tstz_consistent(internal, timestamp with time zone, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_tstz_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_tstz_consistent(pg_catalog.internal,timestamp with time zone,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_tstz_consistent(pg_catalog.internal,timestamp with time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_tstz_consistent(pg_catalog.internal,timestamp with time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_tstz_distance(internal, timestamp with time zone, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_tstz_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_tstz_distance(pg_catalog.internal,timestamp with time zone,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_tstz_distance(pg_catalog.internal,timestamp with time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_tstz_distance(pg_catalog.internal,timestamp with time zone,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_uuid_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_uuid_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_uuid_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_uuid_consistent(internal, uuid, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_uuid_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_uuid_consistent(pg_catalog.internal,pg_catalog.uuid,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_consistent(pg_catalog.internal,pg_catalog.uuid,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_consistent(pg_catalog.internal,pg_catalog.uuid,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_uuid_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_uuid_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_uuid_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_uuid_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_uuid_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_uuid_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_uuid_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_uuid_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_uuid_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_uuid_same(public.gbtreekey32, public.gbtreekey32, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_uuid_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_uuid_same(public.gbtreekey32,public.gbtreekey32,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_same(public.gbtreekey32,public.gbtreekey32,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_same(public.gbtreekey32,public.gbtreekey32,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_uuid_union(internal, internal)
 RETURNS public.gbtreekey32
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_uuid_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_uuid_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_uuid_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_var_decompress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_var_decompress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_var_decompress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_var_decompress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_var_decompress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbt_var_fetch(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbt_var_fetch$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbt_var_fetch(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbt_var_fetch(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gbt_var_fetch(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey16_in(cstring)
 RETURNS public.gbtreekey16
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_in$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey16_in(pg_catalog.cstring) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey16_in(pg_catalog.cstring) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey16_in(pg_catalog.cstring) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey16_out(public.gbtreekey16)
 RETURNS cstring
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_out$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey16_out(public.gbtreekey16) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey16_out(public.gbtreekey16) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey16_out(public.gbtreekey16) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey2_in(cstring)
 RETURNS public.gbtreekey2
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_in$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey2_in(pg_catalog.cstring) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey2_in(pg_catalog.cstring) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey2_in(pg_catalog.cstring) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey2_out(public.gbtreekey2)
 RETURNS cstring
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_out$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey2_out(public.gbtreekey2) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey2_out(public.gbtreekey2) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey2_out(public.gbtreekey2) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey32_in(cstring)
 RETURNS public.gbtreekey32
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_in$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey32_in(pg_catalog.cstring) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey32_in(pg_catalog.cstring) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey32_in(pg_catalog.cstring) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey32_out(public.gbtreekey32)
 RETURNS cstring
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_out$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey32_out(public.gbtreekey32) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey32_out(public.gbtreekey32) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey32_out(public.gbtreekey32) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey4_in(cstring)
 RETURNS public.gbtreekey4
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_in$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey4_in(pg_catalog.cstring) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey4_in(pg_catalog.cstring) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey4_in(pg_catalog.cstring) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey4_out(public.gbtreekey4)
 RETURNS cstring
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_out$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey4_out(public.gbtreekey4) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey4_out(public.gbtreekey4) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey4_out(public.gbtreekey4) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey8_in(cstring)
 RETURNS public.gbtreekey8
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_in$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey8_in(pg_catalog.cstring) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey8_in(pg_catalog.cstring) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey8_in(pg_catalog.cstring) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey8_out(public.gbtreekey8)
 RETURNS cstring
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_out$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey8_out(public.gbtreekey8) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey8_out(public.gbtreekey8) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey8_out(public.gbtreekey8) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey_var_in(cstring)
 RETURNS public.gbtreekey_var
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_in$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey_var_in(pg_catalog.cstring) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey_var_in(pg_catalog.cstring) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey_var_in(pg_catalog.cstring) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gbtreekey_var_out(public.gbtreekey_var)
 RETURNS cstring
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$gbtreekey_out$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gbtreekey_var_out(public.gbtreekey_var) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gbtreekey_var_out(public.gbtreekey_var) TO public
;
GRANT EXECUTE ON FUNCTION public.gbtreekey_var_out(public.gbtreekey_var) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gin_extract_query_trgm(text, internal, smallint, internal, internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gin_extract_query_trgm$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gin_extract_query_trgm(pg_catalog.text,pg_catalog.internal,smallint,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gin_extract_query_trgm(pg_catalog.text,pg_catalog.internal,smallint,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gin_extract_query_trgm(pg_catalog.text,pg_catalog.internal,smallint,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gin_extract_value_trgm(text, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gin_extract_value_trgm$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gin_extract_value_trgm(pg_catalog.text,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gin_extract_value_trgm(pg_catalog.text,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gin_extract_value_trgm(pg_catalog.text,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gin_trgm_consistent(internal, smallint, text, integer, internal, internal, internal, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gin_trgm_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gin_trgm_consistent(pg_catalog.internal,smallint,pg_catalog.text,integer,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gin_trgm_consistent(pg_catalog.internal,smallint,pg_catalog.text,integer,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gin_trgm_consistent(pg_catalog.internal,smallint,pg_catalog.text,integer,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gin_trgm_triconsistent(internal, smallint, text, integer, internal, internal, internal)
 RETURNS "char"
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gin_trgm_triconsistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gin_trgm_triconsistent(pg_catalog.internal,smallint,pg_catalog.text,integer,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gin_trgm_triconsistent(pg_catalog.internal,smallint,pg_catalog.text,integer,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gin_trgm_triconsistent(pg_catalog.internal,smallint,pg_catalog.text,integer,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gtrgm_compress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gtrgm_compress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gtrgm_compress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gtrgm_compress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gtrgm_compress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gtrgm_consistent(internal, text, smallint, oid, internal)
 RETURNS boolean
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gtrgm_consistent$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gtrgm_consistent(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gtrgm_consistent(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gtrgm_consistent(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gtrgm_decompress(internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gtrgm_decompress$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gtrgm_decompress(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gtrgm_decompress(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gtrgm_decompress(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gtrgm_distance(internal, text, smallint, oid, internal)
 RETURNS double precision
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gtrgm_distance$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gtrgm_distance(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gtrgm_distance(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gtrgm_distance(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gtrgm_in(cstring)
 RETURNS public.gtrgm
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gtrgm_in$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gtrgm_in(pg_catalog.cstring) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gtrgm_in(pg_catalog.cstring) TO public
;
GRANT EXECUTE ON FUNCTION public.gtrgm_in(pg_catalog.cstring) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gtrgm_options(internal)
 RETURNS void
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE
AS '$libdir/pg_trgm', $function$gtrgm_options$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gtrgm_options(pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gtrgm_options(pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gtrgm_options(pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gtrgm_out(public.gtrgm)
 RETURNS cstring
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gtrgm_out$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gtrgm_out(public.gtrgm) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gtrgm_out(public.gtrgm) TO public
;
GRANT EXECUTE ON FUNCTION public.gtrgm_out(public.gtrgm) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gtrgm_penalty(internal, internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gtrgm_penalty$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gtrgm_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gtrgm_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gtrgm_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gtrgm_picksplit(internal, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gtrgm_picksplit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gtrgm_picksplit(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gtrgm_picksplit(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gtrgm_picksplit(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gtrgm_same(public.gtrgm, public.gtrgm, internal)
 RETURNS internal
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gtrgm_same$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gtrgm_same(public.gtrgm,public.gtrgm,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gtrgm_same(public.gtrgm,public.gtrgm,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gtrgm_same(public.gtrgm,public.gtrgm,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.gtrgm_union(internal, internal)
 RETURNS public.gtrgm
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$gtrgm_union$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.gtrgm_union(pg_catalog.internal,pg_catalog.internal) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.gtrgm_union(pg_catalog.internal,pg_catalog.internal) TO public
;
GRANT EXECUTE ON FUNCTION public.gtrgm_union(pg_catalog.internal,pg_catalog.internal) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.int2_dist(smallint, smallint)
 RETURNS smallint
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$int2_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.int2_dist(smallint,smallint) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.int2_dist(smallint,smallint) TO public
;
GRANT EXECUTE ON FUNCTION public.int2_dist(smallint,smallint) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.int4_dist(integer, integer)
 RETURNS integer
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$int4_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.int4_dist(integer,integer) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.int4_dist(integer,integer) TO public
;
GRANT EXECUTE ON FUNCTION public.int4_dist(integer,integer) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.int8_dist(bigint, bigint)
 RETURNS bigint
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$int8_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.int8_dist(bigint,bigint) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.int8_dist(bigint,bigint) TO public
;
GRANT EXECUTE ON FUNCTION public.int8_dist(bigint,bigint) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.interval_dist(interval, interval)
 RETURNS interval
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$interval_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.interval_dist(interval,interval) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.interval_dist(interval,interval) TO public
;
GRANT EXECUTE ON FUNCTION public.interval_dist(interval,interval) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.oid_dist(oid, oid)
 RETURNS oid
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$oid_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.oid_dist(pg_catalog.oid,pg_catalog.oid) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.oid_dist(pg_catalog.oid,pg_catalog.oid) TO public
;
GRANT EXECUTE ON FUNCTION public.oid_dist(pg_catalog.oid,pg_catalog.oid) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.pg_stat_statements(showtext boolean, OUT userid oid, OUT dbid oid, OUT toplevel boolean, OUT queryid bigint, OUT query text, OUT plans bigint, OUT total_plan_time double precision, OUT min_plan_time double precision, OUT max_plan_time double precision, OUT mean_plan_time double precision, OUT stddev_plan_time double precision, OUT calls bigint, OUT total_exec_time double precision, OUT min_exec_time double precision, OUT max_exec_time double precision, OUT mean_exec_time double precision, OUT stddev_exec_time double precision, OUT rows bigint, OUT shared_blks_hit bigint, OUT shared_blks_read bigint, OUT shared_blks_dirtied bigint, OUT shared_blks_written bigint, OUT local_blks_hit bigint, OUT local_blks_read bigint, OUT local_blks_dirtied bigint, OUT local_blks_written bigint, OUT temp_blks_read bigint, OUT temp_blks_written bigint, OUT blk_read_time double precision, OUT blk_write_time double precision, OUT temp_blk_read_time double precision, OUT temp_blk_write_time double precision, OUT wal_records bigint, OUT wal_fpi bigint, OUT wal_bytes numeric, OUT jit_functions bigint, OUT jit_generation_time double precision, OUT jit_inlining_count bigint, OUT jit_inlining_time double precision, OUT jit_optimization_count bigint, OUT jit_optimization_time double precision, OUT jit_emission_count bigint, OUT jit_emission_time double precision)
 RETURNS SETOF record
 LANGUAGE c
 PARALLEL SAFE STRICT
AS '$libdir/pg_stat_statements', $function$pg_stat_statements_1_10$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.pg_stat_statements(boolean) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.pg_stat_statements(boolean) TO public
;
GRANT EXECUTE ON FUNCTION public.pg_stat_statements(boolean) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.pg_stat_statements_info(OUT dealloc bigint, OUT stats_reset timestamp with time zone)
 RETURNS record
 LANGUAGE c
 PARALLEL SAFE STRICT
AS '$libdir/pg_stat_statements', $function$pg_stat_statements_info$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.pg_stat_statements_info() OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.pg_stat_statements_info() TO public
;
GRANT EXECUTE ON FUNCTION public.pg_stat_statements_info() TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.pg_stat_statements_reset(userid oid DEFAULT 0, dbid oid DEFAULT 0, queryid bigint DEFAULT 0)
 RETURNS void
 LANGUAGE c
 PARALLEL SAFE STRICT
AS '$libdir/pg_stat_statements', $function$pg_stat_statements_reset_1_7$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.pg_stat_statements_reset(pg_catalog.oid,pg_catalog.oid,bigint) OWNER TO <login>
;
REVOKE ALL ON FUNCTION public.pg_stat_statements_reset(pg_catalog.oid,pg_catalog.oid,bigint) FROM PUBLIC
;
GRANT EXECUTE ON FUNCTION public.pg_stat_statements_reset(pg_catalog.oid,pg_catalog.oid,bigint) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.set_limit(real)
 RETURNS real
 LANGUAGE c
 STRICT
AS '$libdir/pg_trgm', $function$set_limit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.set_limit(real) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.set_limit(real) TO public
;
GRANT EXECUTE ON FUNCTION public.set_limit(real) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.show_limit()
 RETURNS real
 LANGUAGE c
 STABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$show_limit$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.show_limit() OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.show_limit() TO public
;
GRANT EXECUTE ON FUNCTION public.show_limit() TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.show_trgm(text)
 RETURNS text[]
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$show_trgm$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.show_trgm(pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.show_trgm(pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.show_trgm(pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.similarity(text, text)
 RETURNS real
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$similarity$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.similarity(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.similarity(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.similarity(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.similarity_dist(text, text)
 RETURNS real
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$similarity_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.similarity_dist(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.similarity_dist(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.similarity_dist(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.similarity_op(text, text)
 RETURNS boolean
 LANGUAGE c
 STABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$similarity_op$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.similarity_op(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.similarity_op(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.similarity_op(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.strict_word_similarity(text, text)
 RETURNS real
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$strict_word_similarity$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.strict_word_similarity(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.strict_word_similarity(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.strict_word_similarity(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.strict_word_similarity_commutator_op(text, text)
 RETURNS boolean
 LANGUAGE c
 STABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$strict_word_similarity_commutator_op$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.strict_word_similarity_commutator_op(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.strict_word_similarity_commutator_op(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.strict_word_similarity_commutator_op(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.strict_word_similarity_dist_commutator_op(text, text)
 RETURNS real
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$strict_word_similarity_dist_commutator_op$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.strict_word_similarity_dist_commutator_op(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.strict_word_similarity_dist_commutator_op(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.strict_word_similarity_dist_commutator_op(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.strict_word_similarity_dist_op(text, text)
 RETURNS real
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$strict_word_similarity_dist_op$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.strict_word_similarity_dist_op(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.strict_word_similarity_dist_op(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.strict_word_similarity_dist_op(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.strict_word_similarity_op(text, text)
 RETURNS boolean
 LANGUAGE c
 STABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$strict_word_similarity_op$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.strict_word_similarity_op(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.strict_word_similarity_op(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.strict_word_similarity_op(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.time_dist(time without time zone, time without time zone)
 RETURNS interval
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$time_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.time_dist(time without time zone,time without time zone) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.time_dist(time without time zone,time without time zone) TO public
;
GRANT EXECUTE ON FUNCTION public.time_dist(time without time zone,time without time zone) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.ts_dist(timestamp without time zone, timestamp without time zone)
 RETURNS interval
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$ts_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.ts_dist(timestamp without time zone,timestamp without time zone) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.ts_dist(timestamp without time zone,timestamp without time zone) TO public
;
GRANT EXECUTE ON FUNCTION public.ts_dist(timestamp without time zone,timestamp without time zone) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.tstz_dist(timestamp with time zone, timestamp with time zone)
 RETURNS interval
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/btree_gist', $function$tstz_dist$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.tstz_dist(timestamp with time zone,timestamp with time zone) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.tstz_dist(timestamp with time zone,timestamp with time zone) TO public
;
GRANT EXECUTE ON FUNCTION public.tstz_dist(timestamp with time zone,timestamp with time zone) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.word_similarity(text, text)
 RETURNS real
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$word_similarity$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.word_similarity(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.word_similarity(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.word_similarity(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.word_similarity_commutator_op(text, text)
 RETURNS boolean
 LANGUAGE c
 STABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$word_similarity_commutator_op$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.word_similarity_commutator_op(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.word_similarity_commutator_op(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.word_similarity_commutator_op(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.word_similarity_dist_commutator_op(text, text)
 RETURNS real
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$word_similarity_dist_commutator_op$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.word_similarity_dist_commutator_op(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.word_similarity_dist_commutator_op(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.word_similarity_dist_commutator_op(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.word_similarity_dist_op(text, text)
 RETURNS real
 LANGUAGE c
 IMMUTABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$word_similarity_dist_op$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.word_similarity_dist_op(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.word_similarity_dist_op(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.word_similarity_dist_op(pg_catalog.text,pg_catalog.text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION public.word_similarity_op(text, text)
 RETURNS boolean
 LANGUAGE c
 STABLE PARALLEL SAFE STRICT
AS '$libdir/pg_trgm', $function$word_similarity_op$function$
;
RESET check_function_bodies
;
ALTER FUNCTION public.word_similarity_op(pg_catalog.text,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION public.word_similarity_op(pg_catalog.text,pg_catalog.text) TO public
;
GRANT EXECUTE ON FUNCTION public.word_similarity_op(pg_catalog.text,pg_catalog.text) TO <login>
;
-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):
--   拡張 btree_gist
--   拡張 pg_trgm
CREATE TYPE public.gbtreekey16
(
    INPUT = public.gbtreekey16_in
  , OUTPUT = public.gbtreekey16_out
  , INTERNALLENGTH = 16
  , ALIGNMENT = int4
  , STORAGE = plain
  , CATEGORY = 'U'
  , PREFERRED = FALSE
  , DELIMITER = ','
  , COLLATABLE = FALSE
)
;
ALTER TYPE public.gbtreekey16 OWNER TO <login>
;
GRANT USAGE ON TYPE public.gbtreekey16 TO public
;
GRANT USAGE ON TYPE public.gbtreekey16 TO <login>
;
CREATE TYPE public.gbtreekey2
(
    INPUT = public.gbtreekey2_in
  , OUTPUT = public.gbtreekey2_out
  , INTERNALLENGTH = 2
  , ALIGNMENT = int4
  , STORAGE = plain
  , CATEGORY = 'U'
  , PREFERRED = FALSE
  , DELIMITER = ','
  , COLLATABLE = FALSE
)
;
ALTER TYPE public.gbtreekey2 OWNER TO <login>
;
GRANT USAGE ON TYPE public.gbtreekey2 TO public
;
GRANT USAGE ON TYPE public.gbtreekey2 TO <login>
;
CREATE TYPE public.gbtreekey32
(
    INPUT = public.gbtreekey32_in
  , OUTPUT = public.gbtreekey32_out
  , INTERNALLENGTH = 32
  , ALIGNMENT = int4
  , STORAGE = plain
  , CATEGORY = 'U'
  , PREFERRED = FALSE
  , DELIMITER = ','
  , COLLATABLE = FALSE
)
;
ALTER TYPE public.gbtreekey32 OWNER TO <login>
;
GRANT USAGE ON TYPE public.gbtreekey32 TO public
;
GRANT USAGE ON TYPE public.gbtreekey32 TO <login>
;
CREATE TYPE public.gbtreekey4
(
    INPUT = public.gbtreekey4_in
  , OUTPUT = public.gbtreekey4_out
  , INTERNALLENGTH = 4
  , ALIGNMENT = int4
  , STORAGE = plain
  , CATEGORY = 'U'
  , PREFERRED = FALSE
  , DELIMITER = ','
  , COLLATABLE = FALSE
)
;
ALTER TYPE public.gbtreekey4 OWNER TO <login>
;
GRANT USAGE ON TYPE public.gbtreekey4 TO public
;
GRANT USAGE ON TYPE public.gbtreekey4 TO <login>
;
CREATE TYPE public.gbtreekey8
(
    INPUT = public.gbtreekey8_in
  , OUTPUT = public.gbtreekey8_out
  , INTERNALLENGTH = 8
  , ALIGNMENT = int4
  , STORAGE = plain
  , CATEGORY = 'U'
  , PREFERRED = FALSE
  , DELIMITER = ','
  , COLLATABLE = FALSE
)
;
ALTER TYPE public.gbtreekey8 OWNER TO <login>
;
GRANT USAGE ON TYPE public.gbtreekey8 TO public
;
GRANT USAGE ON TYPE public.gbtreekey8 TO <login>
;
CREATE TYPE public.gbtreekey_var
(
    INPUT = public.gbtreekey_var_in
  , OUTPUT = public.gbtreekey_var_out
  , INTERNALLENGTH = -1
  , ALIGNMENT = int4
  , STORAGE = extended
  , CATEGORY = 'U'
  , PREFERRED = FALSE
  , DELIMITER = ','
  , COLLATABLE = FALSE
)
;
ALTER TYPE public.gbtreekey_var OWNER TO <login>
;
GRANT USAGE ON TYPE public.gbtreekey_var TO public
;
GRANT USAGE ON TYPE public.gbtreekey_var TO <login>
;
CREATE TYPE public.gtrgm
(
    INPUT = public.gtrgm_in
  , OUTPUT = public.gtrgm_out
  , INTERNALLENGTH = -1
  , ALIGNMENT = int4
  , STORAGE = plain
  , CATEGORY = 'U'
  , PREFERRED = FALSE
  , DELIMITER = ','
  , COLLATABLE = FALSE
)
;
ALTER TYPE public.gtrgm OWNER TO <login>
;
GRANT USAGE ON TYPE public.gtrgm TO public
;
GRANT USAGE ON TYPE public.gtrgm TO <login>
;
CREATE OR REPLACE VIEW reporting."Product Ranking"
    (sku,name,"Units Sold","Rank")
AS
 SELECT p.sku,
    p.name,
    sum(l.quantity) AS "Units Sold",
    rank() OVER (ORDER BY (sum(l.quantity)) DESC) AS "Rank"
   FROM (sales.products p
     JOIN sales.order_lines l ON ((l.product_id = p.product_id)))
  GROUP BY p.sku, p.name
;
COMMENT ON VIEW reporting."Product Ranking" IS '商品別の販売数順位（空白を含むビュー名）'
;
ALTER VIEW reporting."Product Ranking" OWNER TO sample_manager
;
GRANT DELETE ON TABLE reporting."Product Ranking" TO sample_manager
;
GRANT INSERT ON TABLE reporting."Product Ranking" TO sample_manager
;
GRANT REFERENCES ON TABLE reporting."Product Ranking" TO sample_manager
;
GRANT SELECT ON TABLE reporting."Product Ranking" TO sample_manager
;
GRANT TRIGGER ON TABLE reporting."Product Ranking" TO sample_manager
;
GRANT TRUNCATE ON TABLE reporting."Product Ranking" TO sample_manager
;
GRANT UPDATE ON TABLE reporting."Product Ranking" TO sample_manager
;
GRANT SELECT ON TABLE reporting."Product Ranking" TO sample_readonly
;
-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):
--   ドメイン sales.email_address
--   ドメイン sales.money_amount
--   拡張 btree_gist
--   拡張 pg_trgm
CREATE UNLOGGED TABLE sales.cart_sessions
(
    session_key                     character(32) NOT NULL,
    customer_id                     integer,
    items                           jsonb DEFAULT '[]'::jsonb NOT NULL,
    expires_at                      timestamp with time zone NOT NULL,
    CONSTRAINT cart_sessions_pkey PRIMARY KEY (session_key)
)
;
COMMENT ON TABLE sales.cart_sessions IS 'ショッピングカート（ログを取らない表）'
;
ALTER TABLE sales.cart_sessions OWNER TO <login>
;
GRANT DELETE ON TABLE sales.cart_sessions TO <login>
;
GRANT INSERT ON TABLE sales.cart_sessions TO <login>
;
GRANT REFERENCES ON TABLE sales.cart_sessions TO <login>
;
GRANT SELECT ON TABLE sales.cart_sessions TO <login>
;
GRANT TRIGGER ON TABLE sales.cart_sessions TO <login>
;
GRANT TRUNCATE ON TABLE sales.cart_sessions TO <login>
;
GRANT UPDATE ON TABLE sales.cart_sessions TO <login>
;
GRANT SELECT ON TABLE sales.cart_sessions TO sample_readonly
;
CREATE TABLE sales."ContactHistory"
(
    "ContactID"                     bigint GENERATED ALWAYS AS IDENTITY (SEQUENCE NAME sales."ContactHistory_ContactID_seq" START WITH 1 INCREMENT BY 1 MINVALUE 1 MAXVALUE 9223372036854775807 CACHE 1) NOT NULL,
    customer_id                     integer NOT NULL,
    "ContactedAt"                   timestamp without time zone NOT NULL,
    "user"                          text NOT NULL,
    channel                         text NOT NULL,
    "Summary"                       text,
    CONSTRAINT "ContactHistory_pkey" PRIMARY KEY ("ContactID"),
    CONSTRAINT "ContactHistory_channel_check" CHECK ((channel = ANY (ARRAY['電話'::text, 'メール'::text, '訪問'::text, 'Web'::text])))
)
;
COMMENT ON TABLE sales."ContactHistory" IS '顧客への連絡履歴（大文字小文字を区別する表名）'
;
COMMENT ON COLUMN sales."ContactHistory"."user" IS '連絡した担当者'
;
ALTER TABLE sales."ContactHistory" OWNER TO <login>
;
GRANT DELETE ON TABLE sales."ContactHistory" TO <login>
;
GRANT INSERT ON TABLE sales."ContactHistory" TO <login>
;
GRANT REFERENCES ON TABLE sales."ContactHistory" TO <login>
;
GRANT SELECT ON TABLE sales."ContactHistory" TO <login>
;
GRANT TRIGGER ON TABLE sales."ContactHistory" TO <login>
;
GRANT TRUNCATE ON TABLE sales."ContactHistory" TO <login>
;
GRANT UPDATE ON TABLE sales."ContactHistory" TO <login>
;
GRANT SELECT ON TABLE sales."ContactHistory" TO sample_readonly
;
GRANT INSERT ON TABLE sales."ContactHistory" TO sample_sales
;
GRANT SELECT ON TABLE sales."ContactHistory" TO sample_sales
;
CREATE SEQUENCE IF NOT EXISTS "sales"."customers_customer_id_seq"
AS integer
START WITH 1
INCREMENT BY 1
MINVALUE 1
MAXVALUE 2147483647
CACHE 1
NO CYCLE
;
CREATE TABLE sales.customers
(
    customer_id                     integer DEFAULT nextval('sales.customers_customer_id_seq'::regclass) NOT NULL,
    customer_code                   character(8) NOT NULL,
    name                            text NOT NULL,
    name_kana                       text,
    email                           sales.email_address,
    phone                           character varying(20),
    address                         sales.address,
    rank                            sales.customer_rank DEFAULT 'bronze'::sales.customer_rank NOT NULL,
    tags                            text[],
    preferences                     jsonb,
    credit_limit                    sales.money_amount,
    "CustomerNote"                  text,
    created_at                      timestamp with time zone NOT NULL,
    CONSTRAINT customers_pkey PRIMARY KEY (customer_id),
    CONSTRAINT customers_code_key UNIQUE (customer_code),
    CONSTRAINT customers_phone_check CHECK (((phone)::text ~ '^[0-9-]+$'::text))
)
;
COMMENT ON TABLE sales.customers IS '顧客マスター'
;
COMMENT ON COLUMN sales.customers.customer_code IS '顧客コード（C + 7桁）'
;
COMMENT ON COLUMN sales.customers.name IS '顧客名（会社名）'
;
COMMENT ON COLUMN sales.customers.rank IS '顧客ランク'
;
COMMENT ON COLUMN sales.customers."CustomerNote" IS '顧客についての備考（大文字小文字を区別する列名）'
;
ALTER TABLE sales.customers OWNER TO <login>
;
GRANT DELETE ON TABLE sales.customers TO <login>
;
GRANT INSERT ON TABLE sales.customers TO <login>
;
GRANT REFERENCES ON TABLE sales.customers TO <login>
;
GRANT SELECT ON TABLE sales.customers TO <login>
;
GRANT TRIGGER ON TABLE sales.customers TO <login>
;
GRANT TRUNCATE ON TABLE sales.customers TO <login>
;
GRANT UPDATE ON TABLE sales.customers TO <login>
;
GRANT SELECT ON TABLE sales.customers TO sample_readonly
;
GRANT SELECT ON TABLE sales.customers TO sample_manager WITH GRANT OPTION
;
GRANT UPDATE ON TABLE sales.customers TO sample_manager WITH GRANT OPTION
;
SET ROLE sample_manager
;
GRANT SELECT ON TABLE sales.customers TO sample_clerk
;
RESET ROLE
;
GRANT SELECT (customer_id) ON TABLE sales.customers TO sample_manager WITH GRANT OPTION
;
GRANT SELECT (customer_code) ON TABLE sales.customers TO sample_manager WITH GRANT OPTION
;
GRANT SELECT (name) ON TABLE sales.customers TO sample_manager WITH GRANT OPTION
;
GRANT SELECT (email) ON TABLE sales.customers TO sample_manager WITH GRANT OPTION
;
GRANT SELECT (phone) ON TABLE sales.customers TO sample_manager WITH GRANT OPTION
;
GRANT UPDATE (phone) ON TABLE sales.customers TO sample_manager WITH GRANT OPTION
;
SET ROLE sample_manager
;
GRANT UPDATE (phone) ON TABLE sales.customers TO sample_clerk
;
RESET ROLE
;
GRANT UPDATE ("CustomerNote") ON TABLE sales.customers TO sample_manager WITH GRANT OPTION
;
SET ROLE sample_manager
;
GRANT UPDATE ("CustomerNote") ON TABLE sales.customers TO sample_clerk
;
RESET ROLE
;
CREATE TABLE sales.line_change_log
(
    log_id                          bigint GENERATED ALWAYS AS IDENTITY (SEQUENCE NAME sales.line_change_log_log_id_seq START WITH 1 INCREMENT BY 1 MINVALUE 1 MAXVALUE 9223372036854775807 CACHE 1) NOT NULL,
    operation                       text NOT NULL,
    row_count                       bigint,
    logged_at                       timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT line_change_log_pkey PRIMARY KEY (log_id)
)
;
COMMENT ON TABLE sales.line_change_log IS '受注明細の文単位の変更記録'
;
ALTER TABLE sales.line_change_log OWNER TO <login>
;
GRANT DELETE ON TABLE sales.line_change_log TO <login>
;
GRANT INSERT ON TABLE sales.line_change_log TO <login>
;
GRANT REFERENCES ON TABLE sales.line_change_log TO <login>
;
GRANT SELECT ON TABLE sales.line_change_log TO <login>
;
GRANT TRIGGER ON TABLE sales.line_change_log TO <login>
;
GRANT TRUNCATE ON TABLE sales.line_change_log TO <login>
;
GRANT UPDATE ON TABLE sales.line_change_log TO <login>
;
GRANT SELECT ON TABLE sales.line_change_log TO sample_readonly
;
CREATE TABLE sales.order_audit
(
    audit_id                        bigint GENERATED ALWAYS AS IDENTITY (SEQUENCE NAME sales.order_audit_audit_id_seq START WITH 1 INCREMENT BY 1 MINVALUE 1 MAXVALUE 9223372036854775807 CACHE 1) NOT NULL,
    order_id                        bigint NOT NULL,
    action                          character(1) NOT NULL,
    old_status                      sales.order_status,
    new_status                      sales.order_status,
    changed_at                      timestamp with time zone DEFAULT now() NOT NULL,
    changed_by                      name DEFAULT CURRENT_USER NOT NULL,
    CONSTRAINT order_audit_pkey PRIMARY KEY (audit_id),
    CONSTRAINT order_audit_action_check CHECK ((action = ANY (ARRAY['I'::bpchar, 'U'::bpchar, 'D'::bpchar])))
)
;
COMMENT ON TABLE sales.order_audit IS '受注の変更履歴（トリガーで記録、削除不可のルール付き）'
;
ALTER TABLE sales.order_audit OWNER TO <login>
;
GRANT DELETE ON TABLE sales.order_audit TO <login>
;
GRANT INSERT ON TABLE sales.order_audit TO <login>
;
GRANT REFERENCES ON TABLE sales.order_audit TO <login>
;
GRANT SELECT ON TABLE sales.order_audit TO <login>
;
GRANT TRIGGER ON TABLE sales.order_audit TO <login>
;
GRANT TRUNCATE ON TABLE sales.order_audit TO <login>
;
GRANT UPDATE ON TABLE sales.order_audit TO <login>
;
GRANT SELECT ON TABLE sales.order_audit TO sample_readonly
;
CREATE TABLE sales.order_lines
(
    order_id                        bigint NOT NULL,
    line_no                         smallint NOT NULL,
    product_id                      integer NOT NULL,
    quantity                        integer NOT NULL,
    unit_price                      numeric(12,2) NOT NULL,
    discount                        numeric(4,3) DEFAULT 0 NOT NULL,
    CONSTRAINT order_lines_pkey PRIMARY KEY (order_id, line_no),
    CONSTRAINT order_lines_discount_check CHECK (((discount >= (0)::numeric) AND (discount <= 0.5))),
    CONSTRAINT order_lines_line_no_check CHECK ((line_no > 0)),
    CONSTRAINT order_lines_quantity_check CHECK ((quantity > 0))
)
;
COMMENT ON TABLE sales.order_lines IS '受注明細'
;
COMMENT ON COLUMN sales.order_lines.discount IS '値引率（0～0.5）'
;
ALTER TABLE sales.order_lines OWNER TO <login>
;
GRANT DELETE ON TABLE sales.order_lines TO <login>
;
GRANT INSERT ON TABLE sales.order_lines TO <login>
;
GRANT REFERENCES ON TABLE sales.order_lines TO <login>
;
GRANT SELECT ON TABLE sales.order_lines TO <login>
;
GRANT TRIGGER ON TABLE sales.order_lines TO <login>
;
GRANT TRUNCATE ON TABLE sales.order_lines TO <login>
;
GRANT UPDATE ON TABLE sales.order_lines TO <login>
;
GRANT SELECT ON TABLE sales.order_lines TO sample_readonly
;
GRANT DELETE ON TABLE sales.order_lines TO sample_sales
;
GRANT INSERT ON TABLE sales.order_lines TO sample_sales
;
GRANT SELECT ON TABLE sales.order_lines TO sample_sales
;
GRANT UPDATE ON TABLE sales.order_lines TO sample_sales
;
CREATE SEQUENCE IF NOT EXISTS "sales"."orders_order_id_seq"
START WITH 1
INCREMENT BY 1
MINVALUE 1
MAXVALUE 9223372036854775807
CACHE 1
NO CYCLE
;
CREATE TABLE sales.orders
(
    order_id                        bigint DEFAULT nextval('sales.orders_order_id_seq'::regclass) NOT NULL,
    customer_id                     integer NOT NULL,
    sales_rep                       integer,
    order_date                      date NOT NULL,
    ship_date                       date,
    status                          sales.order_status DEFAULT 'draft'::sales.order_status NOT NULL,
    ship_to                         sales.address,
    "order memo"                    text,
    "user"                          text NOT NULL,
    total                           sales.money_amount,
    CONSTRAINT orders_pkey PRIMARY KEY (order_id),
    CONSTRAINT orders_ship_after_order CHECK (((ship_date IS NULL) OR (ship_date >= order_date)))
)
;
COMMENT ON TABLE sales.orders IS '受注'
;
COMMENT ON COLUMN sales.orders.sales_rep IS '担当営業の社員番号'
;
COMMENT ON COLUMN sales.orders."order memo" IS '受注メモ（空白を含む列名）'
;
COMMENT ON COLUMN sales.orders."user" IS '入力した利用者（予約語の列名）'
;
COMMENT ON COLUMN sales.orders.total IS '受注合計金額（明細から計算）'
;
ALTER TABLE sales.orders OWNER TO <login>
;
GRANT DELETE ON TABLE sales.orders TO <login>
;
GRANT INSERT ON TABLE sales.orders TO <login>
;
GRANT REFERENCES ON TABLE sales.orders TO <login>
;
GRANT SELECT ON TABLE sales.orders TO <login>
;
GRANT TRIGGER ON TABLE sales.orders TO <login>
;
GRANT TRUNCATE ON TABLE sales.orders TO <login>
;
GRANT UPDATE ON TABLE sales.orders TO <login>
;
GRANT SELECT ON TABLE sales.orders TO sample_readonly
;
GRANT DELETE ON TABLE sales.orders TO sample_sales
;
GRANT INSERT ON TABLE sales.orders TO sample_sales
;
GRANT SELECT ON TABLE sales.orders TO sample_sales
;
GRANT UPDATE ON TABLE sales.orders TO sample_sales
;
CREATE TABLE sales.price_history
(
    price_history_id                bigint GENERATED ALWAYS AS IDENTITY (SEQUENCE NAME sales.price_history_price_history_id_seq START WITH 1 INCREMENT BY 1 MINVALUE 1 MAXVALUE 9223372036854775807 CACHE 1) NOT NULL,
    product_id                      integer NOT NULL,
    valid_during                    daterange NOT NULL,
    price                           numeric(12,2) NOT NULL,
    CONSTRAINT price_history_pkey PRIMARY KEY (price_history_id),
    CONSTRAINT price_history_no_overlap EXCLUDE USING gist (product_id WITH =, valid_during WITH &&),
    CONSTRAINT price_history_price_check CHECK ((price >= (0)::numeric))
)
;
COMMENT ON TABLE sales.price_history IS '価格履歴（同じ商品の期間の重複は排他制約で禁止）'
;
ALTER TABLE sales.price_history OWNER TO <login>
;
GRANT DELETE ON TABLE sales.price_history TO <login>
;
GRANT INSERT ON TABLE sales.price_history TO <login>
;
GRANT REFERENCES ON TABLE sales.price_history TO <login>
;
GRANT SELECT ON TABLE sales.price_history TO <login>
;
GRANT TRIGGER ON TABLE sales.price_history TO <login>
;
GRANT TRUNCATE ON TABLE sales.price_history TO <login>
;
GRANT UPDATE ON TABLE sales.price_history TO <login>
;
GRANT SELECT ON TABLE sales.price_history TO sample_readonly
;
CREATE TABLE sales.product_categories
(
    category_id                     smallint NOT NULL,
    name                            text NOT NULL,
    parent_id                       smallint,
    "order"                         integer DEFAULT 0 NOT NULL,
    CONSTRAINT product_categories_pkey PRIMARY KEY (category_id),
    CONSTRAINT product_categories_name_key UNIQUE (name)
)
;
COMMENT ON TABLE sales.product_categories IS '商品分類'
;
COMMENT ON COLUMN sales.product_categories."order" IS '表示順（予約語の列名）'
;
ALTER TABLE sales.product_categories OWNER TO <login>
;
GRANT DELETE ON TABLE sales.product_categories TO <login>
;
GRANT INSERT ON TABLE sales.product_categories TO <login>
;
GRANT REFERENCES ON TABLE sales.product_categories TO <login>
;
GRANT SELECT ON TABLE sales.product_categories TO <login>
;
GRANT TRIGGER ON TABLE sales.product_categories TO <login>
;
GRANT TRUNCATE ON TABLE sales.product_categories TO <login>
;
GRANT UPDATE ON TABLE sales.product_categories TO <login>
;
GRANT SELECT ON TABLE sales.product_categories TO sample_readonly
;
CREATE TABLE sales.products
(
    product_id                      integer GENERATED BY DEFAULT AS IDENTITY (SEQUENCE NAME sales.products_product_id_seq START WITH 1 INCREMENT BY 1 MINVALUE 1 MAXVALUE 2147483647 CACHE 1) NOT NULL,
    sku                             character varying(20) NOT NULL,
    name                            text NOT NULL,
    category_id                     smallint,
    price                           sales.money_amount,
    cost                            numeric(12,2),
    price_with_tax                  numeric(12,0) GENERATED ALWAYS AS (round(((price)::numeric * 1.10))) STORED,
    "size ""inch"""                 numeric(5,1),
    dimensions                      inventory.dimensions,
    attributes                      jsonb DEFAULT '{}'::jsonb NOT NULL,
    discontinued                    boolean DEFAULT false NOT NULL,
    CONSTRAINT products_pkey PRIMARY KEY (product_id),
    CONSTRAINT products_sku_key UNIQUE (sku),
    CONSTRAINT products_cost_below_price CHECK (((cost IS NULL) OR (cost <= (price)::numeric)))
)
WITH (fillfactor=90)
;
COMMENT ON TABLE sales.products IS '商品マスター'
;
COMMENT ON COLUMN sales.products.sku IS '商品コード（SKU）'
;
COMMENT ON COLUMN sales.products.price IS '販売単価（税抜）'
;
COMMENT ON COLUMN sales.products.price_with_tax IS '税込価格（生成列）'
;
COMMENT ON COLUMN sales.products."size ""inch""" IS '画面サイズ（インチ、名前に二重引用符を含む列）'
;
COMMENT ON COLUMN sales.products.attributes IS '商品属性（JSON）'
;
ALTER TABLE sales.products OWNER TO <login>
;
GRANT DELETE ON TABLE sales.products TO <login>
;
GRANT INSERT ON TABLE sales.products TO <login>
;
GRANT REFERENCES ON TABLE sales.products TO <login>
;
GRANT SELECT ON TABLE sales.products TO <login>
;
GRANT TRIGGER ON TABLE sales.products TO <login>
;
GRANT TRUNCATE ON TABLE sales.products TO <login>
;
GRANT UPDATE ON TABLE sales.products TO <login>
;
GRANT SELECT ON TABLE sales.products TO sample_readonly
;
GRANT SELECT ON TABLE sales.products TO sample_manager
;
-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):
--   ドメイン sales.email_address
--   ドメイン sales.money_amount
CREATE OR REPLACE VIEW sales.order_summary
    (order_id,order_date,status,customer_code,顧客名,担当者,total,"order memo")
AS
 SELECT o.order_id,
    o.order_date,
    o.status,
    c.customer_code,
    c.name AS "顧客名",
    e."氏名" AS "担当者",
    o.total,
    o."order memo"
   FROM ((sales.orders o
     JOIN sales.customers c ON ((c.customer_id = o.customer_id)))
     LEFT JOIN hr."社員" e ON ((e."社員番号" = o.sales_rep)))
;
COMMENT ON VIEW sales.order_summary IS '受注一覧（顧客名と担当者名付き）'
;
COMMENT ON COLUMN sales.order_summary.顧客名 IS '顧客の会社名'
;
ALTER VIEW sales.order_summary OWNER TO <login>
;
GRANT DELETE ON TABLE sales.order_summary TO <login>
;
GRANT INSERT ON TABLE sales.order_summary TO <login>
;
GRANT REFERENCES ON TABLE sales.order_summary TO <login>
;
GRANT SELECT ON TABLE sales.order_summary TO <login>
;
GRANT TRIGGER ON TABLE sales.order_summary TO <login>
;
GRANT TRUNCATE ON TABLE sales.order_summary TO <login>
;
GRANT UPDATE ON TABLE sales.order_summary TO <login>
;
GRANT SELECT ON TABLE sales.order_summary TO sample_readonly
;
CREATE OR REPLACE VIEW sales.preferred_customers
    (customer_id,customer_code,name,email,rank,credit_limit)
    WITH (check_option=local)
AS
 SELECT customers.customer_id,
    customers.customer_code,
    customers.name,
    customers.email,
    customers.rank,
    customers.credit_limit
   FROM sales.customers
  WHERE (customers.rank = ANY (ARRAY['gold'::sales.customer_rank, 'platinum'::sales.customer_rank]))
;
COMMENT ON VIEW sales.preferred_customers IS '優良顧客（更新可能、検査オプション付き）'
;
ALTER VIEW sales.preferred_customers OWNER TO <login>
;
GRANT DELETE ON TABLE sales.preferred_customers TO <login>
;
GRANT INSERT ON TABLE sales.preferred_customers TO <login>
;
GRANT REFERENCES ON TABLE sales.preferred_customers TO <login>
;
GRANT SELECT ON TABLE sales.preferred_customers TO <login>
;
GRANT TRIGGER ON TABLE sales.preferred_customers TO <login>
;
GRANT TRUNCATE ON TABLE sales.preferred_customers TO <login>
;
GRANT UPDATE ON TABLE sales.preferred_customers TO <login>
;
GRANT SELECT ON TABLE sales.preferred_customers TO sample_readonly
;
SET check_function_bodies = false
;
CREATE OR REPLACE PROCEDURE sales.cancel_order(IN p_order_id bigint, IN p_reason text DEFAULT NULL::text)
 LANGUAGE plpgsql
AS $procedure$
    BEGIN
        UPDATE sales.orders
           SET status = 'cancelled',
               "order memo" = coalesce(p_reason, "order memo")
         WHERE order_id = p_order_id
           AND status IN ('draft', 'confirmed');
        IF NOT FOUND THEN
            RAISE EXCEPTION '受注 % は取り消せません', p_order_id;
        END IF;
    END
    $procedure$
;
RESET check_function_bodies
;
COMMENT ON PROCEDURE sales.cancel_order(bigint,pg_catalog.text) IS '受注を取り消す（出荷前のみ）'
;
ALTER PROCEDURE sales.cancel_order(bigint,pg_catalog.text) OWNER TO <login>
;
GRANT EXECUTE ON PROCEDURE sales.cancel_order(bigint,pg_catalog.text) TO public
;
GRANT EXECUTE ON PROCEDURE sales.cancel_order(bigint,pg_catalog.text) TO <login>
;
GRANT EXECUTE ON PROCEDURE sales.cancel_order(bigint,pg_catalog.text) TO sample_manager
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION sales.customer_stats(p_customer_id integer, OUT order_count bigint, OUT total_amount numeric, OUT last_order date)
 RETURNS record
 LANGUAGE sql
 STABLE
AS $function$
        SELECT count(*), coalesce(sum(total), 0), max(order_date)
        FROM sales.orders
        WHERE customer_id = p_customer_id AND status <> 'cancelled'
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION sales.customer_stats(integer) IS '顧客ごとの受注件数、合計金額、最終受注日'
;
ALTER FUNCTION sales.customer_stats(integer) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION sales.customer_stats(integer) TO public
;
GRANT EXECUTE ON FUNCTION sales.customer_stats(integer) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION sales.join_codes(sep text, VARIADIC codes text[])
 RETURNS text
 LANGUAGE sql
 IMMUTABLE
AS $function$ SELECT array_to_string(codes, sep) $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION sales.join_codes(pg_catalog.text,pg_catalog._text) IS 'コードを区切り文字でつなぐ（可変長引数）'
;
ALTER FUNCTION sales.join_codes(pg_catalog.text,pg_catalog._text) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION sales.join_codes(pg_catalog.text,pg_catalog._text) TO public
;
GRANT EXECUTE ON FUNCTION sales.join_codes(pg_catalog.text,pg_catalog._text) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION sales.log_line_statement()
 RETURNS trigger
 LANGUAGE plpgsql
AS $function$
    DECLARE
        n bigint;
    BEGIN
        IF TG_OP = 'INSERT' THEN
            SELECT count(*) INTO n FROM new_rows;
        END IF;
        INSERT INTO sales.line_change_log (operation, row_count) VALUES (TG_OP, n);
        RETURN NULL;
    END
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION sales.log_line_statement() IS '受注明細の文単位の変更を記録するトリガー関数'
;
ALTER FUNCTION sales.log_line_statement() OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION sales.log_line_statement() TO public
;
GRANT EXECUTE ON FUNCTION sales.log_line_statement() TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION sales.log_order_change()
 RETURNS trigger
 LANGUAGE plpgsql
AS $function$
    BEGIN
        IF TG_OP = 'INSERT' THEN
            INSERT INTO sales.order_audit (order_id, action, new_status) VALUES (NEW.order_id, 'I', NEW.status);
            RETURN NEW;
        ELSIF TG_OP = 'UPDATE' THEN
            INSERT INTO sales.order_audit (order_id, action, old_status, new_status)
            VALUES (NEW.order_id, 'U', OLD.status, NEW.status);
            RETURN NEW;
        ELSE
            INSERT INTO sales.order_audit (order_id, action, old_status) VALUES (OLD.order_id, 'D', OLD.status);
            RETURN OLD;
        END IF;
    END
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION sales.log_order_change() IS '受注の変更を履歴に記録するトリガー関数'
;
ALTER FUNCTION sales.log_order_change() OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION sales.log_order_change() TO public
;
GRANT EXECUTE ON FUNCTION sales.log_order_change() TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION sales.normalize_range(INOUT lo numeric, INOUT hi numeric)
 RETURNS record
 LANGUAGE plpgsql
 IMMUTABLE
AS $function$
    BEGIN
        IF lo > hi THEN
            SELECT hi, lo INTO lo, hi;
        END IF;
    END
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION sales.normalize_range(numeric,numeric) IS '下限と上限が逆なら入れ替える'
;
ALTER FUNCTION sales.normalize_range(numeric,numeric) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION sales.normalize_range(numeric,numeric) TO public
;
GRANT EXECUTE ON FUNCTION sales.normalize_range(numeric,numeric) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION sales.order_summary_delete()
 RETURNS trigger
 LANGUAGE plpgsql
AS $function$
    BEGIN
        CALL sales.cancel_order(OLD.order_id, '一覧から取り消し');
        RETURN OLD;
    END
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION sales.order_summary_delete() IS '受注一覧からの削除を受注の取り消しに置き換えるトリガー関数'
;
ALTER FUNCTION sales.order_summary_delete() OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION sales.order_summary_delete() TO public
;
GRANT EXECUTE ON FUNCTION sales.order_summary_delete() TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION sales.order_total(p_order_id bigint)
 RETURNS numeric
 LANGUAGE sql
 STABLE
AS $function$
        SELECT coalesce(sum(round(quantity * unit_price * (1 - discount), 2)), 0)
        FROM sales.order_lines
        WHERE order_id = p_order_id
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION sales.order_total(bigint) IS '受注明細から受注合計を計算する'
;
ALTER FUNCTION sales.order_total(bigint) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION sales.order_total(bigint) TO public
;
GRANT EXECUTE ON FUNCTION sales.order_total(bigint) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION sales.price_with_tax(price numeric, rate numeric DEFAULT 0.10)
 RETURNS numeric
 LANGUAGE sql
 IMMUTABLE PARALLEL SAFE
AS $function$ SELECT round(price * (1 + rate)) $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION sales.price_with_tax(numeric,numeric) IS '税込価格を求める（税率の既定値は10%）'
;
ALTER FUNCTION sales.price_with_tax(numeric,numeric) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION sales.price_with_tax(numeric,numeric) TO public
;
GRANT EXECUTE ON FUNCTION sales.price_with_tax(numeric,numeric) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION sales.top_customers(p_limit integer DEFAULT 10, p_since date DEFAULT NULL::date)
 RETURNS TABLE(customer_id integer, customer_name text, order_count bigint, total_amount numeric)
 LANGUAGE plpgsql
 STABLE
AS $function$
    BEGIN
        RETURN QUERY
            SELECT c.customer_id, c.name, count(o.order_id), sum(o.total)::numeric
            FROM sales.customers c
            JOIN sales.orders o ON o.customer_id = c.customer_id
            WHERE o.status <> 'cancelled'
              AND (p_since IS NULL OR o.order_date >= p_since)
            GROUP BY c.customer_id, c.name
            ORDER BY sum(o.total) DESC, c.customer_id
            LIMIT p_limit;
    END
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION sales.top_customers(integer,pg_catalog.date) IS '売上上位の顧客（表を返す関数）'
;
ALTER FUNCTION sales.top_customers(integer,pg_catalog.date) OWNER TO sample_manager
;
GRANT EXECUTE ON FUNCTION sales.top_customers(integer,pg_catalog.date) TO public
;
GRANT EXECUTE ON FUNCTION sales.top_customers(integer,pg_catalog.date) TO sample_manager
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION sales.weighted_avg_final(state numeric[])
 RETURNS numeric
 LANGUAGE sql
 IMMUTABLE PARALLEL SAFE
AS $function$ SELECT CASE WHEN state[2] = 0 THEN NULL ELSE round(state[1] / state[2], 4) END $function$
;
RESET check_function_bodies
;
ALTER FUNCTION sales.weighted_avg_final(numeric[]) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION sales.weighted_avg_final(numeric[]) TO public
;
GRANT EXECUTE ON FUNCTION sales.weighted_avg_final(numeric[]) TO <login>
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION sales.weighted_avg_step(state numeric[], value numeric, weight numeric)
 RETURNS numeric[]
 LANGUAGE sql
 IMMUTABLE PARALLEL SAFE
AS $function$
        SELECT CASE WHEN value IS NULL OR weight IS NULL THEN state
                    ELSE ARRAY[state[1] + value * weight, state[2] + weight] END
    $function$
;
RESET check_function_bodies
;
ALTER FUNCTION sales.weighted_avg_step(numeric[],numeric,numeric) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION sales.weighted_avg_step(numeric[],numeric,numeric) TO public
;
GRANT EXECUTE ON FUNCTION sales.weighted_avg_step(numeric[],numeric,numeric) TO <login>
;
CREATE OR REPLACE AGGREGATE sales.weighted_avg(value numeric, weight numeric) (
    SFUNC = sales.weighted_avg_step,
    STYPE = numeric[],
    FINALFUNC = sales.weighted_avg_final,
    INITCOND = '{0,0}'
)
;
COMMENT ON AGGREGATE sales.weighted_avg(numeric,numeric) IS '加重平均（集約関数）'
;
ALTER AGGREGATE sales.weighted_avg(numeric,numeric) OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION sales.weighted_avg(numeric,numeric) TO public
;
GRANT EXECUTE ON FUNCTION sales.weighted_avg(numeric,numeric) TO <login>
;
CREATE TYPE sales.address
AS (
    postal_code                   text,
    prefecture                    text,
    city                          text,
    street                        text
)
;
COMMENT ON TYPE sales.address IS '住所（郵便番号、都道府県、市区町村、番地）'
;
COMMENT ON COLUMN sales.address.postal_code IS '郵便番号'
;
COMMENT ON COLUMN sales.address.prefecture IS '都道府県'
;
ALTER TYPE sales.address OWNER TO <login>
;
GRANT USAGE ON TYPE sales.address TO public
;
GRANT USAGE ON TYPE sales.address TO <login>
;
CREATE TYPE sales.customer_rank
AS ENUM (
    'bronze',
    'silver',
    'gold',
    'platinum'
)
;
COMMENT ON TYPE sales.customer_rank IS '顧客ランク'
;
ALTER TYPE sales.customer_rank OWNER TO <login>
;
GRANT USAGE ON TYPE sales.customer_rank TO public
;
GRANT USAGE ON TYPE sales.customer_rank TO <login>
;
CREATE TYPE sales.order_status
AS ENUM (
    'draft',
    'confirmed',
    'shipped',
    'delivered',
    'cancelled'
)
;
COMMENT ON TYPE sales.order_status IS '受注の状態'
;
ALTER TYPE sales.order_status OWNER TO <login>
;
GRANT USAGE ON TYPE sales.order_status TO public
;
GRANT USAGE ON TYPE sales.order_status TO <login>
;
GRANT USAGE ON TYPE sales.order_status TO sample_staff
;
CREATE TYPE sales.price_range
AS RANGE (
    SUBTYPE = "numeric"
  , SUBTYPE_OPCLASS = numeric_ops
)
;
COMMENT ON TYPE sales.price_range IS '価格帯'
;
ALTER TYPE sales.price_range OWNER TO <login>
;
GRANT USAGE ON TYPE sales.price_range TO public
;
GRANT USAGE ON TYPE sales.price_range TO <login>
;
CREATE SEQUENCE sales.customers_customer_id_seq
AS integer
INCREMENT 1
START 1
NO MAXVALUE
NO MINVALUE
NO CYCLE 
CACHE 1
OWNED BY NONE
;
SELECT pg_catalog.setval('sales.customers_customer_id_seq', 2000, true)
;
ALTER SEQUENCE sales.customers_customer_id_seq OWNER TO <login>
;
GRANT SELECT ON SEQUENCE sales.customers_customer_id_seq TO <login>
;
GRANT UPDATE ON SEQUENCE sales.customers_customer_id_seq TO <login>
;
GRANT USAGE ON SEQUENCE sales.customers_customer_id_seq TO <login>
;
CREATE SEQUENCE sales.orders_order_id_seq
INCREMENT 1
START 1
NO MAXVALUE
NO MINVALUE
NO CYCLE 
CACHE 1
OWNED BY NONE
;
SELECT pg_catalog.setval('sales.orders_order_id_seq', 10000, true)
;
ALTER SEQUENCE sales.orders_order_id_seq OWNER TO <login>
;
GRANT SELECT ON SEQUENCE sales.orders_order_id_seq TO <login>
;
GRANT UPDATE ON SEQUENCE sales.orders_order_id_seq TO <login>
;
GRANT USAGE ON SEQUENCE sales.orders_order_id_seq TO <login>
;
GRANT SELECT ON SEQUENCE sales.orders_order_id_seq TO sample_sales
;
GRANT USAGE ON SEQUENCE sales.orders_order_id_seq TO sample_sales
;
CREATE SEQUENCE sales.ticket_no_seq
AS integer
INCREMENT 10
START 100
MAXVALUE 999990
MINVALUE 100
CYCLE 
CACHE 5
OWNED BY NONE
;
COMMENT ON SEQUENCE sales.ticket_no_seq IS '問い合わせ番号（循環する独立シーケンス）'
;
ALTER SEQUENCE sales.ticket_no_seq OWNER TO <login>
;
GRANT SELECT ON SEQUENCE sales.ticket_no_seq TO <login>
;
GRANT UPDATE ON SEQUENCE sales.ticket_no_seq TO <login>
;
GRANT USAGE ON SEQUENCE sales.ticket_no_seq TO <login>
;
GRANT USAGE ON SEQUENCE sales.ticket_no_seq TO sample_staff
;
-- このスクリプトが必要とする、出力されなかったオブジェクト(実行する前に作成して下さい):
--   ドメイン sales.money_amount
CREATE TABLE 経理.請求書
(
    請求番号                        bigint DEFAULT nextval('"経理"."請求番号_seq"'::regclass) NOT NULL,
    order_id                        bigint NOT NULL,
    請求日                          date NOT NULL,
    金額                            sales.money_amount,
    支払期限                        date NOT NULL,
    入金済                          boolean DEFAULT false NOT NULL,
    CONSTRAINT 請求書_pkey PRIMARY KEY ("請求番号"),
    CONSTRAINT 請求書_order_id_key UNIQUE (order_id),
    CONSTRAINT 請求書_支払期限_check CHECK (("支払期限" >= "請求日"))
)
;
COMMENT ON TABLE 経理.請求書 IS '請求書'
;
COMMENT ON COLUMN 経理.請求書.請求番号 IS '請求番号（独立シーケンスから採番）'
;
COMMENT ON COLUMN 経理.請求書.入金済 IS '入金を確認したら真'
;
ALTER TABLE 経理.請求書 OWNER TO <login>
;
GRANT DELETE ON TABLE 経理.請求書 TO <login>
;
GRANT INSERT ON TABLE 経理.請求書 TO <login>
;
GRANT REFERENCES ON TABLE 経理.請求書 TO <login>
;
GRANT SELECT ON TABLE 経理.請求書 TO <login>
;
GRANT TRIGGER ON TABLE 経理.請求書 TO <login>
;
GRANT TRUNCATE ON TABLE 経理.請求書 TO <login>
;
GRANT UPDATE ON TABLE 経理.請求書 TO <login>
;
GRANT SELECT ON TABLE 経理.請求書 TO sample_auditor
;
GRANT UPDATE (入金済) ON TABLE 経理.請求書 TO sample_auditor
;
SET check_function_bodies = false
;
CREATE OR REPLACE FUNCTION 経理."請求額の確認"()
 RETURNS trigger
 LANGUAGE plpgsql
AS $function$
    BEGIN
        IF NEW."金額" <> (SELECT total FROM sales.orders WHERE order_id = NEW.order_id) THEN
            RAISE EXCEPTION '請求書 % の金額が受注 % の合計と一致しません', NEW."請求番号", NEW.order_id;
        END IF;
        RETURN NULL;
    END
    $function$
;
RESET check_function_bodies
;
COMMENT ON FUNCTION 経理.請求額の確認() IS '請求金額と受注合計の一致を確認するトリガー関数'
;
ALTER FUNCTION 経理.請求額の確認() OWNER TO <login>
;
GRANT EXECUTE ON FUNCTION 経理.請求額の確認() TO public
;
GRANT EXECUTE ON FUNCTION 経理.請求額の確認() TO <login>
;
CREATE SEQUENCE 経理.請求番号_seq
INCREMENT 1
START 2025000001
NO MAXVALUE
NO MINVALUE
NO CYCLE 
CACHE 1
OWNED BY NONE
;
SELECT pg_catalog.setval('経理.請求番号_seq', 2025007000, true)
;
COMMENT ON SEQUENCE 経理.請求番号_seq IS '請求番号の採番（列に所属しない）'
;
ALTER SEQUENCE 経理.請求番号_seq OWNER TO <login>
;
GRANT SELECT ON SEQUENCE 経理.請求番号_seq TO <login>
;
GRANT UPDATE ON SEQUENCE 経理.請求番号_seq TO <login>
;
GRANT USAGE ON SEQUENCE 経理.請求番号_seq TO <login>
;
-- ==== 後続の文: すべての定義と行の後に実行します ====
-- ---- インデックス ----
CREATE INDEX "Orders 2019_Customer_idx"
ON "Archive"."Orders 2019"
USING btree
("Customer")
;
CREATE UNIQUE INDEX 社員_email_key
ON hr.社員
USING btree
(lower((email)::text))
WHERE (is_active)
;
COMMENT ON INDEX hr."社員_email_key" IS '在籍社員のメールアドレスの一意性（部分・式索引）'
;
CREATE INDEX 社員_入社日_idx
ON hr.社員
USING brin
(入社日)
;
CREATE INDEX 社員_部署_氏名_idx
ON hr.社員
USING btree
(部署コード, 氏名)
;
COMMENT ON INDEX hr."社員_部署_氏名_idx" IS '部署別の氏名順'
;
CREATE INDEX stock_movements_moved_at_brin
ON inventory.stock_movements
USING brin
(moved_at)
WITH (pages_per_range='32')
;
COMMENT ON INDEX inventory."stock_movements_moved_at_brin" IS '入出庫日時（BRIN索引、各パーティションに作られる）'
;
CREATE INDEX stock_movements_product_idx
ON inventory.stock_movements
USING btree
(product_id, warehouse_id)
;
CREATE INDEX warehouses_location_gist
ON inventory.warehouses
USING gist
(location)
;
COMMENT ON INDEX inventory."warehouses_location_gist" IS '倉庫の位置（GiST索引）'
;
CREATE INDEX "ContactHistory_customer_idx"
ON sales."ContactHistory"
USING btree
(customer_id, "ContactedAt")
;
CREATE INDEX customers_email_hash
ON sales.customers
USING hash
(email)
;
COMMENT ON INDEX sales."customers_email_hash" IS 'メールアドレスの等価検索（ハッシュ索引）'
;
CREATE UNIQUE INDEX customers_email_lower_key
ON sales.customers
USING btree
(lower((email)::text))
;
COMMENT ON INDEX sales."customers_email_lower_key" IS 'メールアドレスの一意性（大文字小文字を区別しない、式索引）'
;
CREATE INDEX customers_name_trgm
ON sales.customers
USING gin
(name public.gin_trgm_ops)
;
COMMENT ON INDEX sales."customers_name_trgm" IS '顧客名の部分一致検索（トライグラム）'
;
CREATE INDEX customers_tags_gin
ON sales.customers
USING gin
(tags)
;
CREATE INDEX order_lines_product_idx
ON sales.order_lines
USING btree
(product_id)
INCLUDE (quantity)
;
COMMENT ON INDEX sales."order_lines_product_idx" IS '商品別の明細（付加列付き）'
;
CREATE INDEX orders_customer_date_idx
ON sales.orders
USING btree
(customer_id, order_date DESC)
;
COMMENT ON INDEX sales."orders_customer_date_idx" IS '顧客別の受注日（複数列索引）'
;
CREATE INDEX orders_month_idx
ON sales.orders
USING btree
(date_trunc('month'::text, (order_date)::timestamp without time zone))
;
CREATE INDEX orders_open_idx
ON sales.orders
USING btree
(order_date)
WHERE (status = ANY (ARRAY['draft'::sales.order_status, 'confirmed'::sales.order_status]))
;
COMMENT ON INDEX sales."orders_open_idx" IS '未出荷の受注（部分索引）'
;
CREATE INDEX "orders_order memo_idx"
ON sales.orders
USING btree
("order memo")
WHERE ("order memo" IS NOT NULL)
;
CREATE INDEX orders_sales_rep_idx
ON sales.orders
USING btree
(sales_rep)
;
CREATE INDEX price_history_valid_spgist
ON sales.price_history
USING spgist
(valid_during)
;
CREATE INDEX products_active_idx
ON sales.products
USING btree
(name)
WHERE (NOT discontinued)
;
CREATE INDEX products_attributes_gin
ON sales.products
USING gin
(attributes jsonb_path_ops)
;
CREATE INDEX products_category_price_idx
ON sales.products
USING btree
(category_id, price DESC NULLS LAST)
WITH (fillfactor='80')
;
CREATE INDEX 請求書_未入金_idx
ON 経理.請求書
USING btree
(支払期限)
WHERE (NOT "入金済")
;
-- ---- 外部キー ----
ALTER TABLE hr.room_bookings ADD CONSTRAINT room_bookings_room_code_fkey FOREIGN KEY (room_code) REFERENCES hr.meeting_rooms(room_code) ON DELETE CASCADE
;
ALTER TABLE hr.room_bookings ADD CONSTRAINT room_bookings_社員番号_fkey FOREIGN KEY ("社員番号") REFERENCES hr."社員"("社員番号") ON DELETE SET NULL
;
ALTER TABLE hr.社員 ADD CONSTRAINT 社員_上司_fkey FOREIGN KEY ("上司") REFERENCES hr."社員"("社員番号") ON DELETE SET NULL
;
ALTER TABLE hr.社員 ADD CONSTRAINT 社員_部署コード_fkey FOREIGN KEY ("部署コード") REFERENCES hr."部署"("部署コード") ON UPDATE CASCADE ON DELETE RESTRICT
;
ALTER TABLE hr.部署 ADD CONSTRAINT 部署_親部署コード_fkey FOREIGN KEY ("親部署コード") REFERENCES hr."部署"("部署コード") ON UPDATE CASCADE
;
ALTER TABLE inventory.inspections ADD CONSTRAINT inspections_warehouse_id_fkey FOREIGN KEY (warehouse_id) REFERENCES inventory.warehouses(warehouse_id)
;
ALTER TABLE inventory.stock ADD CONSTRAINT stock_product_id_fkey FOREIGN KEY (product_id) REFERENCES sales.products(product_id)
;
ALTER TABLE inventory.stock ADD CONSTRAINT stock_warehouse_id_fkey FOREIGN KEY (warehouse_id) REFERENCES inventory.warehouses(warehouse_id)
;
ALTER TABLE inventory.stock_movements ADD CONSTRAINT stock_movements_warehouse_id_product_id_fkey FOREIGN KEY (warehouse_id, product_id) REFERENCES inventory.stock(warehouse_id, product_id) ON DELETE CASCADE
;
ALTER TABLE sales.cart_sessions ADD CONSTRAINT cart_sessions_customer_id_fkey FOREIGN KEY (customer_id) REFERENCES sales.customers(customer_id) ON DELETE CASCADE
;
ALTER TABLE sales."ContactHistory" ADD CONSTRAINT "ContactHistory_customer_id_fkey" FOREIGN KEY (customer_id) REFERENCES sales.customers(customer_id) ON DELETE CASCADE
;
ALTER TABLE sales.order_lines ADD CONSTRAINT order_lines_order_id_fkey FOREIGN KEY (order_id) REFERENCES sales.orders(order_id) ON DELETE CASCADE
;
ALTER TABLE sales.order_lines ADD CONSTRAINT order_lines_product_fk FOREIGN KEY (product_id) REFERENCES sales.products(product_id) DEFERRABLE INITIALLY DEFERRED
;
ALTER TABLE sales.orders ADD CONSTRAINT orders_customer_id_fkey FOREIGN KEY (customer_id) REFERENCES sales.customers(customer_id) ON DELETE RESTRICT
;
ALTER TABLE sales.orders ADD CONSTRAINT orders_sales_rep_fkey FOREIGN KEY (sales_rep) REFERENCES hr."社員"("社員番号") ON DELETE SET NULL
;
ALTER TABLE sales.price_history ADD CONSTRAINT price_history_product_id_fkey FOREIGN KEY (product_id) REFERENCES sales.products(product_id) ON DELETE CASCADE
;
ALTER TABLE sales.product_categories ADD CONSTRAINT product_categories_parent_id_fkey FOREIGN KEY (parent_id) REFERENCES sales.product_categories(category_id) ON DELETE SET NULL
;
ALTER TABLE sales.products ADD CONSTRAINT products_category_id_fkey FOREIGN KEY (category_id) REFERENCES sales.product_categories(category_id) ON UPDATE CASCADE
;
ALTER TABLE 経理.請求書 ADD CONSTRAINT 請求書_order_id_fkey FOREIGN KEY (order_id) REFERENCES sales.orders(order_id) ON DELETE CASCADE
;
-- ---- トリガー ----
CREATE TRIGGER "Read Only Guard"
BEFORE INSERT OR DELETE OR UPDATE 
ON "Archive"."Memo ""Draft"""
FOR EACH ROW
EXECUTE PROCEDURE "Archive"."Reject Change"()
;
ALTER TABLE "Archive"."Memo ""Draft""" DISABLE TRIGGER "Read Only Guard"
;
CREATE TRIGGER "Read Only Guard"
BEFORE INSERT OR DELETE OR UPDATE 
ON "Archive"."Orders 2019"
FOR EACH ROW
EXECUTE PROCEDURE "Archive"."Reject Change"()
;
CREATE TRIGGER 社員_更新日時
BEFORE UPDATE 
ON hr.社員
FOR EACH ROW
EXECUTE PROCEDURE hr.set_updated_at()
;
COMMENT ON TRIGGER 社員_更新日時 ON hr.社員 IS '更新のたびに updated_at を設定する'
;
CREATE TRIGGER stock_movements_check
BEFORE INSERT OR UPDATE 
ON inventory.stock_movements
FOR EACH ROW
EXECUTE PROCEDURE inventory.check_stock_movement()
;
CREATE TRIGGER order_lines_log_change
AFTER DELETE OR UPDATE OR TRUNCATE 
ON sales.order_lines
EXECUTE PROCEDURE sales.log_line_statement()
;
CREATE TRIGGER order_lines_log_insert
AFTER INSERT 
ON sales.order_lines
REFERENCING NEW TABLE AS new_rows
EXECUTE PROCEDURE sales.log_line_statement()
;
COMMENT ON TRIGGER order_lines_log_insert ON sales.order_lines IS '文単位で追加件数を記録する'
;
CREATE TRIGGER order_summary_cancel
INSTEAD OF DELETE 
ON sales.order_summary
FOR EACH ROW
EXECUTE PROCEDURE sales.order_summary_delete()
;
COMMENT ON TRIGGER order_summary_cancel ON sales.order_summary IS '一覧から削除すると受注を取り消す'
;
CREATE TRIGGER orders_audit_insert_delete
AFTER INSERT OR DELETE 
ON sales.orders
FOR EACH ROW
EXECUTE PROCEDURE sales.log_order_change()
;
COMMENT ON TRIGGER orders_audit_insert_delete ON sales.orders IS '受注の追加と削除を履歴に記録する'
;
CREATE TRIGGER orders_audit_status
AFTER UPDATE OF status 
ON sales.orders
FOR EACH ROW
WHEN (old.status IS DISTINCT FROM new.status)
EXECUTE PROCEDURE sales.log_order_change()
;
COMMENT ON TRIGGER orders_audit_status ON sales.orders IS '受注の状態の変化を履歴に記録する'
;
CREATE CONSTRAINT TRIGGER 請求額の確認
AFTER INSERT OR UPDATE OF 金額, order_id 
ON 経理.請求書
DEFERRABLE 
INITIALLY DEFERRED
FOR EACH ROW
EXECUTE PROCEDURE 経理.請求額の確認()
;
-- ---- ルール ----
CREATE OR REPLACE RULE employee_directory_update AS
ON UPDATE TO hr.employee_directory
DO INSTEAD
UPDATE hr."社員" SET "氏名" = new."氏名", email = new.email
  WHERE ("社員"."社員番号" = old."社員番号");
;
COMMENT ON RULE employee_directory_update ON hr.employee_directory IS '名簿の更新を社員表へ反映する'
;
CREATE OR REPLACE RULE order_audit_no_delete AS
ON DELETE TO sales.order_audit
DO INSTEAD
NOTHING;
;
COMMENT ON RULE order_audit_no_delete ON sales.order_audit IS '変更履歴の削除を無視する'
;
CREATE OR REPLACE RULE order_audit_no_update AS
ON UPDATE TO sales.order_audit
DO INSTEAD
NOTHING;
;
CREATE OR REPLACE RULE 顧客ランク変更 AS
ON UPDATE TO sales.customers
WHERE
old.rank IS DISTINCT FROM new.rank
DO 
INSERT INTO sales."ContactHistory" (customer_id, "ContactedAt", "user", channel, "Summary")
  VALUES (new.customer_id, LOCALTIMESTAMP, CURRENT_USER, 'Web'::text, ((('ランク変更: '::text || old.rank) || ' → '::text) || new.rank));
;
COMMENT ON RULE 顧客ランク変更 ON sales.customers IS '顧客ランクの変更を連絡履歴に残す'
;
-- ---- シーケンス ----
SELECT pg_catalog.setval('"hr"."room_bookings_booking_id_seq"', 960, true)
;
SELECT pg_catalog.setval('"hr"."社員_社員番号_seq"', 1200, true)
;
SELECT pg_catalog.setval('hr.room_bookings_booking_id_seq', 960, true)
;
ALTER SEQUENCE hr.room_bookings_booking_id_seq OWNER TO sample_hr
;
GRANT SELECT ON SEQUENCE hr.room_bookings_booking_id_seq TO sample_hr
;
GRANT UPDATE ON SEQUENCE hr.room_bookings_booking_id_seq TO sample_hr
;
GRANT USAGE ON SEQUENCE hr.room_bookings_booking_id_seq TO sample_hr
;
SELECT pg_catalog.setval('hr.社員_社員番号_seq', 1200, true)
;
ALTER SEQUENCE hr.社員_社員番号_seq OWNER TO <login>
;
GRANT SELECT ON SEQUENCE hr.社員_社員番号_seq TO <login>
;
GRANT UPDATE ON SEQUENCE hr.社員_社員番号_seq TO <login>
;
GRANT USAGE ON SEQUENCE hr.社員_社員番号_seq TO <login>
;
ALTER SEQUENCE "inventory"."stock_movements_movement_id_seq" OWNER TO <login>
;
ALTER SEQUENCE "inventory"."stock_movements_movement_id_seq" OWNED BY inventory.stock_movements."movement_id"
;
SELECT pg_catalog.setval('"inventory"."stock_movements_movement_id_seq"', 20000, true)
;
ALTER SEQUENCE inventory.stock_movements_movement_id_seq OWNED BY inventory.stock_movements.movement_id
;
SELECT pg_catalog.setval('"sales"."ContactHistory_ContactID_seq"', 3000, true)
;
ALTER SEQUENCE "sales"."customers_customer_id_seq" OWNER TO <login>
;
ALTER SEQUENCE "sales"."customers_customer_id_seq" OWNED BY sales.customers."customer_id"
;
SELECT pg_catalog.setval('"sales"."customers_customer_id_seq"', 2000, true)
;
SELECT pg_catalog.setval('"sales"."line_change_log_log_id_seq"', 1, true)
;
SELECT pg_catalog.setval('"sales"."order_audit_audit_id_seq"', 10005, true)
;
ALTER SEQUENCE "sales"."orders_order_id_seq" OWNER TO <login>
;
ALTER SEQUENCE "sales"."orders_order_id_seq" OWNED BY sales.orders."order_id"
;
SELECT pg_catalog.setval('"sales"."orders_order_id_seq"', 10000, true)
;
SELECT pg_catalog.setval('"sales"."price_history_price_history_id_seq"', 1500, true)
;
SELECT pg_catalog.setval('"sales"."products_product_id_seq"', 500, true)
;
SELECT pg_catalog.setval('sales."ContactHistory_ContactID_seq"', 3000, true)
;
ALTER SEQUENCE sales."ContactHistory_ContactID_seq" OWNER TO <login>
;
GRANT SELECT ON SEQUENCE sales."ContactHistory_ContactID_seq" TO <login>
;
GRANT UPDATE ON SEQUENCE sales."ContactHistory_ContactID_seq" TO <login>
;
GRANT USAGE ON SEQUENCE sales."ContactHistory_ContactID_seq" TO <login>
;
ALTER SEQUENCE sales.customers_customer_id_seq OWNED BY sales.customers.customer_id
;
SELECT pg_catalog.setval('sales.line_change_log_log_id_seq', 1, true)
;
ALTER SEQUENCE sales.line_change_log_log_id_seq OWNER TO <login>
;
GRANT SELECT ON SEQUENCE sales.line_change_log_log_id_seq TO <login>
;
GRANT UPDATE ON SEQUENCE sales.line_change_log_log_id_seq TO <login>
;
GRANT USAGE ON SEQUENCE sales.line_change_log_log_id_seq TO <login>
;
SELECT pg_catalog.setval('sales.order_audit_audit_id_seq', 10005, true)
;
ALTER SEQUENCE sales.order_audit_audit_id_seq OWNER TO <login>
;
GRANT SELECT ON SEQUENCE sales.order_audit_audit_id_seq TO <login>
;
GRANT UPDATE ON SEQUENCE sales.order_audit_audit_id_seq TO <login>
;
GRANT USAGE ON SEQUENCE sales.order_audit_audit_id_seq TO <login>
;
ALTER SEQUENCE sales.orders_order_id_seq OWNED BY sales.orders.order_id
;
SELECT pg_catalog.setval('sales.price_history_price_history_id_seq', 1500, true)
;
ALTER SEQUENCE sales.price_history_price_history_id_seq OWNER TO <login>
;
GRANT SELECT ON SEQUENCE sales.price_history_price_history_id_seq TO <login>
;
GRANT UPDATE ON SEQUENCE sales.price_history_price_history_id_seq TO <login>
;
GRANT USAGE ON SEQUENCE sales.price_history_price_history_id_seq TO <login>
;
SELECT pg_catalog.setval('sales.products_product_id_seq', 500, true)
;
ALTER SEQUENCE sales.products_product_id_seq OWNER TO <login>
;
GRANT SELECT ON SEQUENCE sales.products_product_id_seq TO <login>
;
GRANT UPDATE ON SEQUENCE sales.products_product_id_seq TO <login>
;
GRANT USAGE ON SEQUENCE sales.products_product_id_seq TO <login>
;
-- ---- 出力済みのオブジェクト ----
-- テーブル "Archive"."Memo ""Draft""" (インデックスを含む)
-- 制約 "Memo ""Draft""_pkey" ON "Archive"."Memo ""Draft"""
-- テーブル "Archive"."Orders 2019" (インデックスを含む)
-- 制約 "Orders 2019_pkey" ON "Archive"."Orders 2019"
-- インデックス "Archive"."Orders 2019_Customer_idx"
-- ルーチン "Archive"."Reject Change"()
-- トリガー "Read Only Guard" ON "Archive"."Memo ""Draft"""
-- トリガー "Read Only Guard" ON "Archive"."Orders 2019"
-- シーケンス "Archive"."Legacy Counter"
-- テーブル hr.meeting_rooms (インデックスを含む)
-- 制約 meeting_rooms_pkey ON hr.meeting_rooms
-- 制約 meeting_rooms_name_key ON hr.meeting_rooms
-- 制約 meeting_rooms_capacity_check ON hr.meeting_rooms
-- テーブル hr.room_bookings (インデックスを含む)
-- 制約 room_bookings_pkey ON hr.room_bookings
-- 制約 room_bookings_no_overlap ON hr.room_bookings
-- 制約 room_bookings_room_code_fkey ON hr.room_bookings
-- 制約 room_bookings_社員番号_fkey ON hr.room_bookings
-- テーブル hr.社員 (インデックスを含む)
-- 制約 社員_pkey ON hr.社員
-- 制約 社員_上司_check ON hr.社員
-- 制約 社員_上司_fkey ON hr.社員
-- 制約 社員_入社日_check ON hr.社員
-- 制約 社員_給与_check ON hr.社員
-- 制約 社員_部署コード_fkey ON hr.社員
-- インデックス hr.社員_email_key
-- インデックス hr.社員_入社日_idx
-- インデックス hr.社員_部署_氏名_idx
-- テーブル hr.部署 (インデックスを含む)
-- 制約 部署_pkey ON hr.部署
-- 制約 部署_部署名_key ON hr.部署
-- 制約 部署_予算_check ON hr.部署
-- 制約 部署_親部署コード_fkey ON hr.部署
-- ビュー hr.department_tree
-- ビュー hr.employee_directory
-- ビュー hr.部署別人数
-- ルーチン hr.department_headcount(character)
-- ルーチン hr.set_updated_at()
-- ルーチン hr.time_subtype_diff(time without time zone,time without time zone)
-- ルーチン hr.勤続年数(pg_catalog.date,pg_catalog.date)
-- 型 hr.time_slot
-- トリガー 社員_更新日時 ON hr.社員
-- シーケンス hr.room_bookings_booking_id_seq
-- シーケンス hr.社員_社員番号_seq
-- ルール employee_directory_update ON hr.employee_directory
-- テーブル inventory.inspections (インデックスを含む)
-- 制約 inspections_pkey ON inventory.inspections
-- 制約 inspections_warehouse_id_fkey ON inventory.inspections
-- テーブル inventory.stock (インデックスを含む)
-- 制約 stock_pkey ON inventory.stock
-- 制約 stock_product_id_fkey ON inventory.stock
-- 制約 stock_quantity_check ON inventory.stock
-- 制約 stock_reorder_level_check ON inventory.stock
-- 制約 stock_warehouse_id_fkey ON inventory.stock
-- テーブル inventory.stock_movements (インデックスを含む)
-- 制約 stock_movements_pkey ON inventory.stock_movements
-- 制約 stock_movements_quantity_check ON inventory.stock_movements
-- 制約 stock_movements_warehouse_id_product_id_fkey ON inventory.stock_movements
-- インデックス inventory.stock_movements_moved_at_brin
-- インデックス inventory.stock_movements_product_idx
-- テーブル inventory.stock_movements_2025q1 (インデックスを含む)
-- 制約 stock_movements_2025q1_pkey ON inventory.stock_movements_2025q1
-- 制約 stock_movements_quantity_check ON inventory.stock_movements_2025q1
-- インデックス inventory.stock_movements_2025q1_moved_at_idx
-- インデックス inventory.stock_movements_2025q1_product_id_warehouse_id_idx
-- テーブル inventory.stock_movements_2025q2 (インデックスを含む)
-- 制約 stock_movements_2025q2_pkey ON inventory.stock_movements_2025q2
-- 制約 stock_movements_quantity_check ON inventory.stock_movements_2025q2
-- インデックス inventory.stock_movements_2025q2_moved_at_idx
-- インデックス inventory.stock_movements_2025q2_product_id_warehouse_id_idx
-- テーブル inventory.stock_movements_2025q3 (インデックスを含む)
-- 制約 stock_movements_2025q3_pkey ON inventory.stock_movements_2025q3
-- 制約 stock_movements_quantity_check ON inventory.stock_movements_2025q3
-- インデックス inventory.stock_movements_2025q3_moved_at_idx
-- インデックス inventory.stock_movements_2025q3_product_id_warehouse_id_idx
-- テーブル inventory.stock_movements_2025q4 (インデックスを含む)
-- 制約 stock_movements_2025q4_pkey ON inventory.stock_movements_2025q4
-- 制約 stock_movements_quantity_check ON inventory.stock_movements_2025q4
-- インデックス inventory.stock_movements_2025q4_moved_at_idx
-- インデックス inventory.stock_movements_2025q4_product_id_warehouse_id_idx
-- テーブル inventory.stock_movements_default (インデックスを含む)
-- 制約 stock_movements_default_pkey ON inventory.stock_movements_default
-- 制約 stock_movements_quantity_check ON inventory.stock_movements_default
-- インデックス inventory.stock_movements_default_moved_at_idx
-- インデックス inventory.stock_movements_default_product_id_warehouse_id_idx
-- テーブル inventory.warehouses (インデックスを含む)
-- 制約 warehouses_pkey ON inventory.warehouses
-- 制約 warehouses_code_key ON inventory.warehouses
-- インデックス inventory.warehouses_location_gist
-- テーブル inventory.冷蔵点検 (インデックスを含む)
-- 制約 冷蔵点検_温度_check ON inventory.冷蔵点検
-- ビュー inventory.stock_overview
-- ルーチン inventory.check_stock_movement()
-- ルーチン inventory.low_stock(smallint)
-- ルーチン inventory.stock_of(integer)
-- ルーチン inventory.stock_of(smallint,integer)
-- ルーチン inventory.transfer_stock(smallint,smallint,integer,integer,integer)
-- 型 inventory.dimensions
-- トリガー stock_movements_check ON inventory.stock_movements
-- シーケンス inventory.stock_movements_movement_id_seq
-- ビュー public.pg_stat_statements
-- ビュー public.pg_stat_statements_info
-- ルーチン public.cash_dist(pg_catalog.money,pg_catalog.money)
-- ルーチン public.date_dist(pg_catalog.date,pg_catalog.date)
-- ルーチン public.float4_dist(real,real)
-- ルーチン public.float8_dist(double precision,double precision)
-- ルーチン public.gbt_bit_compress(pg_catalog.internal)
-- ルーチン public.gbt_bit_consistent(pg_catalog.internal,bit,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_bit_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_bit_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_bit_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal)
-- ルーチン public.gbt_bit_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_bool_compress(pg_catalog.internal)
-- ルーチン public.gbt_bool_consistent(pg_catalog.internal,boolean,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_bool_fetch(pg_catalog.internal)
-- ルーチン public.gbt_bool_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_bool_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_bool_same(public.gbtreekey2,public.gbtreekey2,pg_catalog.internal)
-- ルーチン public.gbt_bool_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_bpchar_compress(pg_catalog.internal)
-- ルーチン public.gbt_bpchar_consistent(pg_catalog.internal,character,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_bytea_compress(pg_catalog.internal)
-- ルーチン public.gbt_bytea_consistent(pg_catalog.internal,pg_catalog.bytea,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_bytea_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_bytea_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_bytea_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal)
-- ルーチン public.gbt_bytea_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_cash_compress(pg_catalog.internal)
-- ルーチン public.gbt_cash_consistent(pg_catalog.internal,pg_catalog.money,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_cash_distance(pg_catalog.internal,pg_catalog.money,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_cash_fetch(pg_catalog.internal)
-- ルーチン public.gbt_cash_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_cash_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_cash_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal)
-- ルーチン public.gbt_cash_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_date_compress(pg_catalog.internal)
-- ルーチン public.gbt_date_consistent(pg_catalog.internal,pg_catalog.date,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_date_distance(pg_catalog.internal,pg_catalog.date,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_date_fetch(pg_catalog.internal)
-- ルーチン public.gbt_date_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_date_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_date_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal)
-- ルーチン public.gbt_date_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_decompress(pg_catalog.internal)
-- ルーチン public.gbt_enum_compress(pg_catalog.internal)
-- ルーチン public.gbt_enum_consistent(pg_catalog.internal,pg_catalog.anyenum,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_enum_fetch(pg_catalog.internal)
-- ルーチン public.gbt_enum_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_enum_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_enum_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal)
-- ルーチン public.gbt_enum_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_float4_compress(pg_catalog.internal)
-- ルーチン public.gbt_float4_consistent(pg_catalog.internal,real,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_float4_distance(pg_catalog.internal,real,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_float4_fetch(pg_catalog.internal)
-- ルーチン public.gbt_float4_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_float4_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_float4_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal)
-- ルーチン public.gbt_float4_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_float8_compress(pg_catalog.internal)
-- ルーチン public.gbt_float8_consistent(pg_catalog.internal,double precision,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_float8_distance(pg_catalog.internal,double precision,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_float8_fetch(pg_catalog.internal)
-- ルーチン public.gbt_float8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_float8_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_float8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal)
-- ルーチン public.gbt_float8_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_inet_compress(pg_catalog.internal)
-- ルーチン public.gbt_inet_consistent(pg_catalog.internal,pg_catalog.inet,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_inet_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_inet_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_inet_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal)
-- ルーチン public.gbt_inet_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_int2_compress(pg_catalog.internal)
-- ルーチン public.gbt_int2_consistent(pg_catalog.internal,smallint,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_int2_distance(pg_catalog.internal,smallint,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_int2_fetch(pg_catalog.internal)
-- ルーチン public.gbt_int2_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_int2_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_int2_same(public.gbtreekey4,public.gbtreekey4,pg_catalog.internal)
-- ルーチン public.gbt_int2_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_int4_compress(pg_catalog.internal)
-- ルーチン public.gbt_int4_consistent(pg_catalog.internal,integer,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_int4_distance(pg_catalog.internal,integer,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_int4_fetch(pg_catalog.internal)
-- ルーチン public.gbt_int4_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_int4_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_int4_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal)
-- ルーチン public.gbt_int4_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_int8_compress(pg_catalog.internal)
-- ルーチン public.gbt_int8_consistent(pg_catalog.internal,bigint,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_int8_distance(pg_catalog.internal,bigint,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_int8_fetch(pg_catalog.internal)
-- ルーチン public.gbt_int8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_int8_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_int8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal)
-- ルーチン public.gbt_int8_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_intv_compress(pg_catalog.internal)
-- ルーチン public.gbt_intv_consistent(pg_catalog.internal,interval,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_intv_decompress(pg_catalog.internal)
-- ルーチン public.gbt_intv_distance(pg_catalog.internal,interval,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_intv_fetch(pg_catalog.internal)
-- ルーチン public.gbt_intv_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_intv_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_intv_same(public.gbtreekey32,public.gbtreekey32,pg_catalog.internal)
-- ルーチン public.gbt_intv_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_macad8_compress(pg_catalog.internal)
-- ルーチン public.gbt_macad8_consistent(pg_catalog.internal,pg_catalog.macaddr8,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_macad8_fetch(pg_catalog.internal)
-- ルーチン public.gbt_macad8_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_macad8_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_macad8_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal)
-- ルーチン public.gbt_macad8_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_macad_compress(pg_catalog.internal)
-- ルーチン public.gbt_macad_consistent(pg_catalog.internal,pg_catalog.macaddr,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_macad_fetch(pg_catalog.internal)
-- ルーチン public.gbt_macad_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_macad_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_macad_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal)
-- ルーチン public.gbt_macad_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_numeric_compress(pg_catalog.internal)
-- ルーチン public.gbt_numeric_consistent(pg_catalog.internal,numeric,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_numeric_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_numeric_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_numeric_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal)
-- ルーチン public.gbt_numeric_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_oid_compress(pg_catalog.internal)
-- ルーチン public.gbt_oid_consistent(pg_catalog.internal,pg_catalog.oid,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_oid_distance(pg_catalog.internal,pg_catalog.oid,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_oid_fetch(pg_catalog.internal)
-- ルーチン public.gbt_oid_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_oid_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_oid_same(public.gbtreekey8,public.gbtreekey8,pg_catalog.internal)
-- ルーチン public.gbt_oid_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_text_compress(pg_catalog.internal)
-- ルーチン public.gbt_text_consistent(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_text_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_text_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_text_same(public.gbtreekey_var,public.gbtreekey_var,pg_catalog.internal)
-- ルーチン public.gbt_text_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_time_compress(pg_catalog.internal)
-- ルーチン public.gbt_time_consistent(pg_catalog.internal,time without time zone,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_time_distance(pg_catalog.internal,time without time zone,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_time_fetch(pg_catalog.internal)
-- ルーチン public.gbt_time_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_time_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_time_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal)
-- ルーチン public.gbt_time_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_timetz_compress(pg_catalog.internal)
-- ルーチン public.gbt_timetz_consistent(pg_catalog.internal,time with time zone,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_ts_compress(pg_catalog.internal)
-- ルーチン public.gbt_ts_consistent(pg_catalog.internal,timestamp without time zone,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_ts_distance(pg_catalog.internal,timestamp without time zone,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_ts_fetch(pg_catalog.internal)
-- ルーチン public.gbt_ts_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_ts_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_ts_same(public.gbtreekey16,public.gbtreekey16,pg_catalog.internal)
-- ルーチン public.gbt_ts_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_tstz_compress(pg_catalog.internal)
-- ルーチン public.gbt_tstz_consistent(pg_catalog.internal,timestamp with time zone,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_tstz_distance(pg_catalog.internal,timestamp with time zone,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_uuid_compress(pg_catalog.internal)
-- ルーチン public.gbt_uuid_consistent(pg_catalog.internal,pg_catalog.uuid,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gbt_uuid_fetch(pg_catalog.internal)
-- ルーチン public.gbt_uuid_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_uuid_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_uuid_same(public.gbtreekey32,public.gbtreekey32,pg_catalog.internal)
-- ルーチン public.gbt_uuid_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gbt_var_decompress(pg_catalog.internal)
-- ルーチン public.gbt_var_fetch(pg_catalog.internal)
-- ルーチン public.gbtreekey16_in(pg_catalog.cstring)
-- ルーチン public.gbtreekey16_out(public.gbtreekey16)
-- ルーチン public.gbtreekey2_in(pg_catalog.cstring)
-- ルーチン public.gbtreekey2_out(public.gbtreekey2)
-- ルーチン public.gbtreekey32_in(pg_catalog.cstring)
-- ルーチン public.gbtreekey32_out(public.gbtreekey32)
-- ルーチン public.gbtreekey4_in(pg_catalog.cstring)
-- ルーチン public.gbtreekey4_out(public.gbtreekey4)
-- ルーチン public.gbtreekey8_in(pg_catalog.cstring)
-- ルーチン public.gbtreekey8_out(public.gbtreekey8)
-- ルーチン public.gbtreekey_var_in(pg_catalog.cstring)
-- ルーチン public.gbtreekey_var_out(public.gbtreekey_var)
-- ルーチン public.gin_extract_query_trgm(pg_catalog.text,pg_catalog.internal,smallint,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gin_extract_value_trgm(pg_catalog.text,pg_catalog.internal)
-- ルーチン public.gin_trgm_consistent(pg_catalog.internal,smallint,pg_catalog.text,integer,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gin_trgm_triconsistent(pg_catalog.internal,smallint,pg_catalog.text,integer,pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gtrgm_compress(pg_catalog.internal)
-- ルーチン public.gtrgm_consistent(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gtrgm_decompress(pg_catalog.internal)
-- ルーチン public.gtrgm_distance(pg_catalog.internal,pg_catalog.text,smallint,pg_catalog.oid,pg_catalog.internal)
-- ルーチン public.gtrgm_in(pg_catalog.cstring)
-- ルーチン public.gtrgm_options(pg_catalog.internal)
-- ルーチン public.gtrgm_out(public.gtrgm)
-- ルーチン public.gtrgm_penalty(pg_catalog.internal,pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gtrgm_picksplit(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.gtrgm_same(public.gtrgm,public.gtrgm,pg_catalog.internal)
-- ルーチン public.gtrgm_union(pg_catalog.internal,pg_catalog.internal)
-- ルーチン public.int2_dist(smallint,smallint)
-- ルーチン public.int4_dist(integer,integer)
-- ルーチン public.int8_dist(bigint,bigint)
-- ルーチン public.interval_dist(interval,interval)
-- ルーチン public.oid_dist(pg_catalog.oid,pg_catalog.oid)
-- ルーチン public.pg_stat_statements(boolean)
-- ルーチン public.pg_stat_statements_info()
-- ルーチン public.pg_stat_statements_reset(pg_catalog.oid,pg_catalog.oid,bigint)
-- ルーチン public.set_limit(real)
-- ルーチン public.show_limit()
-- ルーチン public.show_trgm(pg_catalog.text)
-- ルーチン public.similarity(pg_catalog.text,pg_catalog.text)
-- ルーチン public.similarity_dist(pg_catalog.text,pg_catalog.text)
-- ルーチン public.similarity_op(pg_catalog.text,pg_catalog.text)
-- ルーチン public.strict_word_similarity(pg_catalog.text,pg_catalog.text)
-- ルーチン public.strict_word_similarity_commutator_op(pg_catalog.text,pg_catalog.text)
-- ルーチン public.strict_word_similarity_dist_commutator_op(pg_catalog.text,pg_catalog.text)
-- ルーチン public.strict_word_similarity_dist_op(pg_catalog.text,pg_catalog.text)
-- ルーチン public.strict_word_similarity_op(pg_catalog.text,pg_catalog.text)
-- ルーチン public.time_dist(time without time zone,time without time zone)
-- ルーチン public.ts_dist(timestamp without time zone,timestamp without time zone)
-- ルーチン public.tstz_dist(timestamp with time zone,timestamp with time zone)
-- ルーチン public.word_similarity(pg_catalog.text,pg_catalog.text)
-- ルーチン public.word_similarity_commutator_op(pg_catalog.text,pg_catalog.text)
-- ルーチン public.word_similarity_dist_commutator_op(pg_catalog.text,pg_catalog.text)
-- ルーチン public.word_similarity_dist_op(pg_catalog.text,pg_catalog.text)
-- ルーチン public.word_similarity_op(pg_catalog.text,pg_catalog.text)
-- 型 public.gbtreekey16
-- 型 public.gbtreekey2
-- 型 public.gbtreekey32
-- 型 public.gbtreekey4
-- 型 public.gbtreekey8
-- 型 public.gbtreekey_var
-- 型 public.gtrgm
-- ビュー reporting."Product Ranking"
-- テーブル sales.cart_sessions (インデックスを含む)
-- 制約 cart_sessions_pkey ON sales.cart_sessions
-- 制約 cart_sessions_customer_id_fkey ON sales.cart_sessions
-- テーブル sales."ContactHistory" (インデックスを含む)
-- 制約 "ContactHistory_pkey" ON sales."ContactHistory"
-- 制約 "ContactHistory_channel_check" ON sales."ContactHistory"
-- 制約 "ContactHistory_customer_id_fkey" ON sales."ContactHistory"
-- インデックス sales."ContactHistory_customer_idx"
-- テーブル sales.customers (インデックスを含む)
-- 制約 customers_pkey ON sales.customers
-- 制約 customers_code_key ON sales.customers
-- 制約 customers_phone_check ON sales.customers
-- インデックス sales.customers_email_hash
-- インデックス sales.customers_email_lower_key
-- インデックス sales.customers_name_trgm
-- インデックス sales.customers_tags_gin
-- テーブル sales.line_change_log (インデックスを含む)
-- 制約 line_change_log_pkey ON sales.line_change_log
-- テーブル sales.order_audit (インデックスを含む)
-- 制約 order_audit_pkey ON sales.order_audit
-- 制約 order_audit_action_check ON sales.order_audit
-- テーブル sales.order_lines (インデックスを含む)
-- 制約 order_lines_pkey ON sales.order_lines
-- 制約 order_lines_discount_check ON sales.order_lines
-- 制約 order_lines_line_no_check ON sales.order_lines
-- 制約 order_lines_order_id_fkey ON sales.order_lines
-- 制約 order_lines_product_fk ON sales.order_lines
-- 制約 order_lines_quantity_check ON sales.order_lines
-- インデックス sales.order_lines_product_idx
-- テーブル sales.orders (インデックスを含む)
-- 制約 orders_pkey ON sales.orders
-- 制約 orders_customer_id_fkey ON sales.orders
-- 制約 orders_sales_rep_fkey ON sales.orders
-- 制約 orders_ship_after_order ON sales.orders
-- インデックス sales.orders_customer_date_idx
-- インデックス sales.orders_month_idx
-- インデックス sales.orders_open_idx
-- インデックス sales."orders_order memo_idx"
-- インデックス sales.orders_sales_rep_idx
-- テーブル sales.price_history (インデックスを含む)
-- 制約 price_history_pkey ON sales.price_history
-- 制約 price_history_no_overlap ON sales.price_history
-- 制約 price_history_price_check ON sales.price_history
-- 制約 price_history_product_id_fkey ON sales.price_history
-- インデックス sales.price_history_valid_spgist
-- テーブル sales.product_categories (インデックスを含む)
-- 制約 product_categories_pkey ON sales.product_categories
-- 制約 product_categories_name_key ON sales.product_categories
-- 制約 product_categories_parent_id_fkey ON sales.product_categories
-- テーブル sales.products (インデックスを含む)
-- 制約 products_pkey ON sales.products
-- 制約 products_sku_key ON sales.products
-- 制約 products_category_id_fkey ON sales.products
-- 制約 products_cost_below_price ON sales.products
-- インデックス sales.products_active_idx
-- インデックス sales.products_attributes_gin
-- インデックス sales.products_category_price_idx
-- ビュー sales.order_summary
-- ビュー sales.preferred_customers
-- ルーチン sales.cancel_order(bigint,pg_catalog.text)
-- ルーチン sales.customer_stats(integer)
-- ルーチン sales.join_codes(pg_catalog.text,pg_catalog._text)
-- ルーチン sales.log_line_statement()
-- ルーチン sales.log_order_change()
-- ルーチン sales.normalize_range(numeric,numeric)
-- ルーチン sales.order_summary_delete()
-- ルーチン sales.order_total(bigint)
-- ルーチン sales.price_with_tax(numeric,numeric)
-- ルーチン sales.top_customers(integer,pg_catalog.date)
-- ルーチン sales.weighted_avg_final(numeric[])
-- ルーチン sales.weighted_avg_step(numeric[],numeric,numeric)
-- ルーチン sales.weighted_avg(numeric,numeric)
-- 型 sales.address
-- 型 sales.customer_rank
-- 型 sales.order_status
-- 型 sales.price_range
-- トリガー order_lines_log_change ON sales.order_lines
-- トリガー order_lines_log_insert ON sales.order_lines
-- トリガー order_summary_cancel ON sales.order_summary
-- トリガー orders_audit_insert_delete ON sales.orders
-- トリガー orders_audit_status ON sales.orders
-- シーケンス sales."ContactHistory_ContactID_seq"
-- シーケンス sales.customers_customer_id_seq
-- シーケンス sales.line_change_log_log_id_seq
-- シーケンス sales.order_audit_audit_id_seq
-- シーケンス sales.orders_order_id_seq
-- シーケンス sales.price_history_price_history_id_seq
-- シーケンス sales.products_product_id_seq
-- シーケンス sales.ticket_no_seq
-- ルール order_audit_no_delete ON sales.order_audit
-- ルール order_audit_no_update ON sales.order_audit
-- ルール 顧客ランク変更 ON sales.customers
-- テーブル 経理.請求書 (インデックスを含む)
-- 制約 請求書_pkey ON 経理.請求書
-- 制約 請求書_order_id_key ON 経理.請求書
-- 制約 請求書_order_id_fkey ON 経理.請求書
-- 制約 請求書_支払期限_check ON 経理.請求書
-- インデックス 経理.請求書_未入金_idx
-- ルーチン 経理.請求額の確認()
-- トリガー 請求額の確認 ON 経理.請求書
-- シーケンス 経理.請求番号_seq
-- ==== 後続の文ここまで (<n> バイト) ====
