// The generator's settings file and value lists.
#include "core/settings_fixture.h"
#include "core/kdsub_service.h"
#include "support/options_guard.h"
#include "support/qstring_printer.h"
#include "transfer/datagen_settings.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Settings are turned into XML and read back, stored in one file per table, and value lists are
// loaded from text files in the same folder. The fixture empties that folder around each test, so
// a file found there was put there by the running test. Some tests pass the XML straight from
// WriteSettings to ReadSettings; others go through SaveSettings and ask SettingsFileToOffer which
// file a table should load. ReadSettings fills columns the caller has already built and finds them
// by name, so a name must be set before reading. The value list tests change the global Encoding
// option before they load.
class DataGenSettingsTest : public FreshSettingsTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the folder is cleared both times
        // while that fixture is in force.
        FreshSettingsTest::SetUp();
        QDir(DataGenFolder()).removeRecursively();
    }
    void TearDown() override
    {
        QDir(DataGenFolder()).removeRecursively();
        FreshSettingsTest::TearDown();
    }
    // Sets just the name and type. All other members keep their defaults, so a test can tell a
    // column that was filled from one that was left alone by its SetType of stNone.
    static std::vector<TColParams> Columns(const QStringList &Names)
    {
        std::vector<TColParams> cols;
        for (const QString &n : Names) {
            TColParams c;
            c.ColumnName = n;
            c.DataType = QStringLiteral("integer");
            cols.push_back(c);
        }
        return cols;
    }
    // SetUp has removed the folder, so it is made again here. Nothing but that folder is created,
    // so Path has to lie directly in it. The bytes are on disk on return because the QFile closes
    // as it goes out of scope.
    static void WriteFile(const QString &Path, const QByteArray &Bytes)
    {
        QDir().mkpath(DataGenFolder());
        QFile f(Path);
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    }
};

// The first column carries the numbers, flags, prefix and dates, the second the list, template and
// link texts. The XML text is checked first; then columns holding nothing but their names are
// filled from it and compared member by member.
TEST_F(DataGenSettingsTest, EveryAttributeSurvivesTheRoundTrip)
{
    TDataGenOptions o;
    o.Mode = TGenMode::Update;
    o.Count = 1234;
    o.MasterSchema = QStringLiteral("経理");
    // The quotes would end the XML attribute unless they are escaped on writing.
    o.MasterTable = QStringLiteral("My \"Parent\"");
    o.CountFrom = 2;
    o.CountTo = 5;
    // A line break written raw into an XML attribute is read back as a space, so it needs a
    // character reference to survive; <, > and & need escaping as well.
    o.Where = QStringLiteral("id > 10\nAND name <> 'x&y<z>'");
    std::vector<TColParams> cols = Columns({QStringLiteral("a"), QStringLiteral("名前 列")});
    TColParams &a = cols[0];
    a.SetType = stSeqNum;
    a.NullPar = 0;
    a.NumFrom = 1.5;
    // Below NumFrom on purpose: the pair is stored as given, neither swapped nor refused.
    a.NumTo = -20;
    a.Marume = 0.25;
    a.StrType = 0;
    a.StrFull = true;
    a.FlgPrefix = true;
    a.StrPrefix = QStringLiteral("A-");
    a.DateFrom = QDateTime(QDate(2016, 9, 29), QTime(10, 0, 0));
    a.DateTo = QDateTime(QDate(2016, 10, 1), QTime(0, 0));
    TColParams &b = cols[1];
    b.SetType = stTemplate;
    b.NullPar = 30;
    b.StrType = 5;
    b.StrDigit = QStringLiteral("12");
    // Both entries share the one VARIABLE attribute, yet must come back as two, the second with
    // its three leading spaces.
    b.Variable = {QStringLiteral("(SELECT max(x)"), QStringLiteral("   FROM t -- 注")};
    b.TemplateName1 = QStringLiteral("姓");
    b.TemplateName2 = QStringLiteral("名");
    b.TemplateSep = QStringLiteral(" ");
    b.LinkOwner = QStringLiteral("s");
    b.LinkTable = QStringLiteral("t/1");
    b.LinkColumn = QStringLiteral("c");

    const QByteArray doc = WriteSettings(o, cols);
    EXPECT_TRUE(doc.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(doc.contains("FLGPREFIX=\"true\""));
    EXPECT_TRUE(doc.contains("NUMFROM=\"1.5\""));
    // A time of midnight is left out, so DateTo is written as a date alone, while DateFrom keeps
    // its 10:00:00. Reading gives midnight back.
    EXPECT_TRUE(doc.contains("DATEFROM=\"2016/09/29 10:00:00\" DATETO=\"2016/10/01\""));
    // The attributes in their order.
    const QByteArray col0 = doc.mid(doc.indexOf("<COL0"));
    // Starting at -1 lets one check cover order and presence: indexOf gives -1 for an attribute
    // found nowhere, and that is never greater than last.
    int last = -1;
    for (const char *attr : {"NAME", "SETTYPE", "NULLPAR", "NUMFROM", "NUMTO", "MARUME", "STRTYPE", "STRFULL",
                             "FLGPREFIX", "STRPREFIX", "STRDIGIT", "DATEFROM", "DATETO", "VARIABLE", "TEMP1", "TEMP2",
                             "TEMPSEP", "LINKOWNER", "LINKTABLE", "LINKCOLUMN"}) {
        // The leading space and the "=" make the search match a whole attribute name, not a part
        // of a longer one.
        const int at = int(col0.indexOf(QByteArray(" ") + attr + "="));
        EXPECT_GT(at, last) << attr;
        last = at;
    }

    TDataGenOptions r;
    // The names have to equal those written, since they decide which column receives which
    // element.
    std::vector<TColParams> back = Columns({QStringLiteral("a"), QStringLiteral("名前 列")});
    ASSERT_TRUE(ReadSettings(doc, r, back));
    // Compared as a number because MODE is stored as one.
    EXPECT_EQ(int(r.Mode), 2);
    EXPECT_EQ(r.Count, 1234);
    EXPECT_EQ(r.MasterSchema, o.MasterSchema);
    EXPECT_EQ(r.MasterTable, o.MasterTable);
    EXPECT_EQ(r.CountFrom, 2);
    EXPECT_EQ(r.CountTo, 5);
    EXPECT_EQ(r.Where, o.Where);
    for (std::size_t i = 0; i < 2; ++i) {
        const TColParams &x = cols[i], &y = back[i];
        EXPECT_EQ(y.SetType, x.SetType);
        EXPECT_EQ(y.NullPar, x.NullPar);
        // 1.5, -20 and 0.25 have exact binary forms, so the doubles can be compared without a
        // tolerance.
        EXPECT_EQ(y.NumFrom, x.NumFrom);
        EXPECT_EQ(y.NumTo, x.NumTo);
        EXPECT_EQ(y.Marume, x.Marume);
        EXPECT_EQ(y.StrType, x.StrType);
        EXPECT_EQ(y.StrFull, x.StrFull);
        EXPECT_EQ(y.FlgPrefix, x.FlgPrefix);
        EXPECT_EQ(y.StrPrefix, x.StrPrefix);
        EXPECT_EQ(y.StrDigit, x.StrDigit);
        EXPECT_EQ(y.DateFrom, x.DateFrom);
        EXPECT_EQ(y.DateTo, x.DateTo);
        EXPECT_EQ(y.Variable, x.Variable);
        EXPECT_EQ(y.TemplateName1, x.TemplateName1);
        EXPECT_EQ(y.TemplateName2, x.TemplateName2);
        EXPECT_EQ(y.TemplateSep, x.TemplateSep);
        EXPECT_EQ(y.LinkOwner, x.LinkOwner);
        EXPECT_EQ(y.LinkTable, x.LinkTable);
        EXPECT_EQ(y.LinkColumn, x.LinkColumn);
    }
}

TEST_F(DataGenSettingsTest, SavedPerTableWithItsSchemaAndReadBack)
{
    std::vector<TColParams> cols = Columns({QStringLiteral("a")});
    cols[0].SetType = stSeqNum;
    const QString d = DataGenFolder();
    // The file names of the data window's files: schema and table joined by ".", a "." or "/"
    // inside a name written as %XX, so no two tables share one.
    EXPECT_EQ(SettingsFileName(QStringLiteral("qz"), QStringLiteral("a/b")), d + QStringLiteral("qz.a%2Fb.prm"));
    EXPECT_EQ(SettingsFileName(QStringLiteral("qz"), QStringLiteral("a_b")), d + QStringLiteral("qz.a_b.prm"));
    // Without the escape this table and the next, q.z + tb and q + z.tb, would both end up as
    // q.z.tb.prm.
    EXPECT_EQ(SettingsFileName(QStringLiteral("q.z"), QStringLiteral("tb")), d + QStringLiteral("q%2Ez.tb.prm"));
    EXPECT_EQ(SettingsFileName(QStringLiteral("q"), QStringLiteral("z.tb")), d + QStringLiteral("q.z%2Etb.prm"));
    EXPECT_EQ(SharedSettingsFileName(QStringLiteral("a.b")), d + QStringLiteral("a.b.prm")) << "the earlier name alone keeps its dots";
    // The count marks whose file was read. qz and QZ differ in letter case alone and must still
    // give back 7 and 8.
    const struct {
        QString schema;
        int count;
    } tables[] = {{QStringLiteral("qz"), 7}, {QStringLiteral("QZ"), 8}, {QStringLiteral("q.z"), 9}};
    // All three are saved before the first is read, so a save that overwrote another table's file
    // would show up as a wrong count.
    for (const auto &t : tables) {
        TDataGenOptions o;
        o.Count = t.count;
        o.MasterSchema = t.schema;
        ASSERT_TRUE(SaveSettings(t.schema, QStringLiteral("tb"), o, cols));
    }
    // Each table reads its own, its parent schema included.
    for (const auto &t : tables) {
        const QString file = SettingsFileToOffer(t.schema, QStringLiteral("tb"));
        EXPECT_EQ(file, SettingsFileName(t.schema, QStringLiteral("tb")));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        TDataGenOptions r;
        ASSERT_TRUE(ReadSettings(f.readAll(), r, cols));
        EXPECT_EQ(r.Count, t.count) << t.schema.toStdString();
        EXPECT_EQ(r.MasterSchema, t.schema);
    }
    // With neither an own file nor a shared one the answer is an empty name, not a path that does
    // not exist.
    EXPECT_EQ(SettingsFileToOffer(QStringLiteral("other"), QStringLiteral("tb")), QString());
}

// A file an earlier version kept under the table's name alone is offered to a table of that
// name that has no file of its own, never written again, and gives way to the table's own.
TEST_F(DataGenSettingsTest, AnEarlierSharedFileIsOfferedUntilTheTableHasItsOwn)
{
    std::vector<TColParams> cols = Columns({QStringLiteral("a")});
    ASSERT_TRUE(QDir().mkpath(DataGenFolder()));
    TDataGenOptions shared;
    shared.Count = 5;
    {
        // The inner block closes the file, so its content is complete on disk before it is looked
        // up and read.
        QFile f(SharedSettingsFileName(QStringLiteral("tb")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WriteSettings(shared, cols));
    }
    EXPECT_EQ(SettingsFileToOffer(QStringLiteral("qz"), QStringLiteral("tb")), SharedSettingsFileName(QStringLiteral("tb")));
    TDataGenOptions own;
    // 5 in the shared file and 6 in the own one tell the two apart.
    own.Count = 6;
    ASSERT_TRUE(SaveSettings(QStringLiteral("qz"), QStringLiteral("tb"), own, cols));
    EXPECT_EQ(SettingsFileToOffer(QStringLiteral("qz"), QStringLiteral("tb")), SettingsFileName(QStringLiteral("qz"), QStringLiteral("tb")));
    QFile f(SharedSettingsFileName(QStringLiteral("tb")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TDataGenOptions r;
    ASSERT_TRUE(ReadSettings(f.readAll(), r, cols));
    EXPECT_EQ(r.Count, 5) << "the earlier file stays as it was";
}

// The earlier shared name of a table named "v.w" is the file of table w in schema v: it is
// never offered to "v.w", whose settings the name cannot tell apart from those of v.w.
TEST_F(DataGenSettingsTest, AnEarlierSharedNameThatIsAnotherTablesOwnIsNotOffered)
{
    std::vector<TColParams> cols = Columns({QStringLiteral("a")});
    TDataGenOptions own;
    own.Count = 4;
    ASSERT_TRUE(SaveSettings(QStringLiteral("v"), QStringLiteral("w"), own, cols));
    // Both names come to v.w.prm: the shared name keeps the dot of "v.w", and the own name joins v
    // and w with one. The rest of the test depends on this clash, hence the ASSERT.
    ASSERT_EQ(SharedSettingsFileName(QStringLiteral("v.w")), SettingsFileName(QStringLiteral("v"), QStringLiteral("w")));
    // The file v.w.prm exists at this point, so the empty answer comes from the clash, not from a
    // missing file.
    EXPECT_EQ(SettingsFileToOffer(QStringLiteral("pk"), QStringLiteral("v.w")), QString());
    EXPECT_EQ(SettingsFileToOffer(QStringLiteral("v"), QStringLiteral("w")), SettingsFileName(QStringLiteral("v"), QStringLiteral("w")));
    // Its own file escapes the dot, pk.v%2Ew.prm, so saving it leaves the file of v.w alone.
    ASSERT_TRUE(SaveSettings(QStringLiteral("pk"), QStringLiteral("v.w"), own, cols));
    EXPECT_EQ(SettingsFileToOffer(QStringLiteral("pk"), QStringLiteral("v.w")), SettingsFileName(QStringLiteral("pk"), QStringLiteral("v.w")));
    EXPECT_NE(SettingsFileName(QStringLiteral("pk"), QStringLiteral("v.w")), SettingsFileName(QStringLiteral("v"), QStringLiteral("w")));
}

TEST_F(DataGenSettingsTest, OldFilesOtherLocalesAndRenamedColumns)
{
    // Version 1: elements named after the columns; numbers and dates of other locales.
    const QByteArray v1 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<KDDOC KDDOC-VERSION=\"1\"><DATAGEN MODE=\"1\" COUNT=\"x\" COUNTF=\"2\" COUNTT=\"3\">"
                          "<a SETTYPE=\"5\" NUMFROM=\"1,5\" NUMTO=\"10\" STRFULL=\"true\" FLGPREFIX=\"1\""
                          " DATEFROM=\"2016/9/1 9:05:00\" DATETO=\"2016-09-02\"/>"
                          "<gone SETTYPE=\"1\"/></DATAGEN></KDDOC>";
    // The file also has an element "gone" that matches no column here; it is passed over and the
    // reading still succeeds.
    std::vector<TColParams> cols = Columns({QStringLiteral("a"), QStringLiteral("b")});
    TDataGenOptions r;
    ASSERT_TRUE(ReadSettings(v1, r, cols));
    EXPECT_EQ(r.Mode, TGenMode::Master);
    // COUNT="x" is no number and reads as 0 without failing the file.
    EXPECT_EQ(r.Count, 0);
    EXPECT_EQ(cols[0].SetType, stRandNum);
    // The decimal comma of "1,5" is taken as a point.
    EXPECT_EQ(cols[0].NumFrom, 1.5);
    EXPECT_TRUE(cols[0].StrFull);
    // "1" counts as true just as "true" does.
    EXPECT_TRUE(cols[0].FlgPrefix);
    // Month, day and hour are accepted without a leading zero.
    EXPECT_EQ(cols[0].DateFrom, QDateTime(QDate(2016, 9, 1), QTime(9, 5)));
    EXPECT_EQ(cols[0].DateTo, QDateTime(QDate(2016, 9, 2), QTime(0, 0)));
    EXPECT_EQ(cols[1].SetType, stNone); // a column the file does not name
    // A fixed value drops its NULL ratio; an unknown mode keeps the mode as it is.
    const QByteArray v2 = "<KDDOC><DATAGEN MODE=\"7\"><COL0 NAME=\"b\" SETTYPE=\"11\" NULLPAR=\"40\"/></DATAGEN></KDDOC>";
    TDataGenOptions r2;
    // Set to something other than the default Normal, so that a mode left alone can be told from
    // one that was reset.
    r2.Mode = TGenMode::Update;
    ASSERT_TRUE(ReadSettings(v2, r2, cols));
    EXPECT_FALSE(r2.ModeRead);
    EXPECT_EQ(r2.Mode, TGenMode::Update);
    // COL0 is matched by its NAME "b", which is the second column here; the number in the
    // element's name does not choose the column.
    EXPECT_EQ(cols[1].SetType, stVar);
    EXPECT_EQ(cols[1].NullPar, 0);
}

// The first three documents carry a mode and a column kind that would show if anything were
// applied. In the third the fault comes after both, at the mismatched end tag, so values may not
// reach the caller's objects until the whole document has proved readable.
TEST_F(DataGenSettingsTest, BrokenNewerAndForeignFilesLoadNothing)
{
    for (const QByteArray &doc : {QByteArray("<KDDOC KDDOC-VERSION=\"3\"><DATAGEN MODE=\"2\"><COL0 NAME=\"a\" SETTYPE=\"1\"/></DATAGEN></KDDOC>"),
                                  QByteArray("<OTHER><DATAGEN MODE=\"2\"><COL0 NAME=\"a\" SETTYPE=\"1\"/></DATAGEN></OTHER>"),
                                  QByteArray("<KDDOC><DATAGEN MODE=\"2\"><COL0 NAME=\"a\" SETTYPE=\"1\"></DATAGEN>"),
                                  QByteArray("\xff\xfe garbage")}) {
        std::vector<TColParams> cols = Columns({QStringLiteral("a")});
        TDataGenOptions r;
        EXPECT_FALSE(ReadSettings(doc, r, cols)) << doc.constData();
        EXPECT_EQ(cols[0].SetType, stNone);
        EXPECT_EQ(r.Mode, TGenMode::Normal);
    }
}

TEST_F(DataGenSettingsTest, ValueListsInTheOptionsEncodingOrByTheirMark)
{
    TkdOption::Global().Encoding = 0; // the ANSI code page (CP932)
    WriteFile(DataGenFolder() + QStringLiteral("姓.txt"), EncodeFileText(QStringLiteral("山田\r\n佐藤\r\n"), TFileEncoding::Ansi));
    // The UTF-8 mark wins over the option, which says ANSI at this point. Line feeds alone and a
    // last line without an end are accepted too.
    WriteFile(DataGenFolder() + QStringLiteral("名.txt"), QByteArray("\xEF\xBB\xBF") + QStringLiteral("太郎\n花子").toUtf8());
    // Shares the folder but is no list: TemplateNames below must leave it out.
    WriteFile(DataGenFolder() + QStringLiteral("other.prm"), "x");
    // The line end after the last name adds no empty third entry.
    EXPECT_EQ(ReadValueList(QStringLiteral("姓")), (QStringList{QStringLiteral("山田"), QStringLiteral("佐藤")}));
    EXPECT_EQ(ReadValueList(QStringLiteral("名")), (QStringList{QStringLiteral("太郎"), QStringLiteral("花子")}));
    // A missing list is simply empty, while one that exists but cannot be read raises an error, as
    // the last test shows.
    EXPECT_TRUE(ReadValueList(QStringLiteral("missing")).isEmpty());
    QStringList names = TemplateNames();
    // Sorted so that the check does not depend on the order in which the folder is listed.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("名"), QStringLiteral("姓")}));
    TDataGenModel model;
    TColParams c;
    c.SetType = stTemplate;
    c.TemplateName1 = QStringLiteral("姓");
    c.TemplateName2 = QStringLiteral("名");
    model.Columns.push_back(c);
    // Fills Template1 and Template2 from the lists named in TemplateName1 and TemplateName2.
    LoadTemplates(model);
    EXPECT_EQ(model.Columns[0].Template1.size(), 2);
    EXPECT_EQ(model.Columns[0].Template2.size(), 2);
}

} // namespace

// A value list that is there but gives no text in its encoding, cannot be read, or is larger
// than a text file the program reads stops the run with the file named, also when a テンプレート
// column reads it: a list saved in Shift_JIS while the option says UTF-8, bytes that are no
// Shift_JIS, a folder in its place, 21 MiB. Before, such a list gave garbage values (each
// broken character a U+FFFD) or none, without a word.
TEST_F(DataGenSettingsTest, AValueListThatIsNoTextInItsEncodingStopsTheRunNamingIt)
{
    testsupport::TOptionsGuard options;
    // The broken bytes are a lead byte 0x82 followed by a carriage return, which cannot complete a
    // character, and a lead byte 0x81 at the very end with nothing after it. 21 << 20 is
    // 22,020,096 bytes.
    const struct {
        const char *what;
        int encoding; // the Encoding option
        std::function<void(const QString &)> make;
        const char *said;
    } cases[] = {
        {"Shift_JIS read as UTF-8", 2,
         [](const QString &p) { WriteFile(p, EncodeFileText(QStringLiteral("山田\r\n佐藤\r\n"), TFileEncoding::Ansi)); },
         "ファイルの内容が文字コード"},
        {"no Shift_JIS", 0, [](const QString &p) { WriteFile(p, QByteArray("\x82\r\n\x81", 4)); }, "ファイルの内容が文字コード"},
        {"a folder in its place", 2, [](const QString &p) { QDir().mkpath(p); }, "フォルダは開けません"},
        {"21 MiB", 2, [](const QString &p) { WriteFile(p, QByteArray(21 << 20, 'a')); }, "ファイルが大きすぎるため開けません"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = DataGenFolder() + QStringLiteral("姓.txt");
        // The case before may have left a file or a folder under this name, and each needs its own
        // kind of removal. The 21 MiB file could not be written where the folder of the third case
        // still stood.
        QFile::remove(path);
        QDir(path).removeRecursively();
        TkdOption::Global().Encoding = c.encoding;
        c.make(path);
        TDataGenModel model;
        TColParams col;
        col.SetType = stTemplate;
        col.TemplateName1 = QStringLiteral("姓");
        model.Columns.push_back(col);
        try {
            LoadTemplates(model);
            // Reached only when nothing was thrown, so a list that loads quietly fails the case.
            ADD_FAILURE() << "read without a word";
        } catch (const TkdFileError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.said))) << e.Message().toStdString();
            // The full path is required in the message, not just the list's name.
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        }
    }
    QDir(DataGenFolder() + QStringLiteral("姓.txt")).removeRecursively();
}

