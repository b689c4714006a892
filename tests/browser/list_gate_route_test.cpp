// The object list's commands reach the object of the row the user chose, by its OID, on the
// real connection window with the real keys: 削除 (Delete) and the rename in place (F2, the name
// typed, Enter) of a row of every kind, while another session renames the object and makes
// another one under its name, its transaction committed before the key or left open across it
// (it commits once the program's statement waits for it); a function of the login schema whose
// argument type is named like a pg_catalog type, beside its twin on that type; and, in an
// EUC_JP database, two tables whose names differ in their bytes but read as one character in
// the client's encoding. The catalog is the judge, by OID.
#include "browser/objcommands_fixture.h"
#include "support/session_wait.h"
#include "support/typing.h"

#include <functional>

using namespace objcmds;

namespace {

// One kind of row: its object, the other session's rename (its first statement takes the
// object's lock) and the newcomer it makes under the old name. Texts hold {s}, the schema.
struct TListKind {
    int Code;
    const char *Name;
    QString Make;
    QString Rename;
    QString Newcomer;
    // The OIDs that stand under the kind's catalog with that name in the schema (a trigger's,
    // constraint's or rule's by its table).
    QString OidOf;
    // A statement that waited for the rename is refused by the check after it (else the server
    // refuses it: a type's rename takes no lock of the type, only its catalog row).
    bool Gate = true;
};

class ListGateTest : public ObjectCommandsTest
{
protected:
    QString Sub(QString Text) const { return Text.replace(u("{s}"), schema()); }

    static QList<TListKind> Kinds()
    {
        const QString rel = u("SELECT c.oid FROM pg_class c WHERE c.relnamespace = '{s}'::regnamespace AND c.relname = '%1'");
        return {
            {45, "t1", u("CREATE TABLE {s}.t1 (a int)"), u("ALTER TABLE {s}.t1 RENAME TO t1_old"),
             u("CREATE TABLE {s}.t1 (b int)"), rel},
            {47, "v1", u("CREATE VIEW {s}.v1 AS SELECT 1 AS x"), u("ALTER VIEW {s}.v1 RENAME TO v1_old"),
             u("CREATE VIEW {s}.v1 AS SELECT 2 AS y"), rel},
            {46, "ix1", u("CREATE TABLE {s}.ti (a int, b int); CREATE INDEX ix1 ON {s}.ti (a)"),
             u("ALTER INDEX {s}.ix1 RENAME TO ix1_old"), u("CREATE INDEX ix1 ON {s}.ti (b)"), rel},
            {58, "sq1", u("CREATE SEQUENCE {s}.sq1"), u("ALTER SEQUENCE {s}.sq1 RENAME TO sq1_old"), u("CREATE SEQUENCE {s}.sq1"), rel},
            {52, "f1", u("CREATE FUNCTION {s}.f1() RETURNS int LANGUAGE sql AS 'SELECT 1'"),
             u("ALTER FUNCTION {s}.f1() RENAME TO f1_old"), u("CREATE FUNCTION {s}.f1() RETURNS int LANGUAGE sql AS 'SELECT 2'"),
             u("SELECT oid FROM pg_proc WHERE pronamespace = '{s}'::regnamespace AND proname = '%1'")},
            {55, "ty1", u("CREATE TYPE {s}.ty1 AS ENUM ('a')"), u("ALTER TYPE {s}.ty1 RENAME TO ty1_old"),
             u("CREATE TYPE {s}.ty1 AS ENUM ('b')"),
             u("SELECT oid FROM pg_type WHERE typnamespace = '{s}'::regnamespace AND typname = '%1'"), false},
            {57, "tg1",
             u("CREATE TABLE {s}.tt (a int); CREATE FUNCTION {s}.trf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
               "CREATE TRIGGER tg1 BEFORE UPDATE ON {s}.tt FOR EACH ROW EXECUTE FUNCTION {s}.trf()"),
             u("ALTER TRIGGER tg1 ON {s}.tt RENAME TO tg1_old"),
             u("CREATE TRIGGER tg1 AFTER INSERT ON {s}.tt FOR EACH ROW EXECUTE FUNCTION {s}.trf()"),
             u("SELECT oid FROM pg_trigger WHERE tgrelid = '{s}.tt'::regclass AND tgname = '%1'")},
            {66, "ck1", u("CREATE TABLE {s}.tc (a int CONSTRAINT ck1 CHECK (a > 0))"),
             u("ALTER TABLE {s}.tc RENAME CONSTRAINT ck1 TO ck1_old"), u("ALTER TABLE {s}.tc ADD CONSTRAINT ck1 CHECK (a < 100)"),
             u("SELECT oid FROM pg_constraint WHERE conrelid = '{s}.tc'::regclass AND conname = '%1'")},
            {127, "ru1", u("CREATE TABLE {s}.tr (a int); CREATE RULE ru1 AS ON DELETE TO {s}.tr DO INSTEAD NOTHING"),
             u("ALTER RULE ru1 ON {s}.tr RENAME TO ru1_old"),
             u("CREATE RULE ru1 AS ON DELETE TO {s}.tr WHERE old.a = 1 DO INSTEAD NOTHING"),
             u("SELECT oid FROM pg_rewrite WHERE ev_class = '{s}.tr'::regclass AND rulename = '%1'")},
        };
    }

    // A click on a row of the list; true when it alone is selected then.
    static bool ClickRow(TfrmObject *f, int Row)
    {
        if (Row < 0)
            return false;
        const QModelIndex i = f->lstObject->model()->index(Row, 0);
        f->lstObject->scrollTo(i);
        QTest::mouseClick(f->lstObject->viewport(), Qt::LeftButton, {}, f->lstObject->visualRect(i).center());
        Flush();
        return f->lstObject->SelectedRows() == QList<int>{Row};
    }
    // The list of the kind, read afresh, and the row of that caption selected with a click.
    bool ChooseRow(TfrmObject *f, int Code, const QString &Name)
    {
        SelectType(f, Code);
        return ClickRow(f, RowOf(f, Name));
    }
    // The same for the row that stands for the object of that OID (the user tells it by the
    // other columns of the row: its arguments, its position).
    bool ChooseRowOf(TfrmObject *f, int Code, const QString &Oid)
    {
        SelectType(f, Code);
        for (int r = 0; r < f->lstObject->Model()->rowCount(); ++r)
            if (f->lstObject->Model()->Row(r).Oid == Oid.toUInt())
                return ClickRow(f, r);
        return false;
    }
    // Delete on the list, はい to the question.
    void DeleteKey(TfrmObject *f)
    {
        f->lstObject->setFocus();
        QTest::keyClick(f->lstObject, Qt::Key_Delete);
        Flush();
    }
    // The end of a case: no transaction left open, the other session's block ended, the
    // schema empty again.
    void EndCase(TfrmObject *f, const std::unique_ptr<testdb::HeldLock> &Other)
    {
        EXPECT_FALSE(f->dbsMain()->inTransaction());
        if (Other)
            Other->Release();
        exec(Sub(u("DROP SCHEMA {s} CASCADE; CREATE SCHEMA {s}")));
    }
    // F2 on the list, the name typed over the caption, Enter.
    static void RenameKeys(TfrmObject *f, const QString &To) { ASSERT_TRUE(typing::RenameInPlace(f->lstObject, To)); }
};

} // namespace

// Every kind of row, 削除 and F2: another session renames the object and makes a newcomer
// under its name, committed before the key (the names of the row lead elsewhere: nothing is
// sent) or left open across it (the statement waited, met the newcomer and was rolled back).
// Both objects stand, by OID, and the box says what moved; no "オブジェクトが削除されました。".
// Before, 削除 dropped the newcomer and reported success, and F2 renamed it.
TEST_F(ListGateTest, ADropOrRenameFromTheListReachesTheRowsObjectOnly)
{
    TfrmObject *f = Open();
    ASSERT_NE(f, nullptr);
    int n = 0;
    for (const TListKind &k : Kinds())
        for (const bool rename : {false, true})
            for (const bool held : {false, true}) {
                if (rename && k.Code == 127)
                    continue; // the list renames no rule
                SCOPED_TRACE(testing::Message() << k.Code << (rename ? " F2" : " 削除") << (held ? ", held" : ", committed"));
                const QString name = u(k.Name);
                exec(Sub(k.Make));
                const QString oid = scalar(Sub(k.OidOf).arg(name));
                ASSERT_FALSE(oid.isEmpty());
                ASSERT_TRUE(ChooseRow(f, k.Code, name));

                bool committed = false;
                const auto other =
                    testdb::ChangedBySession(f, f->dbsMain()->backendPid(), held, Sub(k.Rename), Sub(k.Newcomer), committed);
                Boxes.clear();
                if (rename)
                    RenameKeys(f, u("zz%1").arg(++n));
                else
                    DeleteKey(f);
                const QString told = Boxes.join(u("|"));
                if (held)
                    EXPECT_TRUE(committed) << told.toStdString();
                // The chosen object stands under the other session's name, the newcomer under
                // the old one.
                EXPECT_EQ(scalar(Sub(k.OidOf).arg(name + u("_old"))), oid) << told.toStdString();
                const QString newcomer = scalar(Sub(k.OidOf).arg(name));
                EXPECT_FALSE(newcomer.isEmpty()) << told.toStdString();
                EXPECT_NE(newcomer, oid);
                EXPECT_FALSE(told.contains(u("オブジェクトが削除されました。"))) << told.toStdString();
                EXPECT_FALSE(told.isEmpty());
                if (!held || k.Gate) {
                    EXPECT_TRUE(told.contains(u("に変更されています。"))) << told.toStdString();
                    EXPECT_TRUE(told.contains(held ? u("実行した文はすべて取り消しました。") : u("何も実行しませんでした。")))
                        << told.toStdString();
                }
                EndCase(f, other);
            }
    f->close();
    Flush();
}

// Thirty tables chosen and dropped with one Delete; another session renames one of them (b13)
// and makes a newcomer under its name, committed before the key or left open across it (the
// DROP of b13 waits, wakes up on the newcomer and the whole transaction is rolled back and run
// again without b13). With errors ignored every other table is dropped; without, those before
// b13 are, and b13 and those after it stay. b13 is refused and named, stays listed and
// selected, and both it and the newcomer stand, by OID; no "オブジェクトが削除されました。".
TEST_F(ListGateTest, ABatchDropRefusesTheOneMovedRowAndKeepsTheOthersOrder)
{
    TfrmObject *f = Open();
    ASSERT_NE(f, nullptr);
    const QString rel = Sub(u("SELECT c.oid FROM pg_class c WHERE c.relnamespace = '{s}'::regnamespace AND c.relname = '%1'"));
    auto name = [](int i) { return u("b%1").arg(i, 2, 10, QLatin1Char('0')); };
    for (const bool ignore : {true, false})
        for (const bool held : {false, true}) {
            SCOPED_TRACE(testing::Message() << (ignore ? "errors ignored" : "errors not ignored") << (held ? ", held" : ", committed"));
            exec(Sub(u("DO $$BEGIN FOR i IN 0..29 LOOP EXECUTE format('CREATE TABLE {s}.%I (a int)', 'b' || lpad(i::text, 2, '0')); "
                       "END LOOP; END$$")));
            const QString moved = scalar(rel.arg(name(13)));
            ASSERT_FALSE(moved.isEmpty());
            SelectType(f, 45);
            f->lstObject->selectAll();
            ASSERT_EQ(f->lstObject->SelectedRows().size(), 30);
            bool committed = false;
            const auto other = testdb::ChangedBySession(f, f->dbsMain()->backendPid(), held,
                                                        Sub(u("ALTER TABLE {s}.b13 RENAME TO b13_old")),
                                                        Sub(u("CREATE TABLE {s}.b13 (z int)")), committed);
            Answer = [ignore](MessageBoxRequest &r) {
                for (MsgCheckItem &i : r.items)
                    if (i.Caption == u("削除時のエラーを無視する"))
                        i.Checked = ignore;
                return r.kind == MessageBoxRequest::Kind::CheckMessage ? IDYES : IDOK;
            };
            Boxes.clear();
            DeleteKey(f);
            Answer = nullptr;
            const QString told = Boxes.join(u("|"));
            if (held) {
                EXPECT_TRUE(committed) << told.toStdString();
            }
            EXPECT_EQ(Boxes.size(), 2) << told.toStdString();
            EXPECT_EQ(scalar(rel.arg(u("b13_old"))), moved) << told.toStdString();
            const QString newcomer = scalar(rel.arg(name(13)));
            EXPECT_FALSE(newcomer.isEmpty()) << told.toStdString();
            EXPECT_NE(newcomer, moved);
            EXPECT_FALSE(told.contains(u("オブジェクトが削除されました。"))) << told.toStdString();
            EXPECT_TRUE(told.contains(Sub(u("「{s}.b13」：このオブジェクトの名前は「{s}.b13_old」に変更されています。"))))
                << told.toStdString();
            if (!ignore) {
                EXPECT_TRUE(told.contains(held ? u("実行した文はすべて取り消しました。") : u("何も実行しませんでした。")))
                    << told.toStdString();
            }
            QStringList standing, selected;
            for (int i = 0; i < 30; ++i)
                if (i != 13 && !scalar(rel.arg(name(i))).isEmpty())
                    standing << name(i);
            for (int r : f->lstObject->SelectedRows())
                selected << f->lstObject->Model()->Row(r).Caption;
            QStringList after;
            for (int i = 14; i < 30; ++i)
                after << name(i);
            EXPECT_EQ(standing, ignore ? QStringList() : after);
            EXPECT_EQ(selected, QStringList{name(13)} + (ignore ? QStringList() : after));
            // A dropped table is listed no more (the list may have been read again since: the
            // other session's tables are listed then).
            for (int r = 0; r < f->ObjectCount(); ++r) {
                const QString caption = f->lstObject->Model()->Row(r).Caption;
                EXPECT_FALSE(scalar(rel.arg(caption)).isEmpty()) << caption.toStdString();
            }
            EndCase(f, other);
        }
    f->close();
    Flush();
}

// A table of the login schema named like a pg_catalog type ("line") and a function on each of
// the two types: the FUNCTION list's row of h(<schema>.line) is renamed (F2) and dropped
// (Delete), and the other function stays as it was. Before, the row's signature named the type
// without its schema, which the server read as pg_catalog's: 削除 dropped the other function
// and said "オブジェクトが削除されました。" while the chosen one stood.
TEST_F(ListGateTest, AFunctionOnALoginSchemaTypeNamedLikeACatalogTypeIsTheOneReached)
{
    exec(Sub(u("CREATE TABLE {s}.line (a int); CREATE DOMAIN {s}.name AS text;"
               "CREATE FUNCTION {s}.h({s}.line) RETURNS int LANGUAGE sql AS 'SELECT 1';"
               "CREATE FUNCTION {s}.h(pg_catalog.line) RETURNS int LANGUAGE sql AS 'SELECT 2';"
               "CREATE FUNCTION {s}.k({s}.name) RETURNS int LANGUAGE sql AS 'SELECT 3';"
               "CREATE FUNCTION {s}.k(pg_catalog.name) RETURNS int LANGUAGE sql AS 'SELECT 4'")));
    struct Case {
        const char *Name;
        const char *Mine;  // the argument type of the chosen function
        const char *Other; // and of the one that must stay
    };
    const Case cases[] = {{"h", "{s}.line", "pg_catalog.line"}, {"k", "{s}.name", "pg_catalog.name"},
                          {"h", "pg_catalog.line", "{s}.line"}};
    TfrmObject *f = Open();
    ASSERT_NE(f, nullptr);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + "(" + c.Mine + ")");
        const QString mine = scalar(Sub(u("SELECT to_regprocedure('{s}.%1(%2)')::oid").arg(u(c.Name), u(c.Mine))));
        const QString other = scalar(Sub(u("SELECT to_regprocedure('{s}.%1(%2)')::oid").arg(u(c.Name), u(c.Other))));
        ASSERT_FALSE(mine.isEmpty());
        ASSERT_FALSE(other.isEmpty());
        ASSERT_TRUE(ChooseRowOf(f, 52, mine));
        const QString to = u("r%1").arg(++n);
        Boxes.clear();
        RenameKeys(f, to);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(scalar(u("SELECT proname FROM pg_proc WHERE oid = %1").arg(mine)), to);
        EXPECT_EQ(scalar(u("SELECT proname FROM pg_proc WHERE oid = %1").arg(other)), u(c.Name));

        ASSERT_TRUE(ChooseRow(f, 52, to));
        Boxes.clear();
        DeleteKey(f);
        EXPECT_EQ(Boxes.value(Boxes.size() - 1), u("オブジェクトが削除されました。")) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_proc WHERE oid = %1").arg(mine)), u("0"));
        EXPECT_EQ(scalar(u("SELECT proname FROM pg_proc WHERE oid = %1").arg(other)), u(c.Name));
        // The twin made again for the next case.
        if (c.Mine == std::string("{s}.line"))
            exec(Sub(u("CREATE FUNCTION {s}.h({s}.line) RETURNS int LANGUAGE sql AS 'SELECT 1'")));
    }
    f->close();
    Flush();
}

namespace {

// An EUC_JP database with two tables whose names are the bytes A2E2 and ADF0: both convert to
// "≒" in UTF-8, the client's encoding; the client's "≒" converts back to A2E2.
class LookAlikeListTest : public ListGateTest
{
protected:
    void SetUp() override
    {
        ListGateTest::SetUp();
        FDatabase = testdb::uniqueName(u("vantor_la"));
        testdb::exec(testdb::connect().get(),
                     u("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'EUC_JP' LC_COLLATE 'C' LC_CTYPE 'C'").arg(FDatabase));
        FServer = testdb::connect(FDatabase);
        Server(u("CREATE SCHEMA la"));
        for (const char *bytes : {"a2e2", "adf0"})
            Server(u("DO $$BEGIN EXECUTE format('CREATE TABLE la.%I (who text)', convert_from('\\x%1'::bytea, 'EUC_JP')); "
                     "EXECUTE format('INSERT INTO la.%I VALUES (%L)', convert_from('\\x%1'::bytea, 'EUC_JP'), '%1'); END$$")
                       .arg(QString::fromLatin1(bytes)));
        TreeShowsTheLoginSchemaOnly(FDatabase);
    }
    void TearDown() override
    {
        ListGateTest::TearDown();
        FServer.reset();
        if (!FDatabase.isEmpty())
            testdb::dropDatabase(FDatabase);
    }
    void Server(const QString &Sql) { testdb::exec(FServer.get(), Sql); }
    // The table whose name is those bytes: its OID, empty when there is none.
    QString TableOf(const char *Bytes)
    {
        return testdb::scalar(FServer.get(), u("SELECT oid FROM pg_class WHERE relnamespace = 'la'::regnamespace AND "
                                               "convert_to(CAST(relname AS text), 'EUC_JP') = '\\x%1'::bytea")
                                                 .arg(QString::fromLatin1(Bytes)));
    }
    TfrmObject *OpenLookAlikes()
    {
        const testdb::Params &p = testdb::params();
        TfrmObject *f = TfrmObject::Create({p.host, p.port, FDatabase, u("la"), p.user, p.password});
        Flush();
        return f;
    }
    QString FDatabase;
    testdb::ConnPtr FServer;
};

} // namespace

// The row of the table named A2E2 and the row named ADF0 both read "≒". 削除 and F2 of the
// ADF0 row: no text of the client's encoding names that table (its "≒" reaches the A2E2 one),
// so the command refuses and says so; both tables stand with their rows. 削除 of the A2E2 row
// drops that table alone. Before, 削除 of the ADF0 row dropped the A2E2 table and said
// "オブジェクトが削除されました。".
TEST_F(LookAlikeListTest, ARowNoTextCanNameIsRefusedAndItsTwinIsNeverReached)
{
    const QString a2e2 = TableOf("a2e2");
    const QString adf0 = TableOf("adf0");
    ASSERT_FALSE(a2e2.isEmpty());
    ASSERT_FALSE(adf0.isEmpty());
    TfrmObject *f = OpenLookAlikes();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(ChooseRowOf(f, 45, adf0));
    EXPECT_EQ(f->lstObject->Model()->Row(f->lstObject->SelectedRows().value(0)).Caption, u("≒"));
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "F2" : "削除");
        ASSERT_TRUE(ChooseRowOf(f, 45, adf0));
        Boxes.clear();
        if (rename)
            RenameKeys(f, u("renamed"));
        else
            DeleteKey(f);
        const QString told = Boxes.join(u("|"));
        EXPECT_TRUE(told.contains(u("名前で指定できません"))) << told.toStdString();
        EXPECT_FALSE(told.contains(u("オブジェクトが削除されました。"))) << told.toStdString();
        EXPECT_EQ(TableOf("a2e2"), a2e2);
        EXPECT_EQ(TableOf("adf0"), adf0);
    }
    ASSERT_TRUE(ChooseRowOf(f, 45, a2e2));
    Boxes.clear();
    DeleteKey(f);
    EXPECT_EQ(Boxes.value(Boxes.size() - 1), u("オブジェクトが削除されました。")) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(TableOf("a2e2").isEmpty());
    EXPECT_EQ(TableOf("adf0"), adf0);
    f->close();
    Flush();
}
