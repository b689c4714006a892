// The column model read from the catalog: columns, keys, the parent table of a foreign key,
// the kinds offered, the default kinds and the statement texts.
#include "transfer/datagen_columns.h"
#include "transfer/datagen_fixture.h"

namespace {

// Tests the path from catalog to generator settings: a test creates its tables, Read fills a
// TDataGenModel from them, and the test checks that model or passes it to ApplyDefaultKinds,
// KindsOffered, SequenceRunsOn or BuildInsertText. The model is a value filled at the time of the
// read, so the CREATE and ALTER statements have to run before Read. Col and Kinds look columns up
// by name in such a model.
class DataGenColumnsTest : public DataGenDbTest {
protected:
    // An override replaces the base version, so DataGenDbTest::SetUp has to be called by hand, and
    // it comes before Open.
    void SetUp() override
    {
        DataGenDbTest::SetUp();
        Open();
    }
    // An empty Schema stands for the test's own schema(). The model starts out new on each call,
    // so nothing of an earlier read is carried over.
    TDataGenModel Read(const QString &Table, const QString &Schema = QString())
    {
        TDataGenModel m;
        ReadColumns(Conn, Schema.isEmpty() ? schema() : Schema, Table, m);
        return m;
    }
    // Returns a reference into M, so M must outlive it and needs at least one column. A name that
    // is not found gives a negative index: EXPECT_GE records the failure but does not stop the
    // test, and std::max turns the index into 0, since -1 cast to size_t would be a huge one.
    static const TColParams &Col(const TDataGenModel &M, const QString &Name)
    {
        const int i = M.IndexOf(Name);
        EXPECT_GE(i, 0) << Name.toStdString();
        return M.Columns[std::size_t(std::max(i, 0))];
    }
    // Keeps the order of KindsOffered, so comparing with a list checks the order of the kinds as
    // well as their presence.
    static QStringList Kinds(const TDataGenModel &M, const QString &Name, TGenMode Mode = TGenMode::Normal)
    {
        QStringList names;
        for (TSetType k : KindsOffered(M, Col(M, Name), Mode))
            names << KindName(k);
        return names;
    }
};

TEST_F(DataGenColumnsTest, ColumnsLengthsKeysAndDefaults)
{
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, gone text, name varchar(20) NOT NULL,"
                        " price numeric(10,2), amount numeric, code char(3), made timestamp DEFAULT now(),"
                        " data bytea NOT NULL, u1 integer UNIQUE, u2 text, u3 date, note text,"
                        " twice integer GENERATED ALWAYS AS (u1 * 2) STORED,"
                        " serial_no bigint GENERATED ALWAYS AS IDENTITY, UNIQUE (u2, u3))")
             .arg(T(QStringLiteral("items"))));
    // PostgreSQL keeps a dropped column's row in pg_attribute, marked as dropped, so this checks
    // that "gone" does not come back as a column between id and name.
    exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN gone").arg(T(QStringLiteral("items"))));
    const TDataGenModel m = Read(QStringLiteral("items"));
    QStringList names;
    for (const TColParams &c : m.Columns)
        names << c.ColumnName;
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("id,name,price,amount,code,made,data,u1,u2,u3,note,twice,serial_no"));
    EXPECT_EQ(Col(m, QStringLiteral("name")).Length, 20);
    EXPECT_TRUE(Col(m, QStringLiteral("name")).CharUsed);
    EXPECT_TRUE(Col(m, QStringLiteral("name")).NotNull);
    EXPECT_EQ(Col(m, QStringLiteral("name")).TypeText, QStringLiteral("character varying(20)"));
    // For a numeric, Length holds the precision and Scale the digits after the point:
    // numeric(10,2) gives 10 and 2. A numeric declared without them reads as 0 and 0.
    EXPECT_EQ(Col(m, QStringLiteral("price")).Length, 10);
    EXPECT_EQ(Col(m, QStringLiteral("price")).Scale, 2);
    EXPECT_EQ(Col(m, QStringLiteral("amount")).Length, 0);
    EXPECT_EQ(Col(m, QStringLiteral("amount")).Scale, 0);
    EXPECT_EQ(Col(m, QStringLiteral("code")).DataType, QStringLiteral("character"));
    EXPECT_EQ(Col(m, QStringLiteral("code")).Length, 3);
    EXPECT_EQ(Col(m, QStringLiteral("made")).Default, QStringLiteral("now()"));
    EXPECT_EQ(Col(m, QStringLiteral("made")).DataType, QStringLiteral("timestamp without time zone"));
    EXPECT_EQ(m.Primary, QStringList{QStringLiteral("id")});
    // Unique is a flat list over both constraints, so it does not show that u1 is a key alone
    // while u2 and u3 form one together. Keys, checked at the end of this test, keeps that
    // grouping.
    EXPECT_EQ(m.Unique, (QStringList{QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3")}));
    EXPECT_TRUE(Col(m, QStringLiteral("twice")).Generated);
    EXPECT_TRUE(Col(m, QStringLiteral("serial_no")).IdentityAlways);
    EXPECT_TRUE(m.MasterTable.isEmpty());

    // The kinds each column offers.
    EXPECT_EQ(Kinds(m, QStringLiteral("id")), (QStringList{QStringLiteral("連番"), QStringLiteral("固定値"), QStringLiteral("リンクテーブル値")}));
    // 未指定 is missing for name, as for id and data, because these columns are NOT NULL; the
    // nullable price, made and u3 have it as their first kind.
    EXPECT_EQ(Kinds(m, QStringLiteral("name")),
              (QStringList{QStringLiteral("連番"), QStringLiteral("固定値"), QStringLiteral("乱数値(文字)"),
                           QStringLiteral("選択値"), QStringLiteral("テンプレート"), QStringLiteral("リンクテーブル値")}));
    EXPECT_EQ(Kinds(m, QStringLiteral("price")).mid(0, 4),
              (QStringList{QStringLiteral("未指定"), QStringLiteral("連番"), QStringLiteral("固定値"), QStringLiteral("乱数値(数値)")}));
    // Master mode adds 親テーブル値 at the end. It follows from the mode and not from a parent that was
    // found, as MasterTable is empty for this table.
    EXPECT_EQ(Kinds(m, QStringLiteral("made"), TGenMode::Master),
              (QStringList{QStringLiteral("未指定"), QStringLiteral("連番(日時)"), QStringLiteral("固定値"),
                           QStringLiteral("乱数値(日時)"), QStringLiteral("選択値"), QStringLiteral("テンプレート"),
                           QStringLiteral("リンクテーブル値"), QStringLiteral("親テーブル値")}));
    // u3 belongs to the key (u2, u3), so like id it is offered no random values, choices or
    // templates, while made, outside any key, gets them.
    EXPECT_EQ(Kinds(m, QStringLiteral("u3")), (QStringList{QStringLiteral("未指定"), QStringLiteral("連番(日付)"),
                                                          QStringLiteral("固定値"), QStringLiteral("リンクテーブル値")}));
    // The server fills GENERATED ALWAYS columns itself and refuses an ordinary value for them in
    // an INSERT, which leaves 未指定 as the one kind.
    for (const char *only : {"twice", "serial_no"})
        EXPECT_EQ(Kinds(m, QString::fromLatin1(only)), QStringList{QStringLiteral("未指定")}) << only;
    // A type without values of the generator's own takes what goes to the server as written.
    EXPECT_EQ(Kinds(m, QStringLiteral("data")), (QStringList{QStringLiteral("固定値"), QStringLiteral("リンクテーブル値")}));
    EXPECT_EQ(Kinds(m, QStringLiteral("data"), TGenMode::Master),
              (QStringList{QStringLiteral("固定値"), QStringLiteral("リンクテーブル値"), QStringLiteral("親テーブル値")}));
    EXPECT_EQ(m.Keys, (QList<QStringList>{{QStringLiteral("id")}, {QStringLiteral("u1")}, {QStringLiteral("u2"), QStringLiteral("u3")}}));
}

TEST_F(DataGenColumnsTest, DefaultKindsOfEveryColumn)
{
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, code varchar(8) UNIQUE, day date UNIQUE,"
                        " at timestamp UNIQUE, qty integer NOT NULL, made date NOT NULL, name text NOT NULL,"
                        " note varchar(30), price numeric, flag integer DEFAULT 0, blob bytea)")
             .arg(T(QStringLiteral("d"))));
    TDataGenModel m = Read(QStringLiteral("d"));
    // A fixed time rather than the current one, so that DateFrom of the day column can be compared
    // exactly below.
    const QDateTime now(QDate(2016, 9, 29), QTime(10, 0, 0));
    ApplyDefaultKinds(m, TGenMode::Normal, {}, now);
    struct Expect { const char *Column; TSetType Kind; };
    // Key columns get a sequence that suits their type: id and code a number, day a date, at a
    // timestamp. Outside the keys, a default of 0 makes flag a fixed value, NOT NULL gives qty,
    // made and name random values, and the nullable price stays at stNone, though the nullable
    // note still gets random text.
    for (const Expect &e : {Expect{"id", stSeqNum}, Expect{"code", stSeqNum}, Expect{"day", stSeqDate},
                            Expect{"at", stSeqDtTm}, Expect{"qty", stRandNum}, Expect{"made", stRandDate},
                            Expect{"name", stRandStr}, Expect{"note", stRandStr}, Expect{"price", stNone},
                            Expect{"flag", stVar}, Expect{"blob", stNone}})
        EXPECT_EQ(Col(m, QString::fromLatin1(e.Column)).SetType, e.Kind) << e.Column;
    EXPECT_EQ(Col(m, QStringLiteral("id")).NumFrom, 1);
    EXPECT_EQ(Col(m, QStringLiteral("id")).Marume, 1);
    EXPECT_FALSE(Col(m, QStringLiteral("id")).StrFull);
    EXPECT_TRUE(Col(m, QStringLiteral("code")).StrFull);
    EXPECT_EQ(Col(m, QStringLiteral("day")).DateFrom, now);
    EXPECT_EQ(Col(m, QStringLiteral("flag")).Variable, QStringList{QStringLiteral("0")});
}

TEST_F(DataGenColumnsTest, ParentTableOfTheFirstForeignKey)
{
    exec(QStringLiteral("CREATE SCHEMA %1").arg(Q(schema() + QStringLiteral("_other"))));
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, name text)").arg(T(QStringLiteral("Parent \"P\""))));
    exec(QStringLiteral("CREATE TABLE %1.far (k integer PRIMARY KEY)").arg(Q(schema() + QStringLiteral("_other"))));
    exec(QStringLiteral("CREATE TABLE %1 (a integer, b integer, PRIMARY KEY (a, b))").arg(T(QStringLiteral("pair"))));
    // The constraint names settle which key comes first: b_fk sorts before c_two. The second key
    // lists y before x, against the column order of the table.
    exec(QStringLiteral("CREATE TABLE %1 (id integer, parent_id integer, name text, x integer, y integer,"
                        " CONSTRAINT b_fk FOREIGN KEY (parent_id) REFERENCES %2 (id),"
                        " CONSTRAINT c_two FOREIGN KEY (y, x) REFERENCES %3 (a, b))")
             .arg(T(QStringLiteral("child")), T(QStringLiteral("Parent \"P\"")), T(QStringLiteral("pair"))));
    TDataGenModel m = Read(QStringLiteral("child"));
    // The first foreign key by name gives the parent.
    EXPECT_EQ(m.MasterSchema, schema());
    EXPECT_EQ(m.MasterTable, QStringLiteral("Parent \"P\""));
    // Foreign1 holds the child's columns and Foreign2 the parent's, paired by position: parent_id
    // goes with id.
    EXPECT_EQ(m.Foreign1, QStringList{QStringLiteral("parent_id")});
    EXPECT_EQ(m.Foreign2, QStringList{QStringLiteral("id")});
    ApplyDefaultKinds(m, TGenMode::Master, {QStringLiteral("id"), QStringLiteral("name")}, QDateTime::currentDateTime());
    EXPECT_EQ(Col(m, QStringLiteral("parent_id")).SetType, stMaster);
    EXPECT_EQ(Col(m, QStringLiteral("parent_id")).LinkColumn, QStringLiteral("id"));
    EXPECT_EQ(Col(m, QStringLiteral("name")).SetType, stMaster); // a parent column of the same name
    EXPECT_EQ(Col(m, QStringLiteral("id")).SetType, stMaster);   // the child's id is no key of its own
    // x appears only in the second foreign key and matches no parent column name passed in, so
    // nothing links it to the parent.
    EXPECT_EQ(Col(m, QStringLiteral("x")).SetType, stNone);

    // A key of two columns gives the parent too, each column with the parent's column it
    // references, in key order.
    exec(QStringLiteral("CREATE TABLE %1 (x integer, y integer, FOREIGN KEY (y, x) REFERENCES %2 (a, b))")
             .arg(T(QStringLiteral("child2")), T(QStringLiteral("pair"))));
    TDataGenModel two = Read(QStringLiteral("child2"));
    EXPECT_EQ(two.MasterTable, QStringLiteral("pair"));
    EXPECT_EQ(two.Foreign1, (QStringList{QStringLiteral("y"), QStringLiteral("x")}));
    EXPECT_EQ(two.Foreign2, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    ApplyDefaultKinds(two, TGenMode::Master, {QStringLiteral("a"), QStringLiteral("b")}, QDateTime::currentDateTime());
    // No names are shared here, so the links come from the key pairs alone: (y, x) against (a, b)
    // gives y the column a and x the column b.
    EXPECT_EQ(Col(two, QStringLiteral("x")).LinkColumn, QStringLiteral("b"));
    EXPECT_EQ(Col(two, QStringLiteral("y")).LinkColumn, QStringLiteral("a"));
    // A parent in another schema is found there.
    exec(QStringLiteral("CREATE TABLE %1 (k integer REFERENCES %2.far)").arg(T(QStringLiteral("child3")), Q(schema() + QStringLiteral("_other"))));
    const TDataGenModel far = Read(QStringLiteral("child3"));
    EXPECT_EQ(far.MasterSchema, schema() + QStringLiteral("_other"));
    EXPECT_EQ(far.MasterTable, QStringLiteral("far"));
    // REFERENCES without a column list means the primary key of the parent, which is k of far.
    EXPECT_EQ(far.Foreign2, QStringList{QStringLiteral("k")});
    // CASCADE is needed because the schema still holds far, and the foreign key of child3 depends
    // on that table.
    exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(Q(schema() + QStringLiteral("_other"))));
}

// A column that alone is a key of the child keeps its own values in the per-parent mode; one
// in a key with other columns takes the parent's value by its name.
TEST_F(DataGenColumnsTest, AChildsOwnKeyIsNotTakenFromTheParent)
{
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, code text, n integer)").arg(T(QStringLiteral("p"))));
    exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, code text UNIQUE, n integer, line integer, UNIQUE (n, line))")
             .arg(T(QStringLiteral("c"))));
    TDataGenModel m = Read(QStringLiteral("c"));
    // All three names passed in also exist in the child, so matching by name alone would link id
    // and code too. The table has no foreign key, so n is linked purely by its name.
    ApplyDefaultKinds(m, TGenMode::Master, {QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("n")},
                      QDateTime::currentDateTime());
    EXPECT_EQ(Col(m, QStringLiteral("id")).SetType, stSeqNum);
    EXPECT_EQ(Col(m, QStringLiteral("code")).SetType, stSeqNum);
    EXPECT_EQ(Col(m, QStringLiteral("n")).SetType, stMaster);
    EXPECT_EQ(Col(m, QStringLiteral("line")).SetType, stSeqNum);
    // Sequences of a key of their own run on over the parents; line, in a key with the
    // parent's n, starts again for each parent.
    EXPECT_TRUE(SequenceRunsOn(m, Col(m, QStringLiteral("id")), TGenMode::Master));
    EXPECT_TRUE(SequenceRunsOn(m, Col(m, QStringLiteral("code")), TGenMode::Master));
    EXPECT_FALSE(SequenceRunsOn(m, Col(m, QStringLiteral("line")), TGenMode::Master));
    // The same column gives false in Normal mode, where there are no parents for a sequence to run
    // over.
    EXPECT_FALSE(SequenceRunsOn(m, Col(m, QStringLiteral("id")), TGenMode::Normal));
}

TEST_F(DataGenColumnsTest, PartitionedTableAndAwkwardNames)
{
    const QString table = QString(17, QChar(u'表')) + QStringLiteral("\"Mixed\" 名x");
    // PostgreSQL cuts identifiers at 63 bytes, so this name is as long as one can be: 17
    // characters of 3 bytes make 51, and "Mixed" with its quotes, the blank, 名 and x add 7, 1, 3
    // and 1.
    ASSERT_EQ(table.toUtf8().size(), 63);
    exec(QStringLiteral("CREATE TABLE %1 (\"Key Col\" integer, \"列 \"\"q\"\"\" text, PRIMARY KEY (\"Key Col\")) PARTITION BY RANGE (\"Key Col\")")
             .arg(T(table)));
    exec(QStringLiteral("CREATE TABLE %1 PARTITION OF %2 FOR VALUES FROM (0) TO (1000)").arg(T(QStringLiteral("p0")), T(table)));
    TDataGenModel m = Read(table);
    // ASSERT rather than EXPECT, because the lines below index Columns[0] and Columns[1] directly.
    ASSERT_EQ(m.Columns.size(), 2u);
    EXPECT_EQ(m.Primary, QStringList{QStringLiteral("Key Col")});
    EXPECT_EQ(m.Columns[1].ColumnName, QStringLiteral("列 \"q\""));
    // The kinds are set by hand, so the statement checked below does not depend on the rules of
    // ApplyDefaultKinds.
    m.Columns[0].SetType = stSeqNum;
    m.Columns[1].SetType = stRandStr;
    // Names are quoted with inner quotes doubled, so 列 "q" becomes "列 ""q""". Placeholders are
    // numbered by column position, which keeps blanks and quotes of a name out of them.
    EXPECT_EQ(BuildInsertText(m, TGenMode::Normal),
              QStringLiteral("INSERT INTO %1.%2(\"Key Col\", \"列 \"\"q\"\"\") VALUES (:COL0, :COL1)").arg(Q(schema()), Q(table)));
}

} // namespace
