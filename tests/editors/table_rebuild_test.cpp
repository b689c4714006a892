// The rebuild's statement list without a server: the order of its steps, the copy back by
// column number under the loaded names with the renames last, the grants under SET ROLE of
// their grantors in an order in which each grantor holds its grant option, and what the
// source page and a rebuild without backup leave out.
#include "editors/table_rebuild.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

TTableColumn Col(const QString &name, int pos, int attnum)
{
    TTableColumn c;
    c.Name = name;
    c.TypeName = "integer";
    c.LoadPos = pos;
    c.AttNum = attnum;
    return c;
}

TTableDef Loaded()
{
    TTableDef d;
    d.Schema = "s";
    d.Name = "t";
    d.Owner = "own";
    d.Columns << Col("id", 1, 1) << Col("a", 2, 3) << Col("b", 3, 4);
    d.Columns[0].PrimaryKey = true;
    d.Constraints << TTableConstraint{"t_pkey", QLatin1Char('p'), "PRIMARY KEY (id)", "", "", true, {}, {}};
    d.Sequences << TOwnedSequence{"s", "t_id_seq", "id", {"CREATE SEQUENCE s.t_id_seq", ";"}};
    return d;
}

TRebuildFacts Facts()
{
    TRebuildFacts f;
    f.BackupName = "t_bk";
    f.IndexLines << "CREATE INDEX i ON s.t USING btree (a)" << ";";
    f.TriggerLines << "CREATE TRIGGER tr BEFORE UPDATE ON s.t FOR EACH ROW EXECUTE FUNCTION s.f()" << ";";
    f.RuleLines << "CREATE RULE r AS ON DELETE TO s.t DO INSTEAD NOTHING" << ";";
    f.StatisticsLines << "CREATE STATISTICS s.st ON a, b FROM s.t" << ";";
    f.IncomingKeys << TIncomingKey{"\"o\".\"c\"", "c_fk", "FOREIGN KEY (tid) REFERENCES s.t(id)", ""};
    TRebuildView v1;
    v1.Schema = "s";
    v1.Name = "v1";
    v1.CreateLines << "CREATE VIEW \"s\".\"v1\" AS" << " SELECT a FROM s.t" << ";";
    TRebuildView v2 = v1;
    v2.Name = "v2";
    v2.Depth = 2;
    v2.CreateLines = QStringList{"CREATE VIEW \"s\".\"v2\" AS", " SELECT a FROM s.v1", ";"};
    f.Views << v1 << v2;
    f.Acl.Set = true;
    f.Acl.Owner = "own";
    // Listed before the grant that gives its grantor the option.
    f.Acl.Grants << TRebuildGrant{"g", "r", 0, {"INSERT"}, false, true}
                 << TRebuildGrant{"own", "own", 0, {"SELECT", "INSERT"}, false, true}
                 << TRebuildGrant{"own", "g", 0, {"INSERT"}, true, true}
                 << TRebuildGrant{"own", "", 4, {"SELECT"}, false, true}
                 << TRebuildGrant{"x", "r", 0, {"SELECT"}, false, false};
    f.IdentityValues << TIdentityValue{"a", "\"s\".\"t_a_seq\"", "41"};
    return f;
}

// Statements joined to one line each.
QStringList Statements(const QStringList &lines)
{
    QStringList out;
    QStringList cur;
    for (const QString &l : lines) {
        if (l == ";") {
            out << cur.join(' ');
            cur.clear();
        } else {
            cur << l;
        }
    }
    return out;
}

int IndexOf(const QStringList &st, const QString &start)
{
    for (int i = 0; i < st.size(); ++i)
        if (st[i].startsWith(start))
            return i;
    return -1;
}

TEST(TableRebuildTest, StepsComeInTheirOrder)
{
    TTableDef edited = Loaded();
    std::swap(edited.Columns[1], edited.Columns[2]);
    edited.Columns[2].Name = "a2"; // renamed as well
    TRebuildOptions opt(TNameLength::Utf8());
    opt.Prefix = "\"s\".";
    const QStringList lines = TableRebuildLines(Loaded(), edited, Facts(), opt);
    const QStringList st = Statements(lines);
    const QStringList order = {
        "ALTER SEQUENCE \"s\".\"t_id_seq\" OWNED BY NONE",
        "ALTER TABLE \"o\".\"c\" DROP CONSTRAINT \"c_fk\"",
        "DROP VIEW \"s\".\"v2\"",
        "DROP VIEW \"s\".\"v1\"",
        "CREATE TABLE \"s\".\"t_bk\" AS SELECT * FROM \"s\".\"t\"",
        "DROP TABLE \"s\".\"t\"",
        "CREATE TABLE \"s\".t",
        "ALTER TABLE \"s\".\"t\" OWNER TO \"own\"",
        "INSERT INTO \"s\".\"t\" (\"id\", \"b\", \"a\") OVERRIDING SYSTEM VALUE SELECT \"id\", \"b\", \"a\" FROM \"s\".\"t_bk\"",
        "SELECT setval('\"s\".\"t_a_seq\"', 41, true)",
        "ALTER SEQUENCE \"s\".\"t_id_seq\" OWNED BY \"s\".\"t\".\"id\"",
        "CREATE INDEX i",
        "CREATE TRIGGER tr",
        "CREATE RULE r",
        "CREATE STATISTICS s.st",
        "ALTER TABLE \"o\".\"c\" ADD CONSTRAINT \"c_fk\" FOREIGN KEY (tid)",
        "CREATE VIEW \"s\".\"v1\"",
        "CREATE VIEW \"s\".\"v2\"",
        "REVOKE ALL ON TABLE \"s\".\"t\" FROM \"own\"",
        "ALTER TABLE \"s\".\"t\" RENAME COLUMN \"a\" TO \"a2\"",
        "DROP TABLE \"s\".\"t_bk\"",
    };
    int last = -1;
    for (const QString &o : order) {
        const int at = IndexOf(st, o);
        EXPECT_GT(at, last) << o.toStdString() << "\n" << st.join('\n').toStdString();
        last = at;
    }
    const int b = IndexOf(lines, "    b ");
    const int a = IndexOf(lines, "    a ");
    EXPECT_TRUE(b >= 0 && a > b) << "the new order, the loaded names";
    EXPECT_EQ(IndexOf(st, "CREATE SEQUENCE"), -1) << "the owned sequence stands already";
    EXPECT_EQ(st.filter("DROP TABLE \"s\".\"t\"").size(), 1);
}

TEST(TableRebuildTest, GrantsFollowTheirGrantorsAndColumnsMapByNumber)
{
    TTableDef edited = Loaded();
    edited.Columns.removeAt(1); // a (attnum 3) deleted
    std::swap(edited.Columns[0], edited.Columns[1]);
    const QStringList st = Statements(TableRebuildLines(Loaded(), edited, Facts(), TRebuildOptions(TNameLength::Utf8())));
    const int revoke = IndexOf(st, "REVOKE ALL");
    ASSERT_GE(revoke, 0);
    const QStringList grants = st.mid(revoke, 9);
    const QStringList expected = {
        "REVOKE ALL ON TABLE \"s\".\"t\" FROM \"own\"",
        "GRANT SELECT, INSERT ON TABLE \"s\".\"t\" TO \"own\"",
        "GRANT INSERT ON TABLE \"s\".\"t\" TO \"g\" WITH GRANT OPTION",
        "GRANT SELECT (\"b\") ON TABLE \"s\".\"t\" TO PUBLIC",
        "SET ROLE \"g\"",
        "GRANT INSERT ON TABLE \"s\".\"t\" TO \"r\"",
        "RESET ROLE",
        "GRANT SELECT ON TABLE \"s\".\"t\" TO \"r\"", // x cannot be become: granted as the login
        "DROP TABLE \"s\".\"t_bk\"",
    };
    EXPECT_EQ(grants, expected);
    EXPECT_EQ(IndexOf(st, "SELECT setval"), -1) << "the identity column was deleted";
    EXPECT_EQ(GrantsRecordedAsLogin(Facts(), "s.t").size(), 1);
    EXPECT_TRUE(GrantsRecordedAsLogin(Facts(), "s.t").value(0).contains("x"));
    const int insert = IndexOf(st, "INSERT INTO");
    ASSERT_GE(insert, 0);
    EXPECT_EQ(st[insert], "INSERT INTO \"s\".\"t\" (\"b\", \"id\") OVERRIDING SYSTEM VALUE SELECT \"b\", \"id\" FROM \"s\".\"t_bk\"");
}

TEST(TableRebuildTest, SourcePageKeepsTheBackupAndWithoutBackupNoRowsMove)
{
    const QStringList source = {"CREATE TABLE s.t (id int)", ";"};
    TRebuildOptions opt(TNameLength::Utf8());
    opt.CopyBack = false;
    opt.KeepBackup = true;
    QStringList st = Statements(TableRebuildLines(Loaded(), Loaded(), Facts(), opt, &source));
    EXPECT_GE(IndexOf(st, "CREATE TABLE \"s\".\"t_bk\""), 0);
    EXPECT_GE(IndexOf(st, "CREATE TABLE s.t (id int)"), 0);
    EXPECT_EQ(IndexOf(st, "INSERT INTO"), -1);
    EXPECT_EQ(IndexOf(st, "DROP TABLE \"s\".\"t_bk\""), -1);

    TRebuildOptions none(TNameLength::Utf8());
    none.Backup = false;
    st = Statements(TableRebuildLines(Loaded(), Loaded(), Facts(), none));
    EXPECT_EQ(IndexOf(st, "CREATE TABLE \"s\".\"t_bk\""), -1);
    EXPECT_EQ(IndexOf(st, "INSERT INTO"), -1);
    EXPECT_EQ(st.filter("t_bk").size(), 0);

    TTableDef temp = Loaded();
    temp.Persistence = QLatin1Char('t');
    st = Statements(TableRebuildLines(temp, temp, Facts(), TRebuildOptions(TNameLength::Utf8())));
    EXPECT_GE(IndexOf(st, "CREATE TEMPORARY TABLE \"t_bk\" AS SELECT * FROM \"s\".\"t\""), 0);
}

TEST(TableRebuildTest, PrimaryKeyFollowsChangedMarks)
{
    TTableDef edited = Loaded();
    std::swap(edited.Columns[1], edited.Columns[2]);
    edited.Columns[0].PrimaryKey = false;
    edited.Columns[1].PrimaryKey = true; // b
    QStringList l = TableRebuildLines(Loaded(), edited, Facts(), TRebuildOptions(TNameLength::Utf8()));
    EXPECT_EQ(l.filter("CONSTRAINT t_pkey PRIMARY KEY (\"b\")").size(), 1) << l.join('\n').toStdString();
    for (TTableColumn &c : edited.Columns)
        c.PrimaryKey = false;
    l = TableRebuildLines(Loaded(), edited, Facts(), TRebuildOptions(TNameLength::Utf8()));
    EXPECT_EQ(l.filter("PRIMARY KEY").size(), 0);
}

TEST(TableRebuildTest, SettingsOfDeletedOrRetypedColumnsAreLeftOutAndDeferredChecksSettle)
{
    TRebuildFacts f = Facts();
    auto setting = [](const QString &column, bool typeBound, const QString &text) {
        return TTableSetting{column, typeBound, {text, ";"}};
    };
    f.Settings << setting("a", false, "ALTER TABLE s.t ALTER COLUMN a SET STATISTICS 10")
               << setting("b", true, "ALTER TABLE s.t ALTER COLUMN b SET STORAGE EXTERNAL")
               << setting("b", false, "ALTER TABLE s.t ALTER COLUMN b SET (n_distinct = 5)")
               << setting("id", true, "ALTER TABLE s.t ALTER COLUMN id SET STORAGE PLAIN")
               << setting("", false, "ALTER TABLE s.t REPLICA IDENTITY FULL");
    f.SettleConstraints << "t_pkey" << "gone_fk";
    TTableDef edited = Loaded();
    edited.Columns.removeAt(1);          // a deleted
    edited.Columns[1].TypeName = "text"; // b retyped
    std::swap(edited.Columns[0], edited.Columns[1]);
    const QStringList st = Statements(TableRebuildLines(Loaded(), edited, f, TRebuildOptions(TNameLength::Utf8())));
    EXPECT_EQ(IndexOf(st, "ALTER TABLE s.t ALTER COLUMN a"), -1) << "the column is gone";
    EXPECT_EQ(IndexOf(st, "ALTER TABLE s.t ALTER COLUMN b SET STORAGE"), -1) << "storage may not suit the new type";
    EXPECT_GE(IndexOf(st, "ALTER TABLE s.t ALTER COLUMN b SET (n_distinct = 5)"), 0);
    EXPECT_GE(IndexOf(st, "ALTER TABLE s.t ALTER COLUMN id SET STORAGE PLAIN"), 0);
    EXPECT_GE(IndexOf(st, "ALTER TABLE s.t REPLICA IDENTITY FULL"), 0);
    const int insert = IndexOf(st, "INSERT INTO");
    const int settle = IndexOf(st, "SET CONSTRAINTS");
    EXPECT_EQ(settle, insert + 1) << "the checks of the copied rows run before anything alters the table";
    EXPECT_EQ(st.value(settle), "SET CONSTRAINTS \"s\".\"t_pkey\" IMMEDIATE") << "only constraints the new table has";
    EXPECT_LT(settle, IndexOf(st, "CREATE INDEX i"));
    // The storage comes before the rows, the other settings after them; the backup takes the
    // columns' storage before it is filled, every column's (it holds them all as loaded).
    EXPECT_LT(IndexOf(st, "ALTER TABLE s.t ALTER COLUMN id SET STORAGE PLAIN"), insert);
    EXPECT_GT(IndexOf(st, "ALTER TABLE s.t ALTER COLUMN b SET (n_distinct = 5)"), insert);
    EXPECT_TRUE(st.contains("CREATE TABLE \"s\".\"t_bk\" AS SELECT * FROM \"s\".\"t\"")) << "no clause, no storage to copy";
    f.Settings[1].Clause = "SET STORAGE EXTERNAL";
    f.Settings[3].Clause = "SET STORAGE PLAIN";
    const QStringList kept = Statements(TableRebuildLines(Loaded(), edited, f, TRebuildOptions(TNameLength::Utf8())));
    const int aside = IndexOf(kept, "CREATE TABLE \"s\".\"t_bk\" AS SELECT * FROM \"s\".\"t\" WITH NO DATA");
    ASSERT_GE(aside, 0) << kept.join('\n').toStdString();
    EXPECT_EQ(kept.mid(aside + 1, 3), (QStringList{"ALTER TABLE \"s\".\"t_bk\" ALTER COLUMN \"b\" SET STORAGE EXTERNAL",
                                                  "ALTER TABLE \"s\".\"t_bk\" ALTER COLUMN \"id\" SET STORAGE PLAIN",
                                                  "INSERT INTO \"s\".\"t_bk\" SELECT * FROM \"s\".\"t\""}));
    EXPECT_LT(aside, IndexOf(kept, "DROP TABLE \"s\".\"t\""));

    TRebuildOptions none(TNameLength::Utf8());
    none.Backup = false;
    EXPECT_EQ(IndexOf(Statements(TableRebuildLines(Loaded(), edited, f, none)), "SET CONSTRAINTS"), -1) << "no rows, nothing pending";
}

TEST(TableRebuildTest, DependentRoutinesAreDroppedAndMadeAgainWithTheirGrants)
{
    TRebuildFacts f = Facts();
    TRebuildView r;
    r.Schema = "s";
    r.Name = "f";
    r.Kind = QLatin1Char('f');
    r.Arguments = "m integer";
    r.Depth = 3;
    r.CreateLines << "CREATE OR REPLACE FUNCTION s.f(m integer)" << " RETURNS bigint" << " LANGUAGE sql"
                  << "BEGIN ATOMIC" << " SELECT count(*) FROM s.v2;" << "END" << ";";
    r.Acl.Set = true;
    r.Acl.Owner = "own";
    r.Acl.Grants << TRebuildGrant{"own", "own", 0, {"EXECUTE"}, false, true};
    f.Views << r;
    const QStringList st = Statements(TableRebuildLines(Loaded(), Loaded(), f, TRebuildOptions(TNameLength::Utf8())));
    const int drop = IndexOf(st, "DROP FUNCTION \"s\".\"f\"(m integer)");
    EXPECT_GE(drop, 0);
    EXPECT_LT(drop, IndexOf(st, "DROP VIEW \"s\".\"v2\"")) << "the deepest goes first";
    const int create = IndexOf(st, "CREATE OR REPLACE FUNCTION s.f");
    EXPECT_GT(create, IndexOf(st, "CREATE VIEW \"s\".\"v2\"")) << "and comes back last";
    EXPECT_GE(IndexOf(st, "REVOKE ALL ON FUNCTION \"s\".\"f\"(m integer) FROM PUBLIC"), 0);
    EXPECT_GE(IndexOf(st, "GRANT EXECUTE ON FUNCTION \"s\".\"f\"(m integer) TO \"own\""), 0);
}

// What the table's text adds once it stands comes after the rows copied back: a NOT VALID check
// (old rows may break it), the table's own foreign keys (not settled: nothing of them is
// pending). The identity column's sequence, made anew by the column, gets its value, then its
// comment and its grants.
TEST(TableRebuildTest, NotValidChecksAndOwnKeysFollowTheRowsAndTheIdentitySequenceKeepsItsCommentAndGrants)
{
    TTableDef loaded = Loaded();
    loaded.Constraints << TTableConstraint{"t_b_check", QLatin1Char('c'), "CHECK (b >= 0) NOT VALID", "", "", false, "古い行", {}}
                       << TTableConstraint{"t_a_fkey", QLatin1Char('f'), "FOREIGN KEY (a) REFERENCES s.p(id) DEFERRABLE", "", "",
                                           true, {}, {}};
    TRebuildFacts f = Facts();
    f.SettleConstraints << "t_a_fkey" << "t_pkey";
    f.IdentityValues[0].Comment = "ID の注釈";
    f.IdentityValues[0].Acl.Set = true;
    f.IdentityValues[0].Acl.Owner = "own";
    f.IdentityValues[0].Acl.Grants << TRebuildGrant{"own", "r", 0, {"USAGE"}, false, true};
    TTableDef edited = loaded;
    std::swap(edited.Columns[1], edited.Columns[2]);
    const QStringList st = Statements(TableRebuildLines(loaded, edited, f, TRebuildOptions(TNameLength::Utf8())));
    const int insert = IndexOf(st, "INSERT INTO");
    ASSERT_GE(insert, 0);
    EXPECT_EQ(st.value(insert + 1), "SET CONSTRAINTS \"s\".\"t_pkey\" IMMEDIATE");
    EXPECT_GT(IndexOf(st, "ALTER TABLE s.t ADD CONSTRAINT t_b_check CHECK (b >= 0) NOT VALID"), insert)
        << st.join('\n').toStdString();
    EXPECT_GT(IndexOf(st, "COMMENT ON CONSTRAINT t_b_check"), insert);
    EXPECT_GT(IndexOf(st, "ALTER TABLE s.t ADD CONSTRAINT t_a_fkey FOREIGN KEY"), insert);
    EXPECT_EQ(st.filter("t_b_check CHECK").size(), 1);
    const int setval = IndexOf(st, "SELECT setval('\"s\".\"t_a_seq\"', 41, true)");
    ASSERT_GT(setval, insert);
    EXPECT_EQ(st.value(setval + 1), "COMMENT ON SEQUENCE \"s\".\"t_a_seq\" IS 'ID の注釈'");
    EXPECT_EQ(st.value(setval + 2), "REVOKE ALL ON SEQUENCE \"s\".\"t_a_seq\" FROM \"own\"");
    EXPECT_EQ(st.value(setval + 3), "GRANT USAGE ON SEQUENCE \"s\".\"t_a_seq\" TO \"r\"");
}

// What differs between the facts a list was written from and the facts read again: each kind
// named, with the statements that came or went; an identity value that moved is no change.
TEST(TableRebuildTest, FactsReadAgainNameWhatChangedButTheIdentityValues)
{
    const TRebuildFacts was = Facts();
    const struct {
        const char *what;
        std::function<void(TRebuildFacts &)> change;
        QStringList named; // texts the changes hold; none: no change
    } cases[] = {
        {"an identity value", [](TRebuildFacts &f) { f.IdentityValues[0].LastValue = "99"; }, {}},
        {"an index added",
         [](TRebuildFacts &f) { f.IndexLines << "CREATE INDEX t_new ON s.t USING btree (b)" << ";"; },
         {"インデックス（追加・変更）: CREATE INDEX t_new ON s.t USING btree (b)"}},
        {"a trigger gone", [](TRebuildFacts &f) { f.TriggerLines.clear(); }, {"トリガー（削除・変更）: CREATE TRIGGER tr"}},
        {"a grant", [](TRebuildFacts &f) { f.Acl.Grants.removeLast(); }, {"テーブルの権限"}},
        {"the identity sequence's comment", [](TRebuildFacts &f) { f.IdentityValues[0].Comment = "x"; }, {"ID列のシーケンス"}},
        {"a refusal", [](TRebuildFacts &f) { f.Refusals << "パーティション: s.t_p"; }, {"パーティション: s.t_p"}},
        {"a view's text", [](TRebuildFacts &f) { f.Views[1].CreateLines[1] = " SELECT b FROM s.v1"; },
         {"依存するビュー・ルーチン（追加・変更）: CREATE VIEW \"s\".\"v2\" AS SELECT b FROM s.v1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TRebuildFacts now = was;
        c.change(now);
        const QStringList changes = RebuildFactsChanges(was, now);
        EXPECT_EQ(changes.isEmpty(), c.named.isEmpty()) << changes.join('\n').toStdString();
        for (const QString &n : c.named)
            EXPECT_FALSE(changes.filter(n).isEmpty()) << n.toStdString() << "\n" << changes.join('\n').toStdString();
    }
}

} // namespace

// The old table is dropped only with the access lists read once the rebuild held it (a GRANT
// takes no lock the rebuild holds): a DO block right before the DROP compares them as the server
// holds them then and stops the run with a word. Without a text read from the server there is
// nothing to compare. The identity sequences are held against nextval (an ALTER SEQUENCE to
// their own type) once the table is.
TEST(TableRebuildTest, TheOldTableGoesOnlyWithItsAccessListsAndTheIdentitySequencesAreHeld)
{
    TTableDef loaded = Loaded();
    loaded.Oid = "12345";
    TRebuildFacts f = Facts();
    f.AclStamp = "{own=arwdDxt/own,r=r/own};2={g=w/own};t_a_seq=-";
    TTableDef edited = loaded;
    std::swap(edited.Columns[1], edited.Columns[2]);
    const QStringList st = Statements(TableRebuildLines(loaded, edited, f, TRebuildOptions(TNameLength::Utf8())));
    const int drop = IndexOf(st, "DROP TABLE \"s\".\"t\"");
    ASSERT_GT(drop, 0);
    const QString check = st.value(drop - 1);
    EXPECT_TRUE(check.startsWith("DO $$BEGIN IF (SELECT concat_ws(';', (SELECT COALESCE(relacl::text, '-') FROM pg_class WHERE oid = CAST(12345 AS oid))"))
        << check.toStdString();
    EXPECT_TRUE(check.contains(") IS DISTINCT FROM '{own=arwdDxt/own,r=r/own};2={g=w/own};t_a_seq=-' THEN RAISE EXCEPTION"))
        << check.toStdString();
    EXPECT_TRUE(check.contains("再作成を取り消しました")) << check.toStdString();
    EXPECT_GT(drop - 1, IndexOf(st, "CREATE TABLE \"s\".\"t_bk\"")) << "after the copy aside";

    f.AclStamp.clear();
    EXPECT_EQ(IndexOf(Statements(TableRebuildLines(loaded, edited, f, TRebuildOptions(TNameLength::Utf8()))), "DO "), -1);

    f.IdentityValues[0].TypeName = "integer";
    EXPECT_EQ(RebuildLockLines(f), (QStringList{"ALTER SEQUENCE \"s\".\"t_a_seq\" AS integer", ";"}));
}

// A rebuild that needs the state of an identity sequence the login may not read (its column kept,
// the rows copied back) is refused, naming the sequence; one from the source page, or one that
// deletes the column, does not need it.
TEST(TableRebuildTest, AnUnreadableIdentitySequenceRefusesOnlyTheRebuildThatNeedsIt)
{
    TRebuildFacts f = Facts();
    f.IdentityValues[0].Readable = false;
    TTableDef edited = Loaded();
    std::swap(edited.Columns[1], edited.Columns[2]);
    const QStringList refused = RebuildRefusals(Loaded(), edited, f, false);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith("ID列のシーケンス \"s\".\"t_a_seq\": ログインユーザーにはその現在値を読む権限（SELECT）がない"))
        << refused[0].toStdString();
    EXPECT_TRUE(RebuildRefusals(Loaded(), edited, f, true).isEmpty()) << "the source page copies nothing back";
    edited.Columns.removeAt(2); // a deleted
    EXPECT_TRUE(RebuildRefusals(Loaded(), edited, f, false).isEmpty());
    f.IdentityValues[0].Readable = true;
    f.Refusals << "パブリケーション: p（FOR ALL TABLES）";
    EXPECT_EQ(RebuildRefusals(Loaded(), edited, f, false), QStringList{"パブリケーション: p（FOR ALL TABLES）"});
}

// The settings of a key's index (CLUSTER ON, REPLICA IDENTITY USING INDEX) come back while the
// new table has the key and are left out where the key marks were cleared; no foreign key is
// settled before it stands again (a partition's copy of its parent's key comes after the rows).
TEST(TableRebuildTest, AKeysIndexSettingsFollowTheKeyAndNoForeignKeyIsSettledBeforeItStands)
{
    TRebuildFacts f = Facts();
    TTableSetting cluster{"", false, {"ALTER TABLE \"s\".\"t\" CLUSTER ON t_pkey", ";"}, true, false, {}, "t_pkey"};
    f.Settings << cluster;
    TTableDef loaded = Loaded();
    TTableConstraint copy{"t_own_fk", QLatin1Char('f'), "FOREIGN KEY (b) REFERENCES s.r(k)", "", "", true, {}, {}};
    copy.Local = false;
    loaded.Constraints << copy;
    f.SettleConstraints << "t_pkey" << "t_own_fk";
    TTableDef edited = loaded;
    std::swap(edited.Columns[1], edited.Columns[2]);
    QStringList st = Statements(TableRebuildLines(loaded, edited, f, TRebuildOptions(TNameLength::Utf8())));
    EXPECT_GT(IndexOf(st, "ALTER TABLE \"s\".\"t\" CLUSTER ON t_pkey"), IndexOf(st, "INSERT INTO \"s\".\"t\""));
    EXPECT_EQ(st.value(IndexOf(st, "SET CONSTRAINTS")), "SET CONSTRAINTS \"s\".\"t_pkey\" IMMEDIATE");
    edited.Columns[0].PrimaryKey = false; // the key marks cleared: no key, no CLUSTER ON it
    st = Statements(TableRebuildLines(loaded, edited, f, TRebuildOptions(TNameLength::Utf8())));
    EXPECT_EQ(IndexOf(st, "ALTER TABLE \"s\".\"t\" CLUSTER ON"), -1) << st.join('\n').toStdString();
}
