// A table of one column per awkward type copied out of every data grid of the real program by
// every route the user has (the table's data page in both grids with Ctrl+C, its copy button,
// its workbook output; the SQL window's result the same ways) and pasted back with Ctrl+V into
// an empty copy of the table: the copy equals the source by IS NOT DISTINCT FROM, value for
// value, and the grids show every value whole (fractions, zones and eras of timestamps, bytea
// in its \x text, NULL elements told from empty ones, a text that begins with U+FEFF with it).
// Before, a leading U+FEFF was dropped on every route, and timestamps lost their fraction
// and era on every route and came back as other values, NULL and '' were written alike, the
// whole-result copy turned CR into LF, the workbook wrote -0 as 0, and a table with a bytea
// column refused every pasted row.
//
// The same copy and paste runs in sessions whose settings of values differ from the server's
// defaults (DateStyle, IntervalStyle, extra_float_digits, bytea_output), set by the user's
// environment, by a database setting, by サーバ情報 → 値を変更する or by SET statements typed in
// the SQL window after the logon, with each date format the options dialog offers: dates and
// intervals typed in the SQL window are stored as psql stores them under the same settings,
// every value goes back as itself, and a row holding a float can still be edited. Before, the
// data layer read whatever the session wrote: dates came back with day and month swapped and
// floats without their last digits, and the row of such a float was looked for by its short
// text and never found. Then it held DateStyle at 'ISO, MDY' and IntervalStyle at postgres,
// which also decide how the server reads typed values: '01/02/03' typed after the user's own
// 'SQL, DMY' was stored as 2003-01-02, and '-1 2:03:04' after sql_standard as -1 days +02:03:04.
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "editors/server_info.h"
#include "frames/data_route_fixture.h"
#include "frames/xls_dialog_answer.h"
#include "platform/workbook_fixture.h"
#include "sqltools/fsql.h"
#include "support/options_guard.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QJsonObject>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The columns of the table (id first); each compared by its own type's IS NOT DISTINCT FROM,
// json by its text (it has no equality) and double precision by its text too (-0 = 0).
const char *const kColumns[] = {"ts", "tz", "d", "iv", "num", "big", "dbl", "ba", "u", "j", "jb", "arr",
                                "iarr", "m", "t", "vc", "b", "g", "ivs"};

class DataRoundTripRouteTest : public DataRouteTest
{
protected:
    void SetOptions(TkdOption &AOption) override
    {
        DataRouteTest::SetOptions(AOption);
        AOption.PasteDialog = false;
        AOption.PasteTitle = tmNone; // the whole-result copy without a heading pastes back as it is
        AOption.PasteColumn = 0;
        AOption.ExcelDialog = false;
        AOption.ExcelRefresh = false;
        AOption.ExcelForm.clear();
        AOption.ExcelSheet.clear();
        AOption.ExcelTop = 0;
        AOption.ExcelLeft = 0;
        // The user's formats, as the options dialog applies them.
        AOption.DateFormat = DateFormat;
        AOption.TimeDelphi = TimeFormat;
        ApplyDateTimeFormats(DateFormat, TimeFormat);
    }
    void TearDown() override
    {
        DataRouteTest::TearDown();
        ApplyDateTimeFormats(QStringLiteral("yyyy/MM/dd"), QStringLiteral("HH:mm:ss"));
    }
    // Runs a statement where the program's tables are (the test's schema).
    virtual void Sql(const QString &ASql) { exec(ASql); }
    void BeforeLogon() override
    {
        Sql(QStringLiteral(
            "CREATE TABLE src (id int PRIMARY KEY, ts timestamp, tz timestamptz, d date, iv interval, num numeric, "
            "big bigint, dbl float8, ba bytea, u uuid, j json, jb jsonb, arr text[], iarr int[], m money, t text, "
            "vc varchar(30), b boolean, g int GENERATED ALWAYS AS (id * 2) STORED, ivs interval[])"));
        Sql(QStringLiteral(
            "INSERT INTO src (id, ts, tz, d, iv, num, big, dbl, ba, u, j, jb, arr, iarr, m, t, vc, b, ivs) VALUES "
            "(1, '0001-01-01 00:00:00.000001 BC', '2024-01-02 03:04:05.123456+09', '0044-03-15 BC', "
            " '1 year 2 mons 3 days 04:05:06.789', 123456789012345678901234567890.123456789, 9007199254740993, '-0', "
            " '\\x00ff0a0d', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{\"a\": [1, \"x\\ty\"]}', '{\"k\": null}', "
            " '{NULL,\"\",a}', '{1,NULL}', 12.34, E'a\\rb\\nc\\td \"q\"\\r\\n', '', true, '{\"1 day -02:00:00\"}'), "
            "(2, '2024-12-31 23:59:59.999999', 'infinity', '2024-02-29', '-00:00:00.000001', 'NaN', -9223372036854775808, "
            " 'NaN', '\\x', '00000000-0000-0000-0000-000000000000', '[]', '[]', '{}', '{}', -0.01, '', NULL, false, NULL), "
            "(3, '2000-01-01 00:00:00.5', '1800-01-01 00:00:00+09', '2024-01-02', '0', 1.50, 15, 'Infinity', "
            " '\\x27', NULL, 'null', 'null', '{\"\\\\\"}', NULL, 0, '''00123', '=1+2', NULL, '{}'), "
            "(4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
            "(5, '-infinity', '2024-06-30 23:59:60', '9999-12-31', NULL, -0.0, 123456789012345, '-Infinity', "
            " NULL, NULL, NULL, NULL, '{NULL}', '{NULL}', NULL, 'x' || chr(9), ' lead', NULL, '{NULL}'), "
            "(6, '2023-11-12 13:14:15', '2023-11-12 01:02:03.25-03:30', '2023-11-12', "
            " '-1 years +2 mons -3 days +04:05:06.5', 0.1, 0, 0.30000000000000004, '\\x5c00', NULL, NULL, NULL, "
            " '{2024-01-02}', '{-1}', 1000000, E'\\uFEFFrow six', 'v6', true, "
            " '{\"-1 years +2 mons -3 days +04:05:06.5\",\"-00:00:01\",NULL}')"));
        for (const char *copy : {"dst_v", "dst_h", "dst_copy", "dst_xlsx", "dst_sql", "dst_sqlcopy", "dst_sqlxlsx"})
            Sql(QStringLiteral("CREATE TABLE %1 (LIKE src INCLUDING ALL)").arg(QLatin1String(copy)));
    }
    static constexpr int kRows = 6;

    // The columns of a copy that differ from the source, "id.column" each (rows missing on either
    // side as "id.row").
    QString Differences(const QString &ACopy)
    {
        QStringList checks;
        for (const char *c : kColumns) {
            const QString col = QLatin1String(c);
            const QString a = col == u"j" || col == u"dbl" ? QStringLiteral("s.%1::text").arg(col) : QStringLiteral("s.") + col;
            const QString b = col == u"j" || col == u"dbl" ? QStringLiteral("c.%1::text").arg(col) : QStringLiteral("c.") + col;
            checks << QStringLiteral("CASE WHEN %1 IS DISTINCT FROM %2 THEN coalesce(s.id, c.id) || '.%3' END").arg(a, b, col);
        }
        return Judge(QStringLiteral("SELECT coalesce(string_agg(x, ',' ORDER BY x), '') FROM src s FULL JOIN %1 c USING (id) "
                                   "CROSS JOIN LATERAL unnest(ARRAY[CASE WHEN s.id IS NULL OR c.id IS NULL THEN "
                                   "coalesce(s.id, c.id) || '.row' END, %2]) x")
                        .arg(ACopy, checks.join(QStringLiteral(", "))));
    }

    // The data page of ATable with the focus in its row-wise grid; the session's zone is one
    // whose offsets before 1888 have seconds.
    TfraData *Page(const QString &ATable)
    {
        Conn->ExecuteSQL(QStringLiteral("SET TimeZone = 'Asia/Tokyo'"));
        TfraData *f = OpenTableData(ATable);
        if (!f)
            return nullptr;
        EXPECT_TRUE(f->qryData()->isActive()) << ATable.toStdString();
        f->grdData1()->setFocus();
        Flush();
        return f;
    }
    // Every record of the grid selected with the mouse (first indicator, Shift+last), then Ctrl+C.
    void CopyRecords(TkdDBGridBase &AGrid, int ARows = kRows)
    {
        AGrid.setFocus();
        ClickIndicator(AGrid, 0);
        ClickIndicator(AGrid, AGrid.DataSet()->fetchedCount() - 1, Qt::ShiftModifier);
        ASSERT_EQ(AGrid.SelectedRecords().Count(), ARows);
        QApplication::clipboard()->clear();
        QTest::keyClick(&AGrid, Qt::Key_C, Qt::ControlModifier);
        Flush();
        ASSERT_FALSE(QApplication::clipboard()->text().isEmpty());
    }
    // Ctrl+V on the data page of the empty copy ATable; the pasted rows are stored at once.
    void PasteInto(const QString &ATable)
    {
        TfraData *f = Page(ATable);
        ASSERT_NE(f, nullptr);
        Boxes.clear();
        QTest::keyClick(f->grdData1(), Qt::Key_V, Qt::ControlModifier);
        Flush();
        EXPECT_TRUE(Boxes.isEmpty()) << ATable.toStdString() << ": " << Boxes.join(u'|').toStdString();
        EXPECT_EQ(Judge(QStringLiteral("SELECT count(*) FROM %1").arg(ATable)), QString::number(kRows)) << ATable.toStdString();
    }
    // The workbook output of the frame into AFile (records as rows, no heading).
    void Workbook(TfraData *AFrame, const QString &AFile)
    {
        AnswerXlsDialog(AFile, tmNone);
        Boxes.clear();
        AFrame->Button(QStringLiteral("btnExcel"))->click();
        TfrmXlsSQL::ShowHook() = nullptr;
        Flush();
        EXPECT_EQ(Boxes, QStringList{QStringLiteral("ファイルに出力しました。")});
    }
    // The book read back by the independent reader: each cell's value as the grid copies it
    // (NULL for no cell), checked against the grid's own text of the value, and the book
    // turned into clipboard text as the grids write it.
    QString BookAsClipboardText(const QString &AFile, TfraData *AFrame)
    {
        const QJsonObject cells = wbtest::sheetOf(wbtest::dump(AFile), 0).value(QStringLiteral("cells")).toObject();
        db::DataSet *ds = AFrame->qryData();
        QString text;
        for (int r = 0; r < ds->fetchedCount(); ++r) {
            for (int c = 0; c < ds->fieldCount(); ++c) {
                const QString ref = QString(QChar(u'A' + c)) + QString::number(r + 1);
                const QJsonObject cell = cells.value(ref).toObject();
                const QJsonValue v = cell.value(QStringLiteral("v"));
                const bool null = v.isNull() || v.isUndefined();
                const QString value = v.isDouble() ? QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest)
                                                   : Unescaped(v.toString());
                const std::string what = (ref + u' ' + ds->field(c).name()).toStdString();
                EXPECT_EQ(null, ds->isNull(r, c)) << what;
                if (!null && !v.isDouble())
                    EXPECT_EQ(value, ds->displayText(r, c)) << what << ": the text exactly";
                if (c > 0)
                    text += u'\t';
                text += KdClipboardValue(value, null);
            }
            text += QStringLiteral("\r\n");
        }
        return text;
    }

    // A text as the spreadsheet program reads it: the file's escapes of characters ("_x000D_"
    // for CR, "_x005F_" for an underscore that starts such a text), which openpyxl leaves.
    static QString Unescaped(const QString &AText)
    {
        static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
        QString out;
        qsizetype at = 0;
        for (QRegularExpressionMatchIterator i = escape.globalMatch(AText); i.hasNext();) {
            const QRegularExpressionMatch m = i.next();
            out += AText.mid(at, m.capturedStart() - at) + QChar(m.captured(1).toUShort(nullptr, 16));
            at = m.capturedEnd();
        }
        return out + AText.mid(at);
    }

    // psql's answer in the database the program logs on to.
    QString Judge(const QString &ASql) { return testdb::psqlValue(ASql, schema(), FDatabase); }

    QString DateFormat = QStringLiteral("yyyy/MM/dd");
    QString TimeFormat = QStringLiteral("HH:mm:ss");
    QString FDatabase; // a database of the test's own; empty: the test database
    QTemporaryDir FTemp;
};

class DataRoundTripOwnFormatsRouteTest : public DataRoundTripRouteTest
{
protected:
    DataRoundTripOwnFormatsRouteTest()
    {
        DateFormat = QStringLiteral("dd.MM.yyyy");
        TimeFormat = QStringLiteral("hh時nn分ss秒");
    }
};

} // namespace

// Every route out of the table's data page and the SQL window's result, each pasted back into a
// copy of its own.
TEST_F(DataRoundTripRouteTest, EveryValueLeavesEveryGridWholeAndPastesBackAsTheSameValue)
{
    testsupport::TOptionsGuard guard;
    TfraData *f = Page(QStringLiteral("src"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->qryData()->fetchedCount(), kRows);

    struct Route {
        const char *name;
        const char *copy;
        std::function<void()> out;
    };
    TfrmSQL *sql = nullptr;
    auto result = [&]() -> TfraData * {
        // The main window is the active one again after the save dialogs of the book routes.
        QApplication::setActiveWindow(Main);
        Flush();
        if (!sql) {
            // 表示 → SQL実行 (the key of the grids' windows is theirs).
            EXPECT_TRUE(Command(QStringLiteral("actViewSQL")));
            EXPECT_TRUE(WaitFor([&] { return qobject_cast<TfrmSQL *>(ActiveWindow()) != nullptr; }, 60000));
            sql = qobject_cast<TfrmSQL *>(ActiveWindow());
        }
        if (!sql)
            return nullptr;
        sql->txtSQL->setText(QStringLiteral("SELECT * FROM src ORDER BY id"));
        sql->txtSQL->setFocus();
        Key(Qt::Key_F9);
        TfraData *r = sql->fraData->Frame();
        EXPECT_TRUE(WaitFor([r] { return r->qryData()->isActive() && r->qryData()->fetchedCount() == kRows; }, 60000))
            << Boxes.join(u'|').toStdString();
        return r;
    };
    const Route routes[] = {
        {"the data page's row-wise grid, Ctrl+C", "dst_v", [&] { CopyRecords(*f->grdData1()); }},
        {"the data page's column-wise grid, Ctrl+C", "dst_h",
         [&] {
             f->Button(QStringLiteral("btnGridType"))->click();
             Flush();
             CopyRecords(*f->grdData2());
             f->Button(QStringLiteral("btnGridType"))->click();
             Flush();
         }},
        {"the data page's copy button", "dst_copy",
         [&] {
             Boxes.clear();
             f->Button(QStringLiteral("btnCopy"))->click();
             Flush();
             EXPECT_EQ(Boxes, QStringList{QStringLiteral("クリップボードに出力しました。")});
         }},
        {"the data page's workbook output", "dst_xlsx",
         [&] {
             const QString file = FTemp.filePath(QStringLiteral("page.xlsx"));
             Workbook(f, file);
             QApplication::clipboard()->setText(BookAsClipboardText(file, f));
         }},
        {"the SQL window's result, Ctrl+C", "dst_sql",
         [&] {
             TfraData *r = result();
             ASSERT_NE(r, nullptr);
             CopyRecords(*r->grdData1());
         }},
        {"the SQL window's copy button", "dst_sqlcopy",
         [&] {
             TfraData *r = result();
             ASSERT_NE(r, nullptr);
             Boxes.clear();
             r->Button(QStringLiteral("btnCopy"))->click();
             Flush();
             EXPECT_EQ(Boxes, QStringList{QStringLiteral("クリップボードに出力しました。")});
         }},
        {"the SQL window's workbook output", "dst_sqlxlsx",
         [&] {
             TfraData *r = result();
             ASSERT_NE(r, nullptr);
             const QString file = FTemp.filePath(QStringLiteral("sql.xlsx"));
             Workbook(r, file);
             QApplication::clipboard()->setText(BookAsClipboardText(file, r));
         }},
    };
    for (const Route &r : routes) {
        SCOPED_TRACE(r.name);
        r.out();
        PasteInto(QString::fromLatin1(r.copy));
        EXPECT_EQ(Differences(QString::fromLatin1(r.copy)), QString()) << r.name;
    }
}

// What the grids show: every value whole in the user's formats, bytea in its \x text, a NULL
// element told from an empty one.
TEST_F(DataRoundTripOwnFormatsRouteTest, TheGridsShowEveryValueWholeInTheUsersFormatsAndItPastesBack)
{
    testsupport::TOptionsGuard guard;
    TfraData *f = Page(QStringLiteral("src"));
    ASSERT_NE(f, nullptr);
    TkdDBGridV &v = *f->grdData1();
    TkdDataSetModel *m = f->Model();
    auto shown = [&](int row, const QString &field) {
        const int i = ItemOf(v, field);
        return i < 0 ? QString() : m->DisplayText(row, v.Items()[i]->FieldIndex());
    };
    struct Case {
        int row;
        const char *field;
        const char *text;
    };
    const Case cases[] = {
        {0, "ts", "01.01.0001 00時00分00.000001秒 BC"},
        {0, "tz", "02.01.2024 03時04分05.123456秒+09"},
        {0, "d", "15.03.0044 BC"},
        {1, "ts", "31.12.2024 23時59分59.999999秒"},
        {1, "tz", "infinity"},
        {2, "ts", "01.01.2000 00時00分00.5秒"},
        {2, "tz", "01.01.1800 00時18分59秒+09:18:59"},
        {0, "ba", "\\x00ff0a0d"},
        {1, "ba", "\\x"},
        {0, "big", "9007199254740993"},
        {0, "dbl", "-0"},
        {0, "arr[1]", "(NULL)"},
        {0, "arr[2]", ""},
        {0, "arr[3]", "a"},
        {0, "iarr[2]", "(NULL)"},
        {1, "arr[1]", ""},
        {3, "arr[1]", ""},
        {4, "arr[1]", "(NULL)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.row, QString::fromLatin1(c.field)), QString::fromUtf8(c.text)) << c.row << " " << c.field;
    // A text that begins with U+FEFF shows it.
    EXPECT_EQ(shown(5, QStringLiteral("t")), QString(QChar(0xFEFF)) + QStringLiteral("row six"));

    // The user's formats go back as the same values.
    CopyRecords(v);
    PasteInto(QStringLiteral("dst_v"));
    EXPECT_EQ(Differences(QStringLiteral("dst_v")), QString());
}

namespace {

// The data page of a table under each option CharacterSet: the rows are shown as the server
// holds them, a row takes a change typed into it, and the rows copied and pasted into an empty
// copy arrive as themselves or are refused with the character named, never stored as others.
class CharacterSetRouteTest : public DataRoundTripRouteTest, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetOptions(TkdOption &AOption) override
    {
        DataRoundTripRouteTest::SetOptions(AOption);
        AOption.CharacterSet = QString::fromLatin1(GetParam());
    }
    void BeforeLogon() override
    {
        // No key: a change finds its row by the values read.
        exec(QStringLiteral("CREATE TABLE chars (t text, n int); CREATE TABLE chars_copy (t text, n int); "
                            "INSERT INTO chars VALUES ('¥100', 1), ('10時〜12時', 2), ('a¦b‾c', 3), ('plain', 4)"));
    }
};

} // namespace

// Before, the connection window's session and the data page ran in the option's encoding: under
// SJIS '¥100' showed as "\100" and '10時〜12時' with U+FF5E, both were pasted as those characters
// without a word, and the ¥ row took no change (対象の行が見つかりません).
TEST_P(CharacterSetRouteTest, RowsComeAsTheServerHoldsThemAndGoBackAsThemselvesOrAreRefused)
{
    testsupport::TOptionsGuard guard;
    TfraData *f = Page(QStringLiteral("chars"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->qryData()->fetchedCount(), 4);
    EXPECT_EQ(Conn->dbsMain()->clientEncoding(), QStringLiteral("UTF8"));
    TkdDBGridV &v = *f->grdData1();
    const int t = ItemOf(v, QStringLiteral("t"));
    const int n = ItemOf(v, QStringLiteral("n"));
    ASSERT_GE(t, 0);
    ASSERT_GE(n, 0);
    const QStringList held = {QStringLiteral("¥100"), QStringLiteral("10時〜12時"), QStringLiteral("a¦b‾c"), QStringLiteral("plain")};
    for (int r = 0; r < held.size(); ++r)
        EXPECT_EQ(f->Model()->DisplayText(r, v.Items()[t]->FieldIndex()), held[r]) << r;

    // A change typed into the ¥ row is stored in that row.
    ClickCell(v, 0, n);
    Type(v, QStringLiteral("10"));
    Boxes.clear();
    Key(Qt::Key_Down);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Judge(QStringLiteral("SELECT n FROM chars WHERE t = '¥100'")), QStringLiteral("10"));

    // Copied and pasted into the empty copy.
    CopyRecords(v, 4);
    TfraData *copy = Page(QStringLiteral("chars_copy"));
    ASSERT_NE(copy, nullptr);
    Boxes.clear();
    QTest::keyClick(copy->grdData1(), Qt::Key_V, Qt::ControlModifier);
    Flush();
    const bool utf8 = QByteArray(GetParam()) == "UTF8";
    if (utf8) {
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
        EXPECT_EQ(Judge(QStringLiteral("SELECT count(*) FROM chars_copy")), QStringLiteral("4"));
    } else {
        EXPECT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
        EXPECT_TRUE(Boxes.join(u'|').contains(QString::fromLatin1(GetParam()))) << Boxes.join(u'|').toStdString();
    }
    // Every row pasted is one of the source's, byte for byte.
    EXPECT_EQ(Judge(QStringLiteral("SELECT count(*) FROM chars_copy c WHERE NOT EXISTS (SELECT 1 FROM chars s WHERE "
                                   "convert_to(s.t, 'UTF8') = convert_to(c.t, 'UTF8') AND s.n = c.n)")),
              QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(CharacterSets, CharacterSetRouteTest, ::testing::Values("SJIS", "EUC_JP", "UTF8"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

namespace {

// How a session's output settings were set.
enum class SetBy {
    Environment, // PGDATESTYLE and PGOPTIONS when the program logs on
    Database,    // ALTER DATABASE … SET for the database the program logs on to
    ServerInfo,  // サーバ情報 → 値を変更する on the program's own session after the logon
    SqlWindow,   // SET statements the user types in the SQL window after the logon
};

struct SessionCase {
    const char *name;
    SetBy by;
    const char *dateStyle;
    const char *floatDigits;
    const char *intervalStyle;
    const char *byteaOutput;
    const char *dateFormat; // the options' date format
    const char *shownDate;  // how the grid shows 2024-01-02 in it
};

// Every DateStyle with every field order, each extra_float_digits and IntervalStyle of the list
// several times, bytea in both forms, every date format the options dialog offers (and one with
// dashes), each way of setting them: one window each, the whole table of values in each.
const SessionCase kSessionCases[] = {
    {"IsoMdyEnv", SetBy::Environment, "ISO, MDY", "-15", "postgres", "escape", "yy/MM/dd", "2024-01-02"},
    {"IsoDmyServerInfo", SetBy::ServerInfo, "ISO, DMY", "0", "sql_standard", "hex", "yyyy/MM/dd", "2024/01/02"},
    {"IsoYmdEnv", SetBy::Environment, "ISO, YMD", "3", "iso_8601", "hex", "MM/dd/yy", "2024-01-02"},
    {"SqlMdyEnv", SetBy::Environment, "SQL, MDY", "0", "postgres", "hex", "dd/MM/yyyy", "02/01/2024"},
    {"SqlMdyDatabase", SetBy::Database, "SQL, MDY", "0", "sql_standard", "escape", "dd/MM/yyyy", "02/01/2024"},
    {"SqlMdyServerInfo", SetBy::ServerInfo, "SQL, MDY", "0", "iso_8601", "hex", "dd/MM/yyyy", "02/01/2024"},
    {"SqlDmyServerInfo", SetBy::ServerInfo, "SQL, DMY", "-15", "iso_8601", "hex", "MM/dd/yyyy", "01/02/2024"},
    {"SqlYmdEnv", SetBy::Environment, "SQL, YMD", "3", "sql_standard", "escape", "dd/MM/yy", "2024-01-02"},
    {"PostgresMdyServerInfo", SetBy::ServerInfo, "Postgres, MDY", "0", "sql_standard", "hex", "dd-MM-yyyy", "02-01-2024"},
    {"PostgresDmyEnv", SetBy::Environment, "Postgres, DMY", "-15", "postgres", "hex", "yyyy/MM/dd", "2024/01/02"},
    {"PostgresYmdServerInfo", SetBy::ServerInfo, "Postgres, YMD", "3", "iso_8601", "hex", "yy/MM/dd", "2024-01-02"},
    {"GermanMdyServerInfo", SetBy::ServerInfo, "German, MDY", "0", "iso_8601", "hex", "MM/dd/yy", "2024-01-02"},
    {"GermanDmyEnv", SetBy::Environment, "German, DMY", "3", "postgres", "escape", "dd/MM/yy", "2024-01-02"},
    {"GermanYmdDatabase", SetBy::Database, "German, YMD", "-15", "sql_standard", "hex", "MM/dd/yyyy", "01/02/2024"},
    {"IsoDmyDatabase", SetBy::Database, "ISO, DMY", "0", "iso_8601", "escape", "yyyy/MM/dd", "2024/01/02"},
    {"SqlDmySqlWindow", SetBy::SqlWindow, "SQL, DMY", "0", "sql_standard", "escape", "dd/MM/yyyy", "02/01/2024"},
    {"GermanSqlWindow", SetBy::SqlWindow, "German", "3", "postgres", "hex", "yyyy/MM/dd", "2024/01/02"},
    {"PostgresYmdSqlWindow", SetBy::SqlWindow, "Postgres, YMD", "-15", "iso_8601", "hex", "MM/dd/yyyy", "01/02/2024"},
    {"IsoYmdSqlWindow", SetBy::SqlWindow, "ISO, YMD", "0", "sql_standard", "hex", "yy/MM/dd", "2024-01-02"},
};

// Cases are named by their names in the test's messages.
void PrintTo(const SessionCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.name;
}

class SessionSettingsRoundTripRouteTest : public DataRoundTripRouteTest, public ::testing::WithParamInterface<SessionCase>
{
protected:
    SessionSettingsRoundTripRouteTest()
    {
        DateFormat = QString::fromLatin1(GetParam().dateFormat);
        // A database of its own where its settings are the case's.
        if (GetParam().by == SetBy::Database)
            FDatabase = testdb::uniqueName(QStringLiteral("vantor_sessions"));
    }
    QString LogonDatabase() const override { return FDatabase.isEmpty() ? DataRoundTripRouteTest::LogonDatabase() : FDatabase; }

    void BeforeLogon() override
    {
        const SessionCase &c = GetParam();
        if (c.by == SetBy::Database) {
            exec(QStringLiteral("CREATE DATABASE %1").arg(FDatabase));
            // The tables in a schema of the test's name there, as in the test database.
            testdb::ConnPtr own = testdb::connect(FDatabase);
            testdb::exec(own.get(), QStringLiteral("CREATE SCHEMA %1").arg(schema()));
            FOwnConn = std::move(own);
            for (const QString &setting : {QStringLiteral("DateStyle = '%1'").arg(QLatin1String(c.dateStyle)),
                                           QStringLiteral("extra_float_digits = %1").arg(QLatin1String(c.floatDigits)),
                                           QStringLiteral("IntervalStyle = %1").arg(QLatin1String(c.intervalStyle)),
                                           QStringLiteral("bytea_output = %1").arg(QLatin1String(c.byteaOutput))})
                exec(QStringLiteral("ALTER DATABASE %1 SET %2").arg(FDatabase, setting));
        }
        DataRoundTripRouteTest::BeforeLogon();
        for (const char *t : {"typed", "typed_psql"})
            Sql(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, d date, ts timestamp, tz timestamptz, iv interval, "
                               "ivs interval[])")
                    .arg(QLatin1String(t)));
        if (c.by == SetBy::Environment) {
            FOldDateStyle = qgetenv("PGDATESTYLE");
            FOldOptions = qgetenv("PGOPTIONS");
            qputenv("PGDATESTYLE", c.dateStyle);
            qputenv("PGOPTIONS", QByteArray("-c extra_float_digits=") + c.floatDigits + " -c IntervalStyle=" + c.intervalStyle
                                     + " -c bytea_output=" + c.byteaOutput + " -c work_mem=5MB");
        }
    }
    // The tables go where the program logs on.
    void Sql(const QString &ASql) override
    {
        if (FOwnConn)
            testdb::exec(FOwnConn.get(), QStringLiteral("SET search_path TO %1; ").arg(schema()) + ASql);
        else
            DataRoundTripRouteTest::Sql(ASql);
    }

    void SetUp() override
    {
        DataRoundTripRouteTest::SetUp();
        RestoreEnvironment();
        if (!HasFatalFailure() && GetParam().by == SetBy::ServerInfo)
            ChangeThroughServerInfo();
        if (!HasFatalFailure() && GetParam().by == SetBy::SqlWindow)
            // Statements of the SQL window end at a line of ";" alone.
            RunInSqlWindow(QStringLiteral("SET DateStyle = '%1'\n;\nSET extra_float_digits = %2\n;\nSET IntervalStyle = %3\n;\n"
                                          "SET bytea_output = %4\n")
                               .arg(QLatin1String(GetParam().dateStyle), QLatin1String(GetParam().floatDigits),
                                    QLatin1String(GetParam().intervalStyle), QLatin1String(GetParam().byteaOutput)));
    }
    // 表示 → SQL実行 once, then the text typed into its editor and run with F9.
    void RunInSqlWindow(const QString &AText)
    {
        if (!FSql) {
            ASSERT_TRUE(Command(QStringLiteral("actViewSQL")));
            ASSERT_TRUE(WaitFor([&] { return qobject_cast<TfrmSQL *>(ActiveWindow()) != nullptr; }, 60000));
            FSql = qobject_cast<TfrmSQL *>(ActiveWindow());
        }
        QApplication::setActiveWindow(Main);
        FSql->activateWindow();
        FSql->txtSQL->setText(AText);
        FSql->txtSQL->setFocus();
        Flush();
        Boxes.clear();
        Key(Qt::Key_F9);
        Flush();
        // Nothing but the word that a change ran.
        for (const QString &box : Boxes)
            EXPECT_TRUE(box.contains(QStringLiteral("SQLを実行しました"))) << box.toStdString();
    }
    void TearDown() override
    {
        RestoreEnvironment();
        DataRoundTripRouteTest::TearDown();
        FOwnConn.reset();
        if (!FDatabase.isEmpty())
            testdb::dropDatabase(FDatabase);
    }
    void RestoreEnvironment()
    {
        if (GetParam().by != SetBy::Environment || FRestored)
            return;
        FRestored = true;
        for (const auto &[name, old] : {std::pair<const char *, QByteArray>{"PGDATESTYLE", FOldDateStyle},
                                        std::pair<const char *, QByteArray>{"PGOPTIONS", FOldOptions}}) {
            if (old.isNull())
                qunsetenv(name);
            else
                qputenv(name, old);
        }
    }

    // 管理 → サーバ情報, the settings page, each setting found by its name, clicked, and changed
    // with Enter (値を変更する) to the case's value; the window closed again.
    void ChangeThroughServerInfo()
    {
        const SessionCase &c = GetParam();
        ASSERT_TRUE(Command(QStringLiteral("actAdminDatabase")));
        ASSERT_TRUE(WaitFor([&] { return qobject_cast<TfrmDB *>(ActiveWindow()) != nullptr; }, 60000));
        auto *w = qobject_cast<TfrmDB *>(ActiveWindow());
        QTabBar *tabs = w->pagDB->tabBar();
        const int page = w->pagDB->indexOf(w->tabParam);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        Flush();
        ASSERT_EQ(w->pagDB->currentWidget(), w->tabParam);
        const std::pair<const char *, const char *> settings[] = {
            {"DateStyle", c.dateStyle}, {"extra_float_digits", c.floatDigits}, {"IntervalStyle", c.intervalStyle},
            {"bytea_output", c.byteaOutput}};
        for (const auto &[name, value] : settings) {
            SCOPED_TRACE(name);
            w->txtFind->setFocus();
            w->txtFind->selectAll();
            QTest::keyClicks(w->txtFind, QLatin1String(name));
            QTest::keyClick(w->txtFind, Qt::Key_Return);
            Flush();
            QTreeWidgetItem *row = nullptr;
            for (int i = 0; i < w->lstParameter->topLevelItemCount(); ++i)
                if (w->lstParameter->topLevelItem(i)->text(1) == QLatin1String(name))
                    row = w->lstParameter->topLevelItem(i);
            ASSERT_NE(row, nullptr);
            QTest::mouseClick(w->lstParameter->viewport(), Qt::LeftButton, {},
                              w->lstParameter->visualItemRect(row).center());
            Flush();
            QStringList sent;
            Conn->dbsMain()->setStatementObserver([&sent](const QString &s) { sent << s; });
            OnBox = [value = QString::fromLatin1(value)](MessageBoxRequest &r) {
                if (r.kind == MessageBoxRequest::Kind::Input)
                    r.value = value;
            };
            Boxes.clear();
            QTest::keyClick(w->lstParameter, Qt::Key_Return);
            Flush();
            OnBox = nullptr;
            Conn->dbsMain()->setStatementObserver({});
            EXPECT_EQ(Boxes, QStringList{QLatin1String(name) + QStringLiteral("の値を変更します。")});
            EXPECT_EQ(sent.filter(QStringLiteral("set_config")).size(), 1) << sent.join(u'|').toStdString();
        }
        w->close();
        Flush();
    }

    testdb::ConnPtr FOwnConn;
    QByteArray FOldDateStyle, FOldOptions;
    bool FRestored = false;
    QPointer<TfrmSQL> FSql;
};

// Dates, timestamps and intervals typed in forms each DateStyle order and IntervalStyle reads
// otherwise (two-digit fields, a leading sign of an interval without other signs), and arrays of
// them: one statement, the same for the program and for psql.
const char *const kTypedValues =
    "INSERT INTO %1 VALUES "
    "(1, '01/02/03', '01/02/03 04:05:06', '01/02/03 10:00+09', '-1 2:03:04', '{\"-1 2:03:04\",\"1-2 -3\"}'), "
    "(2, '01.02.03', '01.02.03 03:04', '2.1.03 10:00 UTC', '1-2 -3 +4:05', '{\"-1 -2:03\"}'), "
    "(3, '1/2/03', '02-01-03 03:04', '10/11/12 13:14:15+05:45', '-1 -2:03', '{\"@ 1 day 2 hours ago\"}'), "
    "(4, '2024-01-02', '2024-01-02 03:04:05', '2024-01-02 03:04:05+09', 'P1Y2M3DT4H5M6S', '{P-1D,-2}'), "
    "(5, '10/11/12', '10/11/12', '10/11/12 00:00+00', '-2', '{\"-1 12:00\"}')";

} // namespace

// The rows copied from the data page and pasted into an empty copy are the same values; the
// grid shows dates in the options' format; a row holding the float 0.30000000000000004 takes a
// change typed into another of its cells.
TEST_P(SessionSettingsRoundTripRouteTest, EveryValueGoesBackAsItselfWhateverTheSessionsOutputSettings)
{
    testsupport::TOptionsGuard guard;
    const SessionCase &c = GetParam();

    // What the user types in the SQL window is stored as psql stores it under the same settings.
    RunInSqlWindow(QString::fromLatin1(kTypedValues).arg(QStringLiteral("typed")));
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("typed.sql")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("SET DateStyle = '%1';\nSET IntervalStyle = %2;\n%3;\n")
                       .arg(QLatin1String(c.dateStyle), QLatin1String(c.intervalStyle),
                            QString::fromLatin1(kTypedValues).arg(QStringLiteral("typed_psql")))
                       .toUtf8());
        file.close();
        const QString messages = testdb::psqlFile(file.fileName(), schema(), FDatabase);
        EXPECT_FALSE(messages.contains(QStringLiteral("ERROR"))) << messages.toStdString();
    }
    EXPECT_EQ(Judge(QStringLiteral("SELECT count(*) FROM typed")), QStringLiteral("5"));
    // Compared by their text in one style (psql prints what each statement of -c answers).
    EXPECT_EQ(Judge(QStringLiteral(
                  "SET IntervalStyle = postgres; "
                  "SELECT coalesce(string_agg(id::text, ',' ORDER BY id), '') FROM typed a FULL JOIN typed_psql b USING (id) "
                  "WHERE (a.d, a.ts, a.tz, a.iv::text, a.ivs::text) IS DISTINCT FROM (b.d, b.ts, b.tz, b.iv::text, b.ivs::text)"))
                  .section(u'\n', 1),
              QString());

    TfraData *f = Page(QStringLiteral("src"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->qryData()->fetchedCount(), kRows);
    TkdDBGridV &v = *f->grdData1();
    const int d = ItemOf(v, QStringLiteral("d"));
    ASSERT_GE(d, 0);
    EXPECT_EQ(f->Model()->DisplayText(2, v.Items()[d]->FieldIndex()), QString::fromLatin1(c.shownDate));
    if (c.by == SetBy::Environment) {
        // The user's other options still reach the session.
        db::Query q(Conn->dbsMain());
        q.setSql(QStringLiteral("SELECT current_setting('work_mem')"));
        q.open();
        EXPECT_EQ(q.field(0).asString(), QStringLiteral("5MB"));
    }

    CopyRecords(v);
    PasteInto(QStringLiteral("dst_v"));
    EXPECT_EQ(Differences(QStringLiteral("dst_v")), QString());

    // A change typed into the text of the float's row is stored.
    TfraData *src = Page(QStringLiteral("src"));
    ASSERT_NE(src, nullptr);
    TkdDBGridV &g = *src->grdData1();
    const int t = ItemOf(g, QStringLiteral("t"));
    ASSERT_GE(t, 0);
    Reveal(g, t);
    ClickCell(g, kRows - 1, t);
    Type(g, QStringLiteral("edited"));
    Boxes.clear();
    Key(Qt::Key_Up); // to the record above: the change is posted
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Judge(QStringLiteral("SELECT t || ' ' || (dbl = 0.30000000000000004) FROM src WHERE id = %1").arg(kRows)),
              QStringLiteral("edited true"));
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionSettingsRoundTripRouteTest, ::testing::ValuesIn(kSessionCases),
                         [](const ::testing::TestParamInfo<SessionCase> &i) { return std::string(i.param.name); });
