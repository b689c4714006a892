// Catalog names are data: objects of every kind the object list drops and renames, named
// as a user may name them (a name beginning or ending with a double quote beside the same
// name without quotes, names made only of quotes, dots in quotes, blanks, keywords, mixed
// case), dropped and renamed one by one through the real connection window's list. Each
// statement reaches exactly the chosen object (checked by OID); every other object, and the
// rows of every other table, stay. A new name over the server's 63 bytes is refused before
// anything is sent. The keywords quoting uses are the connected server's.
#include "objcommands_fixture.h"
#include "core/kdsub_text.h"
#include "editors/table_editor.h"
#include "support/testdb.h"

#include <QLineEdit>
#include <QMap>

namespace {

using namespace objcmds;

// The names every kind is made with; "emp" stands beside names that differ from it only by
// double quotes, a blank or case (the one in quotes goes first: it used to reach emp).
const QStringList &AwkwardNames()
{
    static const QStringList names = {u("\"emp\""), u("emp"),     u("\"emp"),     u("emp\""), u("\""),
                                      u("\"\""),  u("\"s\".\"t\""), u("a.b"),       u("my table"), u(" emp"),
                                      u("select"), u("user"),      u("Emp")};
    return names;
}

// A name quoted for the fixture's own statements, whatever it holds.
QString Q(const QString &Name)
{
    return u'"' + QString(Name).replace(u'"', u("\"\"")) + u'"';
}

struct KindCase {
    const char *Name;
    int Code;
    bool Rename; // false: drop
};

class AwkwardNamesTest : public ObjectCommandsTest, public ::testing::WithParamInterface<KindCase>
{
protected:
    // The table the indexes, triggers, constraints and rules stand on: awkward too.
    const QString Base = u("Base \"T\" x");

    QString S() { return Q(schema()); }
    QString Nsp() { return u("(SELECT oid FROM pg_namespace WHERE nspname = %1)").arg(QuoteLiteral(schema())); }
    QString BaseOid() { return u("(SELECT oid FROM pg_class WHERE relnamespace = %1 AND relname = %2)").arg(Nsp(), QuoteLiteral(Base)); }

    // Every name of AwkwardNames as an object of the kind (table i holds i + 1 rows).
    void Create(int Code)
    {
        const QString s = S();
        if (Code == 46 || Code == 57 || Code == 66 || Code == 127)
            exec(u("CREATE TABLE %1.%2 (id int)").arg(s, Q(Base)));
        if (Code == 57)
            exec(u("CREATE FUNCTION %1.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$").arg(s));
        if (Code == 52)
            exec(u("CREATE DOMAIN %1.\"Arg \"\"T\"\"\" AS int").arg(s));
        const QStringList &names = AwkwardNames();
        for (int i = 0; i < names.size(); ++i) {
            const QString n = Q(names.at(i));
            switch (Code) {
            case 45:
                exec(u("CREATE TABLE %1.%2 (id int); INSERT INTO %1.%2 SELECT generate_series(0, %3)").arg(s, n).arg(i));
                break;
            case 46: exec(u("CREATE INDEX %2 ON %1.%3 (id)").arg(s, n, Q(Base))); break;
            case 47: exec(u("CREATE VIEW %1.%2 AS SELECT %3 AS x").arg(s, n).arg(i)); break;
            case 52:
                exec(u("CREATE FUNCTION %1.%2(a %1.\"Arg \"\"T\"\"\") RETURNS int LANGUAGE sql AS 'SELECT %3'").arg(s, n).arg(i));
                break;
            case 55: exec(u("CREATE TYPE %1.%2 AS ENUM ('a')").arg(s, n)); break;
            case 57:
                exec(u("CREATE TRIGGER %2 BEFORE INSERT ON %1.%3 FOR EACH ROW EXECUTE FUNCTION %1.trg()").arg(s, n, Q(Base)));
                break;
            case 58: exec(u("CREATE SEQUENCE %1.%2").arg(s, n)); break;
            case 66: exec(u("ALTER TABLE %1.%3 ADD CONSTRAINT %2 CHECK (id > -%4)").arg(s, n, Q(Base)).arg(i)); break;
            case 127: exec(u("CREATE RULE %2 AS ON UPDATE TO %1.%3 DO ALSO NOTHING").arg(s, n, Q(Base))); break;
            default: FAIL() << Code;
            }
        }
    }
    // The objects of the kind, name → OID, as the catalog holds them.
    QMap<QString, QString> Objects(int Code)
    {
        QString sql;
        switch (Code) {
        case 45: case 46: case 47: case 58: {
            const char kind = Code == 45 ? 'r' : Code == 46 ? 'i' : Code == 47 ? 'v' : 'S';
            sql = u("SELECT relname, oid FROM pg_class WHERE relnamespace = %1 AND relkind = '%2' AND oid <> COALESCE(%3, 0)")
                      .arg(Nsp(), QString(QLatin1Char(kind)), BaseOid());
            break;
        }
        case 52: sql = u("SELECT proname, oid FROM pg_proc WHERE pronamespace = %1 AND proname <> 'trg'").arg(Nsp()); break;
        case 55: sql = u("SELECT typname, oid FROM pg_type WHERE typnamespace = %1 AND typtype = 'e'").arg(Nsp()); break;
        case 57: sql = u("SELECT tgname, oid FROM pg_trigger WHERE tgrelid = %1 AND NOT tgisinternal").arg(BaseOid()); break;
        case 66: sql = u("SELECT conname, oid FROM pg_constraint WHERE conrelid = %1").arg(BaseOid()); break;
        case 127: sql = u("SELECT rulename, oid FROM pg_rewrite WHERE ev_class = %1").arg(BaseOid()); break;
        }
        const QString all = scalar(u("SELECT string_agg(x.n || chr(1) || x.o, chr(2)) FROM (%1) AS x(n, o)").arg(sql));
        QMap<QString, QString> out;
        for (const QString &row : all.split(QChar(2), Qt::SkipEmptyParts))
            out.insert(row.section(QChar(1), 0, 0), row.section(QChar(1), 1));
        return out;
    }
    // The objects as "name=OID" lines, sorted, for comparisons that say which differ.
    static QStringList Listing(const QMap<QString, QString> &Objects)
    {
        QStringList out;
        for (auto it = Objects.cbegin(); it != Objects.cend(); ++it)
            out << it.key() + u'=' + it.value();
        return out;
    }
    // The rows of the table of that OID, counted by the server's own name of it.
    QString Rows(const QString &Oid) { return scalar(u("SELECT count(*) FROM ") + scalar(u("SELECT %1::regclass::text").arg(Oid))); }

    // Renames the row through the list's own editor: F2's command, the text typed, Enter.
    void RenameInPlace(TfrmObject *f, const QString &From, const QString &To)
    {
        SelectRows(f, {From});
        f->lstObject->setFocus();
        f->Action(u("actRename"))->trigger();
        Flush();
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : f->lstObject->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr) << From.toStdString();
        EXPECT_EQ(editor->text(), From);
        editor->setText(To);
        QTest::keyClick(editor, Qt::Key_Return);
        Flush();
    }
};

TEST_P(AwkwardNamesTest, EachCommandReachesExactlyTheChosenObject)
{
    const KindCase &k = GetParam();
    Create(k.Code);
    if (HasFatalFailure())
        return;
    const QStringList &names = AwkwardNames();
    const QMap<QString, QString> start = Objects(k.Code);
    ASSERT_EQ(start.keys().size(), names.size()) << QStringList(start.keys()).join(u("|")).toStdString();
    QMap<QString, QString> rows;
    if (k.Code == 45)
        for (const QString &oid : start)
            rows.insert(oid, Rows(oid));
    TfrmObject *f = Open();
    QMap<QString, QString> expected = start;
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names.at(i);
        SCOPED_TRACE(name.toStdString());
        SelectType(f, k.Code);
        ASSERT_GE(RowOf(f, name), 0);
        Boxes.clear();
        if (k.Rename) {
            // The new name is typed whole: one in double quotes is a name with quotes.
            const QString to = u("\"r%1\"").arg(i);
            RenameInPlace(f, name, to);
            EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
            expected.remove(name);
            expected.insert(to, start.value(name));
        } else {
            SelectRows(f, {name});
            f->Action(u("actDelete"))->trigger();
            Flush();
            ASSERT_FALSE(Boxes.isEmpty());
            EXPECT_EQ(Boxes.last(), u("オブジェクトが削除されました。"));
            expected.remove(name);
        }
        EXPECT_EQ(Listing(Objects(k.Code)), Listing(expected));
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            if (QList<QString>(expected.begin(), expected.end()).contains(it.key()))
                EXPECT_EQ(Rows(it.key()), it.value());
    }
    f->close();
    Flush();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AwkwardNamesTest,
    ::testing::Values(KindCase{"DropTables", 45, false}, KindCase{"RenameTables", 45, true},
                      KindCase{"DropIndexes", 46, false}, KindCase{"RenameIndexes", 46, true},
                      KindCase{"DropViews", 47, false}, KindCase{"RenameViews", 47, true},
                      KindCase{"DropFunctions", 52, false}, KindCase{"RenameFunctions", 52, true},
                      KindCase{"DropTypes", 55, false}, KindCase{"RenameTypes", 55, true},
                      KindCase{"DropTriggers", 57, false}, KindCase{"RenameTriggers", 57, true},
                      KindCase{"DropSequences", 58, false}, KindCase{"RenameSequences", 58, true},
                      KindCase{"DropConstraints", 66, false}, KindCase{"RenameConstraints", 66, true},
                      KindCase{"DropRules", 127, false}),
    [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.Name); });

// The server keeps 63 bytes of a name and cuts a longer one without a word: a rename in place
// to a longer name (multi-byte text counted in bytes, blanks at the ends counted as sent) is
// refused with a message before any statement is sent, and the caption and the object stay.
TEST_F(AwkwardNamesTest, ARenameOverSixtyThreeBytesIsRefusedBeforeAnythingIsSent)
{
    exec(u("CREATE TABLE %1.r1 (x int)").arg(S()));
    const QString oid = scalar(u("SELECT %1::regclass::oid").arg(QuoteLiteral(S() + u(".r1"))));
    TfrmObject *f = Open();
    SelectType(f, 45);
    QStringList sent;
    f->dbsMain()->setStatementObserver([&](const QString &sql) { sent << sql; });
    const QString kanji22 = QString(22, QChar(0x8868)); // 66 bytes
    const QString mixed = QString(61, u'a') + u("表");   // 64 bytes
    // Blanks at either end are sent with the name and count: 62 letters and two blanks are
    // 64 bytes, and the server would cut the last blank.
    const QString blankEnded = QString(62, u'c') + u("  ");
    const QString blankBegun = u(" ") + QString(63, u'd');
    for (const QString &name : {kanji22, mixed, QString(64, u'b'), blankEnded, blankBegun}) {
        SCOPED_TRACE(name.toUtf8().size());
        Boxes.clear();
        sent.clear();
        RenameInPlace(f, u("r1"), name);
        EXPECT_EQ(Boxes, QStringList{u("名前が長すぎます。63バイト以内で入力して下さい。")});
        EXPECT_TRUE(sent.isEmpty()) << sent.join(u("\n")).toStdString();
        EXPECT_GE(RowOf(f, u("r1")), 0);
        EXPECT_EQ(scalar(u("SELECT relname FROM pg_class WHERE oid = %1").arg(oid)), u("r1"));
    }
    // 63 bytes of three-byte characters are the limit and pass whole
    const QString kanji21 = QString(21, QChar(0x8868));
    Boxes.clear();
    RenameInPlace(f, u("r1"), kanji21);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
    f->dbsMain()->setStatementObserver({});
    EXPECT_EQ(scalar(u("SELECT relname FROM pg_class WHERE oid = %1").arg(oid)), kanji21);
    EXPECT_GE(RowOf(f, kanji21), 0);
    // 61 letters and two blanks are 63 bytes: the name arrives whole, blanks included.
    const QString blank63 = QString(61, u'e') + u("  ");
    Boxes.clear();
    RenameInPlace(f, kanji21, blank63);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
    EXPECT_EQ(scalar(u("SELECT relname FROM pg_class WHERE oid = %1").arg(oid)), blank63);
    f->close();
    Flush();
}

// A login schema is a catalog name like any other: one named in double quotes shows its own
// node and objects, and drop works in it.
// A rename typed in the list, with the upper-case option off, is written as the server folds a
// bare name: A-Z only. ＰＴ renamed r2_ＰＴ stays full-width (it became r2_ｐｔ, another name
// beside a table of that name); R2_PT becomes r2_pt. Each is checked by OID, and the
// look-alike beside it keeps its name.
TEST_F(AwkwardNamesTest, ARenameTypedInTheListFoldsOnlyAToZ)
{
    ASSERT_FALSE(TkdOption::Global().UseLowerName);
    for (const char *t : {"ＰＴ", "r2_ｐｔ", "pt", "Ab"})
        exec(u("CREATE TABLE %1.%2 (x int)").arg(S(), Q(u(t))));
    TfrmObject *f = Open();
    SelectType(f, 45);
    const struct {
        const char *from, *typed, *stored;
    } cases[] = {
        {"ＰＴ", "r2_ＰＴ", "r2_ＰＴ"},
        {"pt", "R2_PT", "r2_pt"},
        {"Ab", "ÀＢC_Ä", "ÀＢc_Ä"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString oid = scalar(u("SELECT oid FROM pg_class WHERE relnamespace = %1 AND relname = %2").arg(Nsp(), QuoteLiteral(u(c.from))));
        ASSERT_FALSE(oid.isEmpty());
        Boxes.clear();
        RenameInPlace(f, u(c.from), u(c.typed));
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(scalar(u("SELECT relname FROM pg_class WHERE oid = %1").arg(oid)), u(c.stored));
    }
    EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_class WHERE relnamespace = %1 AND relname = 'r2_ｐｔ'").arg(Nsp())), u("1"));
    f->close();
    Flush();
}

// A partition names its parent as SQL writes a name: the partition p of a table "a.b" opens
// the editor of "a.b", never of the table a beside it (checked by OID); a name that reads as
// no parent and partition opens nothing of either.
TEST_F(AwkwardNamesTest, APartitionOfATableNamedWithADotOpensThatTable)
{
    exec(u("CREATE TABLE %1.\"a.b\" (id int) PARTITION BY RANGE (id);"
           "CREATE TABLE %1.\"a.b_p1\" PARTITION OF %1.\"a.b\" FOR VALUES FROM (0) TO (10);"
           "CREATE TABLE %1.a (id int); CREATE TABLE %1.b (id int)").arg(S()));
    const QString parent = scalar(u("SELECT oid FROM pg_class WHERE relnamespace = %1 AND relname = 'a.b'").arg(Nsp()));
    TfrmObject *f = Open();
    Boxes.clear();
    QWidget *w = f->OpenObject(73, schema(), QuoteIdentifier(u("a.b"), false) + u'.' + QuoteIdentifier(u("a.b_p1"), false));
    Flush();
    auto *table = qobject_cast<TfrmTable *>(w);
    ASSERT_NE(table, nullptr) << Boxes.join(u("|")).toStdString();
    EXPECT_EQ(table->LoadedDef().Oid, parent);
    EXPECT_EQ(table->LoadedDef().Name, u("a.b"));
    table->close();
    Flush();
    f->close();
    Flush();
}

TEST_F(AwkwardNamesTest, ALoginSchemaNamedInQuotesListsAndDropsItsOwnObjects)
{
    const QString login = u("\"") + schema() + u("\"");
    struct DropSchema {
        PGconn *c;
        QString s;
        ~DropSchema() { testdb::exec(c, u("DROP SCHEMA IF EXISTS %1 CASCADE").arg(Q(s))); }
    } drop{conn(), login};
    exec(u("CREATE SCHEMA %1; CREATE TABLE %1.t (x int); CREATE TABLE %2.t (x int)").arg(Q(login), S()));
    const testdb::Params &p = testdb::params();
    TkdRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(QString::fromUtf16(kMainKey) + u("\\OBJECTTREE\\") + p.database, true));
    reg.WriteInteger(u("Disp"), 1); // the login schema only
    reg.CloseKey();
    TfrmObject *f = TfrmObject::Create({p.host, p.port, p.database, login, p.user, p.password});
    Flush();
    ASSERT_EQ(f->trvObject->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(ObjectTreeNodeName(f->trvObject->topLevelItem(0)->child(0)), login);
    EXPECT_EQ(f->trvObject->topLevelItem(0)->child(0)->text(0), u("\"\"\"") + schema() + u("\"\"\""));
    SelectType(f, 45);
    ASSERT_GE(RowOf(f, u("t")), 0);
    SelectRows(f, {u("t")});
    Boxes.clear();
    f->Action(u("actDelete"))->trigger();
    Flush();
    EXPECT_EQ(Boxes.last(), u("オブジェクトが削除されました。"));
    EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_tables WHERE schemaname = %1").arg(QuoteLiteral(login))), u("0"));
    EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_tables WHERE schemaname = %1").arg(QuoteLiteral(schema()))), u("1"));
    f->close();
    Flush();
}

// The words quoting treats as keywords are those the connected server reports: every keyword
// that is not unreserved is quoted with the lower-name option off, the rest stay bare, and the
// logon reads them in the statement it already sends for the schemas (no round trip more).
TEST_F(AwkwardNamesTest, QuotingUsesTheConnectedServersKeywords)
{
    TfrmObject *f = Open();
    const QStringList server =
        scalar(u("SELECT string_agg(word, ',' ORDER BY word) FROM pg_get_keywords() WHERE catcode <> 'U'")).split(u',');
    ASSERT_GT(server.size(), 100);
    EXPECT_EQ(QuotingKeywords(), server);
    PGresult *r = PQexec(conn(), "SELECT word, catcode, quote_ident(word) FROM pg_get_keywords()");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    for (int i = 0; i < PQntuples(r); ++i) {
        const QString word = QString::fromUtf8(PQgetvalue(r, i, 0));
        const bool unreserved = QString::fromUtf8(PQgetvalue(r, i, 1)) == u("U");
        EXPECT_EQ(QuoteIdentifier(word, false), unreserved ? word : u'"' + word + u'"') << word.toStdString();
        EXPECT_EQ(QuoteIdentifier(word, false), QString::fromUtf8(PQgetvalue(r, i, 2))) << word.toStdString();
    }
    PQclear(r);
    // A column named by a keyword goes through a script of the connection and back.
    exec(u("CREATE TABLE %1.kw (\"select\" int, \"user\" int, \"name\" int)").arg(S()));
    f->ExecuteSQL(u("INSERT INTO %1.kw (%2, %3, %4) VALUES (1, 2, 3)")
                      .arg(QuoteIdentifier(schema(), false), QuoteIdentifier(u("select"), false), QuoteIdentifier(u("user"), false),
                           QuoteIdentifier(u("name"), false)));
    EXPECT_EQ(scalar(u("SELECT count(*) FROM %1.kw").arg(S())), u("1"));
    // Closed, the connection's words are withdrawn: the built-in list is left.
    f->close();
    Flush();
    EXPECT_EQ(QuotingKeywords().size(), 151);
}

// A server that refuses pg_get_keywords() to the login still logs on: its schemas are listed
// and the built-in keywords stay in force.
TEST_F(AwkwardNamesTest, ALogonThatMayNotReadTheKeywordsStillLogsOn)
{
    const QString db = testdb::uniqueName(u("vantor_kw"));
    const QString role = testdb::uniqueName(u("kw_user"));
    testdb::exec(testdb::connect().get(), u("CREATE DATABASE %1 TEMPLATE template0").arg(db));
    testdb::exec(testdb::connect().get(), u("CREATE ROLE %1 LOGIN PASSWORD 'kw'").arg(role));
    struct Drop {
        QString db, role;
        ~Drop()
        {
            testdb::dropDatabase(db);
            testdb::exec(testdb::connect().get(), u("DROP ROLE IF EXISTS %1").arg(role));
        }
    } drop{db, role};
    testdb::exec(testdb::connect(db).get(), u("REVOKE EXECUTE ON FUNCTION pg_catalog.pg_get_keywords() FROM PUBLIC;"
                                              "CREATE SCHEMA kw_s AUTHORIZATION %1").arg(role));
    const testdb::Params &p = testdb::params();
    Boxes.clear();
    TfrmObject *f = nullptr;
    try {
        f = TfrmObject::Create({p.host, p.port, db, u("kw_s"), role, u("kw")});
    } catch (const std::exception &e) {
        FAIL() << e.what();
    }
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
    EXPECT_EQ(QuotingKeywords().size(), 151);
    EXPECT_EQ(f->ConnectionParam(u("MetaDefSchema")), u("kw_s"));
    f->close();
    Flush();
}

} // namespace
