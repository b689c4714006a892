// The option records: defaults on an empty store, a full round trip of every field, the
// names and kinds of the stored values, and the values derived at load.
#include "options_fixture.h"
#include "settings_fixture.h"
#include "support/qstring_printer.h"
#include "support/test_child.h"
#include "support/unreadable_file.h"

#include "core/kdshortcut.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QGuiApplication>
#include <QPalette>
#include <QSet>
#include <map>

using settings::SettingsStore;
using settings::Value;
using settings::ValueType;

namespace {

const QString kMain = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ");

// An empty name gives the main key itself, without a trailing backslash; this is how the group
// whose Key is "" is addressed.
QString KeyPath(const QString &sub) { return sub.isEmpty() ? kMain : kMain + QLatin1Char('\\') + sub; }

// The documented defaults that are not false, 0 or empty, by key and value name.
// "{doc}", "{app}" and "{home}" stand for the documents, data and client home folders.
const std::map<std::pair<QString, QString>, QVariant> &DocumentedDefaults()
{
    // Built once, on the first call. The folders stay as placeholders because the client home can
    // change between tests; Expected() fills them in each time it is called.
    static const auto table = [] {
        std::map<std::pair<QString, QString>, QVariant> t;
        auto add = [&](const char *key, std::initializer_list<std::pair<const char *, QVariant>> rows) {
            for (const auto &[name, v] : rows)
                t[{QLatin1String(key), QLatin1String(name)}] = v;
        };
        const QString gothic = QStringLiteral("ＭＳ ゴシック");
        // The names are those of the stored values, which may differ from the fields:
        // UserUpperName, for example, is read into UseLowerName.
        add("", {{"ShowLevel0", true}, {"ShowLevel1", true}, {"TypeTable", true}, {"TypeIndex", true},
                 {"TypeView", true}, {"TypeFunc", true}, {"TypeType", true}, {"TypeTrigger", true},
                 {"TypeRule", true}, {"TypeSeq", true}, {"TypeConst", true}, {"Progress", true},
                 {"Find", true}, {"FindAuto", true}, {"CloseDDL", true}, {"BackupData", true},
                 {"ShowStorageSource", true}, {"ShowColumnSource", true},
                 {"SaveBeforeSrcDir", "{app}"}, {"SaveAfterSrcDir", "{app}"}, {"DataFontSize", 10},
                 {"DataFontName", gothic}, {"DataColWidthV", 30}, {"DataColWidthH", 20},
                 {"ShowWhereGrid", true}, {"WhereAutoQuote", true}, {"DefTopRecord", 1000},
                 {"DateFormat", "yyyy/MM/dd"}, {"TimeFormat", "HH:mm:ss"}, {"AddStripe", true},
                 {"SQLBuf", 32}, {"UsePartial", true}, {"DiagramFontSize", 9},
                 {"DiagramFontName", gothic}, {"GridFontSize", 9}, {"GridFontName", gothic},
                 {"FileDir", "{doc}"}, {"ExcelDir", "{doc}"},
                 {"ExcelFormMatrix", "{app}xlsdef/kdmatrix.xls"}, {"ExcelMatrixRow", 60},
                 {"ExcelMatrixCol", 30}, {"CrossLevel", 3}, {"DataGenCommit", 50},
                 {"UpdateToCommit", true}, {"UpdateMode", true}, {"UserUpperName", true},
                 {"CodeAssist", true}, {"TempDir", "{app}temp/"}, {"CharacterSet", "UTF8"}, {"ConnectTimeout", 30},
                 {"Encoding", 2}, {"IdxRebuild", 20}, {"SleepTime", 70}});
        add("PRINTOPTION", {{"LeftMargin", 20}, {"TopMargin", 20}, {"RightMargin", 20},
                            {"BottomMargin", 20}, {"FontName", gothic}, {"FontSize", 10}});
        add("TEXTOUT", {{"SameName", true}, {"Path", "{doc}"}, {"Schema", 1}, {"Storage", true},
                        {"ViewCol", true}});
        add("FORMAT", {{"Indent", 4}, {"ItemTrans", 2}});
        add("EXPORT", {{"FileName", "{doc}bkupdat.sql"}, {"LogFile", "{doc}psql_bkup.log"}});
        add("IMPORT", {{"FileName", "{doc}bkupdat.dmp"}, {"LogFile", "{doc}psql_res.log"}});
        add("LOADER", {{"SaveDir", "{doc}"}, {"HeaderTo", true}, {"ForceQuote", true},
                       {"OidFrom", true}, {"HeaderFrom", true}, {"ForceNotNull", true}});
        add("COMP", {{"Equrl", true}, {"NotEqurl", true}, {"Only1", true}, {"Only2", true}});
        // Day zero of the stored date format, the same moment that DaysToDateTime(0.0) gives.
        add("PERFORM", {{"LastAutoSave", QDateTime(QDate(1899, 12, 30), QTime(0, 0))}});
        add("EXPORT_DP", {{"FileName", "EXPDPDAT.DMP"}, {"Grants", true}, {"Indexes", true},
                          {"Rows", true}, {"Constraints", true}, {"LogFile", "EXPDP.LOG"}});
        add("IMPORT_DP", {{"FileName", "EXPDPDAT.DMP"}, {"Grants", true}, {"Indexes", true},
                          {"Rows", true}, {"Constraints", true}, {"LogFile", "IMPDP.LOG"}});
        add("STATSPACK", {{"REPORT", "{doc}REPORT.LST"}});
        add("TRACE", {{"Explan", true}, {"Aggregate", true}, {"TrcPgm", "{home}/BIN/TKPROF.EXE"}});
        add("DBTEST", {{"Session", 10}, {"Error", true}});
        // Colours are compared as int, so values with the top bit set are cast and become
        // negative. 0x1FFFFFFF means no colour: a mark with that default, such as EOFColor, starts
        // hidden.
        add("EDITOR", {{"FontName", gothic}, {"FontSize", 12},
                       {"FontColor", static_cast<int>(0xFF000008)},
                       {"Color", static_cast<int>(0xFF000005)}, {"NextLine", true}, {"TabSize", 8},
                       {"SelMove", true}, {"ShowRecNo", true}, {"ShowRuler", true}, {"RulerSize", 10},
                       {"EOFColor", 0x1FFFFFFF}, {"CRColor", 0x00808000}, {"ULColor", 0x1FFFFFFF},
                       {"TABColor", 0x00C0C0C0}, {"SemiSpaceColor", 0x1FFFFFFF},
                       {"SpaceColor", 0x00C0C0C0}, {"CommentColor", 0x00008000},
                       {"CommentBkColor", 0x1FFFFFFF}, {"ConstColor", 0x1FFFFFFF},
                       {"ConstBkColor", 0x1FFFFFFF}, {"ReserveColor", 0x00FF0000},
                       {"ReserveBkColor", 0x1FFFFFFF}, {"SearchColor", 0x1FFFFFFF},
                       {"SearchBkColor", 0x00C0C0C0}});
        return t;
    }();
    return table;
}

// Gives the default a row should have. A row without a table entry is expected to be false, 0 or
// empty, so a new option with another default needs an entry there.
QVariant Expected(const QString &key, const OptionRowView &row)
{
    const auto &t = DocumentedDefaults();
    const auto it = t.find({key, row.Name});
    if (it == t.end()) {
        // The last case also catches DateTime, for which an empty string is no match; a DateTime
        // row therefore needs its own table entry.
        switch (row.Kind) {
        case TOptionKind::Bool: return false;
        case TOptionKind::Int: return 0;
        case TOptionKind::List: return QStringList();
        default: return QString();
        }
    }
    QVariant v = it->second;
    // {doc} and {app} are joined to the file name directly, while {home} is followed by a slash:
    // with /opt/client as home, "{home}/BIN/TKPROF.EXE" becomes "/opt/client/BIN/TKPROF.EXE".
    if (row.Kind == TOptionKind::Str) {
        QString s = v.toString();
        s.replace(QStringLiteral("{doc}"), DocumentFolder());
        s.replace(QStringLiteral("{app}"), AppDataFolder());
        s.replace(QStringLiteral("{home}"), ClientHomeFolder());
        v = s;
    }
    return v;
}

// The number of values each key holds after a save.
const std::map<QString, int> kValueCounts = {
    {QString(), 84},        {QStringLiteral("PRINTOPTION"), 7}, {QStringLiteral("TEXTOUT"), 14},
    {QStringLiteral("FORMAT"), 7},       {QStringLiteral("EXPORT"), 31},
    {QStringLiteral("IMPORT"), 26},      {QStringLiteral("LOADER"), 22},
    {QStringLiteral("COMP"), 4},         {QStringLiteral("PERFORM"), 1},
    {QStringLiteral("EXPORT_DP"), 12},   {QStringLiteral("IMPORT_DP"), 19},
    {QStringLiteral("STATSPACK"), 4},    {QStringLiteral("TRACE"), 11},
    {QStringLiteral("LOCK"), 1},         {QStringLiteral("DBTEST"), 5},
    {QStringLiteral("EDITOR"), 30},
};

} // namespace

class OptionsTest : public FreshSettingsTest {};

TEST_F(OptionsTest, EmptyStoreGivesEveryDocumentedDefault)
{
    // The TrcPgm default is built from the client home, so the home is stored and read before the
    // options are loaded.
    WriteFile(MachineFile(), "[\\SOFTWARE\\ORACLE]\n\"ORACLE_HOME\"=\"/opt/client\"\n");
    Restart();
    ReadClientHomeFolder();
    EXPECT_EQ(ClientHomeFolder(), QStringLiteral("/opt/client"));
    EXPECT_TRUE(LoadSettings().isEmpty());
    int checked = 0;
    for (const OptionGroupView &g : AllGroupViews())
        for (const OptionRowView &row : g.Rows()) {
            EXPECT_EQ(row.Value, Expected(g.Key, row)) << qPrintable(g.Key + QLatin1Char('/') + row.Name);
            ++checked;
        }
    // 282 is the sum of kValueCounts, 278, plus the 4 rows that are never written. The count also
    // keeps the loop from passing on empty tables. Adding an option means changing this number
    // and, if it is written, its group's count.
    EXPECT_EQ(checked, 282);
    // A few fields by name, where the value name differs from the field.
    EXPECT_TRUE(TkdOption::Global().UseLowerName);
    EXPECT_EQ(TkdOption::Global().TempDir, AppDataFolder() + QStringLiteral("temp/"));
    // Derived from the default TimeFormat, HH:mm:ss: HH becomes hh24 and mm becomes mi.
    EXPECT_EQ(TkdOption::Global().TimeOracle, QStringLiteral("hh24:mi:ss"));
    EXPECT_EQ(TScriptOption::Global().Owner, 1);
    EXPECT_EQ(TTrcOption::Global().TrcPgm, QStringLiteral("/opt/client/BIN/TKPROF.EXE"));
    // Reset() gives what an empty store gives.
    const auto loaded = AllGroupViews();
    // Rows() reads the global records live, so the loaded values have to be copied before
    // ResetAllOptions() overwrites them.
    std::vector<std::vector<OptionRowView>> before;
    for (const auto &g : loaded)
        before.push_back(g.Rows());
    ResetAllOptions();
    for (size_t i = 0; i < loaded.size(); ++i) {
        const auto after = loaded[i].Rows();
        for (size_t r = 0; r < after.size(); ++r)
            EXPECT_EQ(after[r].Value, before[i][r].Value) << qPrintable(after[r].Name);
    }
}

TEST_F(OptionsTest, FirstExitLeavesEveryKeyAndValue)
{
    // A load followed by a save, with nothing changed in between, stands for a first run. The save
    // has to write the defaults too, not only the values that differ from them.
    LoadSettings();
    EXPECT_TRUE(SaveSettings().isEmpty());
    SettingsStore store(ConfigFile());
    // The exact count fails for a missing value as well as for an extra one, such as a row that
    // should not be written.
    for (const auto &[sub, count] : kValueCounts)
        EXPECT_EQ(store.valueNames(KeyPath(sub)).size(), count) << qPrintable(sub);
    EXPECT_EQ(store.valueNames(KeyPath(QStringLiteral("SHORTCUT"))).size(), 0);  // no main window
    // The same number of words as ReserveWordList holds after a load from an empty store.
    EXPECT_EQ(store.valueNames(KeyPath(QStringLiteral("RESERVE"))).size(), 397);
    // SHORTCUT holds no values here, yet its key must exist, so the keys are checked apart from
    // the value counts.
    const QStringList subs = store.subKeys(kMain);
    for (const char *k : {"PRINTOPTION", "SHORTCUT", "TEXTOUT", "EXPORT", "IMPORT", "EXPORT_DP", "IMPORT_DP",
                          "LOADER", "STATSPACK", "TRACE", "COMP", "PERFORM", "LOCK", "FORMAT", "DBTEST",
                          "RESERVE", "EDITOR"})
        EXPECT_TRUE(subs.contains(QLatin1String(k))) << k;
}

TEST_F(OptionsTest, StoredValuesHaveTheirNamesAndKinds)
{
    LoadSettings();
    ASSERT_TRUE(SaveSettings().isEmpty());
    SettingsStore store(ConfigFile());
    for (const OptionGroupView &g : AllGroupViews())
        for (const OptionRowView &row : g.Rows()) {
            const auto v = store.value(KeyPath(g.Key), row.Name);
            const QString where = g.Key + QLatin1Char('/') + row.Name;
            // A row marked as not written must be absent from the file, not present with its
            // default.
            if (!row.Written) {
                EXPECT_FALSE(v.has_value()) << qPrintable(where);
                continue;
            }
            ASSERT_TRUE(v.has_value()) << qPrintable(where);
            switch (row.Kind) {
            case TOptionKind::Bool:
                EXPECT_EQ(v->type, ValueType::DWord) << qPrintable(where);
                // The kind alone would accept any number; a stored flag has to be exactly 0 or 1.
                EXPECT_LE(v->dword, 1u) << qPrintable(where);
                break;
            case TOptionKind::Int: EXPECT_EQ(v->type, ValueType::DWord) << qPrintable(where); break;
            // The size matters when the value is read back: HandStoredValuesAreReadAsDocumented
            // stores 4 bytes and expects them to be refused.
            case TOptionKind::DateTime:
                EXPECT_EQ(v->type, ValueType::Binary) << qPrintable(where);
                EXPECT_EQ(v->binary.size(), 8) << qPrintable(where);
                break;
            // Covers both Str and List: a list is stored as one string, with a line break after
            // each item.
            default: EXPECT_EQ(v->type, ValueType::String) << qPrintable(where);
            }
        }
    // Names as the stored file spells them, where they differ from the fields.
    struct Spot {
        const char *Key, *Name;
        ValueType Type;
    };
    // The loop above takes its names from the option tables, so a value renamed there would still
    // pass. These literals pin the names that existing files use.
    for (const Spot &s : {Spot{"", "UserUpperName", ValueType::DWord}, Spot{"", "TimeFormat", ValueType::String},
                          Spot{"", "SaveBeforeSource", ValueType::DWord}, Spot{"", "AlertLogPas", ValueType::String},
                          Spot{"TEXTOUT", "SubDir", ValueType::DWord}, Spot{"TEXTOUT", "Schema", ValueType::DWord},
                          Spot{"EXPORT", "FileName", ValueType::String}, Spot{"TRACE", "Explan", ValueType::DWord},
                          Spot{"TRACE", "PlanUser", ValueType::String}, Spot{"TRACE", "TKPROF", ValueType::DWord},
                          Spot{"EDITOR", "ShowRecNo", ValueType::DWord}, Spot{"EDITOR", "TabSize", ValueType::DWord},
                          Spot{"PRINTOPTION", "LeftMargin", ValueType::DWord},
                          Spot{"PERFORM", "LastAutoSave", ValueType::Binary}}) {
        const auto v = store.value(KeyPath(QLatin1String(s.Key)), QLatin1String(s.Name));
        ASSERT_TRUE(v.has_value()) << s.Key << "/" << s.Name;
        EXPECT_EQ(v->type, s.Type) << s.Key << "/" << s.Name;
    }
    for (const char *never : {"ExcelExt", "CLOB_TO_CHAR", "CharacterSet", "ConnectTimeout"})
        EXPECT_FALSE(store.value(kMain, QLatin1String(never)).has_value()) << never;
    // In the record this is a negative int, -16777208; all 32 bits must reach the file unchanged.
    EXPECT_EQ(store.value(KeyPath(QStringLiteral("EDITOR")), QStringLiteral("FontColor"))->dword, 0xFF000008u);
}

TEST_F(OptionsTest, EveryFieldSurvivesSaveAndLoad)
{
    LoadSettings();
    const auto groups = AllGroupViews();
    std::vector<std::vector<OptionRowView>> filled;
    // Every group is filled before the one save, so a group that wrote into another's key would
    // show as a wrong value after the load.
    for (const auto &g : groups) {
        g.Fill(1);
        filled.push_back(g.Rows());
    }
    ASSERT_TRUE(SaveSettings().isEmpty());
    // The restart and the new load stand between filling and comparing, so the compared values
    // have passed through the file.
    Restart();
    ASSERT_TRUE(LoadSettings().isEmpty());
    for (size_t i = 0; i < groups.size(); ++i) {
        const auto loaded = groups[i].Rows();
        for (size_t r = 0; r < loaded.size(); ++r) {
            const QString where = groups[i].Key + QLatin1Char('/') + loaded[r].Name;
            // Rows that are not written must be back at their defaults, which also shows that the
            // filled values did not simply stay in memory.
            if (loaded[r].Written)
                EXPECT_EQ(loaded[r].Value, filled[i][r].Value) << qPrintable(where);
            else
                EXPECT_EQ(loaded[r].Value, Expected(groups[i].Key, loaded[r])) << qPrintable(where);
        }
    }
}

TEST_F(OptionsTest, HandStoredValuesAreReadAsDocumented)
{
    // The folder is created first, since no save has run in this test that could have made it.
    QDir().mkpath(QFileInfo(ConfigFile()).absolutePath());
    // Each entry tries one reading rule. A bad value must fall back to its own default without
    // affecting its neighbours or the other groups. In the two list values \r\n is the escaped
    // line break that ends each item.
    WriteFile(ConfigFile(),
              "[\\Software\\Tarnwell\\ZUMAQ]\n"
              "\"UserUpperName\"=dword:00000000\n"
              "\"OpenMode\"=dword:00000004\n"
              "\"DataFontName\"=\"\"\n"               // empty counts as missing
              "\"SQLBuf\"=\"64\"\n"                   // wrong kind
              "\"DefTopRecord\"=hex:01,00,00,00\n"    // wrong kind
              "\"TimeFormat\"=\"hh:nn:ss\"\n"
              "\"ExcelExt\"=\".XLSX\"\n"
              "\"CLOB_TO_CHAR\"=dword:00000001\n"
              "\"CharacterSet\"=\"SJIS\"\n"
              "\"AlertLogPas\"=\"db1=/log/a/\\r\\ndb2=/log/b/\\r\\n\"\n"
              "[\\Software\\Tarnwell\\ZUMAQ\\TEXTOUT]\n"
              "\"NameTable\"=\"a=x\\r\\nb=y\\r\\n\"\n"
              "[\\Software\\Tarnwell\\ZUMAQ\\PERFORM]\n"
              "\"LastAutoSave\"=hex:00,00,00,00\n"      // wrong size
              "[\\Software\\Tarnwell\\ZUMAQ\\EDITOR]\n"
              "\"EOFColor\"=dword:000000ff\n"
              "\"CRColor\"=dword:1fffffff\n"
              "\"FontSize\"=dword:00000010\n"
              "[\\Software\\Tarnwell\\ZUMAQ\\PRINTOPTION]\n"
              "\"FontSize\"=dword:00000008\n");
    Restart();
    ASSERT_TRUE(LoadSettings().isEmpty());
    const TkdOption &o = TkdOption::Global();
    // The stored number is taken as it is: 0 gives false, although the names of value and field
    // read like opposites.
    EXPECT_FALSE(o.UseLowerName);
    // The enum is stored by its number, so renumbering it would change the meaning of files that
    // already exist.
    EXPECT_EQ(o.OpenMode, omGrant);
    EXPECT_EQ(o.DataFontName, QStringLiteral("ＭＳ ゴシック"));
    // The text "64" is not converted to a number; a value of the wrong kind counts as missing and
    // the default of 32 applies.
    EXPECT_EQ(o.SQLBuf, 32);
    // Read as a little-endian number the four bytes would be 1, but binary data is not accepted
    // for an int either.
    EXPECT_EQ(o.DefTopRecord, 1000);
    // The file has nn for the minutes, where the default has mm; both become mi.
    EXPECT_EQ(o.TimeOracle, QStringLiteral("hh24:mi:ss"));
    EXPECT_EQ(o.ExcelExt, QStringLiteral(".XLSX"));
    EXPECT_TRUE(o.CLOB_TO_CHAR);
    EXPECT_EQ(o.CharacterSet, QStringLiteral("SJIS"));
    EXPECT_EQ(o.AlertLogPas, (QStringList{"db1=/log/a/", "db2=/log/b/"}));
    EXPECT_EQ(TScriptOption::Global().NameTable, (QStringList{"a=x", "b=y"}));
    // Four bytes instead of eight, so the date falls back to day zero.
    EXPECT_EQ(LastAutoSave(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    const TkdEditorSettings &e = TkdEditorSettings::Global();
    // Both marks are the reverse of their defaults. Visibility follows from the stored colour:
    // 000000ff is a colour and shows the mark, 1fffffff is none and hides it.
    EXPECT_TRUE(e.EofMarkVisible);
    EXPECT_FALSE(e.RetMarkVisible);
    // dword:00000010 is hexadecimal, hence 16. The print options have a FontSize of their own
    // under another key, stored as 8, so the two must not mix.
    EXPECT_EQ(e.FontSize, 16);
    EXPECT_EQ(TkdPrintOption::Global().FontSize, 8);

    // The values the program never writes stay as they were entered.
    TkdOption::Global().ExcelExt = QStringLiteral(".XLS");
    ASSERT_TRUE(SaveSettings().isEmpty());
    SettingsStore store(ConfigFile());
    // The record now says .XLS, so finding .XLSX shows that the save passed over the field.
    EXPECT_EQ(store.value(kMain, QStringLiteral("ExcelExt"))->text, QStringLiteral(".XLSX"));
    EXPECT_EQ(store.value(kMain, QStringLiteral("CharacterSet"))->text, QStringLiteral("SJIS"));
    EXPECT_EQ(store.value(kMain, QStringLiteral("CLOB_TO_CHAR"))->dword, 1u);
}

// Starts from an empty store, so what is checked here comes from the defaults and from what
// loading itself sets.
TEST_F(OptionsTest, EditorSettingsSetTheirFixedValues)
{
    LoadSettings();
    const TkdEditorSettings &e = TkdEditorSettings::Global();
    EXPECT_TRUE(e.FontFixedPitch);
    EXPECT_TRUE(e.CaretAutoCursor);
    EXPECT_FALSE(e.CaretLockScroll);
    EXPECT_TRUE(e.CaretKeepCaret);
    EXPECT_FALSE(e.ImagebarVisible);
    EXPECT_EQ(e.LeftbarLeftMargin, 2);
    EXPECT_EQ(e.LeftbarRightMargin, 2);
    EXPECT_EQ(e.LeftbarColumn, 5);
    EXPECT_EQ(e.LeftbarBkColor, clBtnFace);
    EXPECT_EQ(e.ScrollBars, ssBoth);
    EXPECT_EQ(e.MarginLeft, 2);
    EXPECT_EQ(e.Commenter, QStringLiteral("--"));
    EXPECT_EQ(e.Quotation, QStringLiteral("'"));
    EXPECT_EQ(e.DoubleQuotation, QStringLiteral("\""));
    // Marks: CR teal, TAB and space silver; EOF, underline and semi-space hidden.
    EXPECT_TRUE(e.RetMarkVisible);
    EXPECT_TRUE(e.TabMarkVisible);
    EXPECT_TRUE(e.SpaceMarkVisible);
    EXPECT_FALSE(e.EofMarkVisible);
    EXPECT_FALSE(e.UnderlineVisible);
    EXPECT_FALSE(e.SemiSpaceMarkVisible);
    ASSERT_EQ(e.Brackets.size(), 1);
    // The bracket pair marks a block comment and has the same text colour, 0x00008000, as the
    // CommentColor default.
    EXPECT_EQ(e.Brackets.first(), (TkdEditorBracket{QStringLiteral("/*"), QStringLiteral("*/"), 0x00008000, clNone}));
    // The word list is filled even though the store held no RESERVE values before the load.
    EXPECT_EQ(e.ReserveWordList.size(), 397);
}

TEST_F(OptionsTest, PasswordsAreStoredScrambledExceptTheLoadTestOne)
{
    LoadSettings();
    TExpdpOption::Global().Pass = QStringLiteral("tiger");
    // Outer spaces and non-ASCII characters show whether the password comes back exactly, neither
    // trimmed nor cut.
    TTrcOption::Global().PlanPass = QStringLiteral(" 秘密 ");
    TDBTestOption::Global().Password = QStringLiteral("plain");
    ASSERT_TRUE(SaveSettings().isEmpty());
    const QString first = SettingsStore(ConfigFile()).value(KeyPath(QStringLiteral("EXPORT_DP")), QStringLiteral("Pass"))->text;
    EXPECT_EQ(first.size(), 132);
    // The scrambled text starts from a random byte, so two saves agree once in 256; over
    // several saves the stored text must change.
    QSet<QString> seen{first};
    // Relies on each save scrambling the password anew although its value has not changed. The
    // loop ends at the first different text; at one match in 256, eight further saves all agreeing
    // with the first has a chance of 1 in 2^64.
    for (int i = 0; i < 8 && seen.size() < 2; ++i) {
        ASSERT_TRUE(SaveSettings().isEmpty());
        seen.insert(SettingsStore(ConfigFile()).value(KeyPath(QStringLiteral("EXPORT_DP")), QStringLiteral("Pass"))->text);
    }
    EXPECT_GE(seen.size(), 2);
    SettingsStore store(ConfigFile());
    // Searches the whole file, so a copy of the password under any other key would be found too.
    EXPECT_FALSE(FileText().contains(QStringLiteral("tiger")));
    EXPECT_EQ(store.value(KeyPath(QStringLiteral("DBTEST")), QStringLiteral("Password"))->text, QStringLiteral("plain"));
    // An empty password is stored as empty text, not as 132 scrambled characters.
    EXPECT_EQ(store.value(KeyPath(QStringLiteral("IMPORT_DP")), QStringLiteral("Pass"))->text, QString());

    // The records still hold the passwords that were typed in, so only a restart and a new load
    // show that the stored text can be turned back.
    Restart();
    LoadSettings();
    EXPECT_EQ(TExpdpOption::Global().Pass, QStringLiteral("tiger"));
    EXPECT_EQ(TTrcOption::Global().PlanPass, QStringLiteral(" 秘密 "));
    EXPECT_EQ(TDBTestOption::Global().Password, QStringLiteral("plain"));
    EXPECT_EQ(TImpdpOption::Global().Pass, QString());
}

TEST_F(OptionsTest, SaveGoesOnPastAGroupThatFailsAndReportsOnce)
{
    LoadSettings();
    // Every write fails: while the program runs, the file's place is taken by a folder that
    // cannot be replaced (a folder there at start-up leaves the program on defaults in memory,
    // see UnreadableFileGivesDefaultsOneWarningAndIsNeverWritten).
    ASSERT_TRUE(QFile::remove(ConfigFile()));
    // mkpath() fails while a file of that name is there, so the removal above has to succeed
    // first.
    ASSERT_TRUE(QDir().mkpath(ConfigFile() + QStringLiteral("/blocker")));
    const QStringList warnings = SaveSettings();
    // The failures of all groups are gathered into one warning, so the user gets a single message
    // at exit.
    ASSERT_EQ(warnings.size(), 1) << qPrintable(warnings.join(u'|'));
    // The names come from different parts of the save; finding them all shows that it did not stop
    // at the first failure.
    for (const char *group : {"PRINTOPTION", "TEXTOUT", "EDITOR", "RESERVE", "DBTEST"})
        EXPECT_TRUE(warnings.first().contains(QLatin1String(group))) << group;
    // The reason in the user's words, naming the file.
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("設定ファイル「") + ConfigFile() + QStringLiteral("」を読み込めません。")))
        << qPrintable(warnings.first());

    // Once the place is free again, the next save writes everything.
    QDir(ConfigFile()).removeRecursively();
    EXPECT_TRUE(SaveSettings().isEmpty());
    // None of these 30 values changed after the failed save, yet all must be written now. A save
    // that failed must therefore not mark its values as stored.
    EXPECT_EQ(SettingsStore(ConfigFile()).valueNames(KeyPath(QStringLiteral("EDITOR"))).size(), 30);
}

TEST_F(OptionsTest, UnreadableFileGivesDefaultsOneWarningAndIsNeverWritten)
{
    QDir().mkpath(QFileInfo(ConfigFile()).absolutePath());
    // 5 differs from the default of 32, so it tells later whether the file was read and whether it
    // was overwritten.
    WriteFile(ConfigFile(), "[\\Software\\Tarnwell\\ZUMAQ]\n\"SQLBuf\"=dword:00000005\n");
    testsupport::TUnreadableFile unreadable(ConfigFile());
    ASSERT_TRUE(unreadable.Ok()) << "the test could not make the file unreadable";
    // Taken after the file was made unreadable, so that change is not mistaken for a write by the
    // program.
    const testsupport::TFileStat before = testsupport::TFileStat::Of(ConfigFile());
    Restart();
    const QStringList warnings = LoadSettings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(ConfigFile())) << qPrintable(warnings.first());
    EXPECT_EQ(TkdOption::Global().SQLBuf, 32);
    // Options changed in this run live until its end; the exit saves nothing and says nothing
    // more.
    TkdOption::Global().RowSelect = true;
    // RowSelect has changed and cannot be saved, but the user was already warned at load, so the
    // list stays empty.
    EXPECT_TRUE(SaveSettings().isEmpty());
    EXPECT_EQ(testsupport::TFileStat::Of(ConfigFile()), before);
    // The store can only read the file again once access is restored, so this comes before the
    // last check.
    unreadable.Restore();
    EXPECT_EQ(SettingsStore(ConfigFile()).value(kMain, QStringLiteral("SQLBuf"))->dword, 5u);
}

// ---------------------------------------------------------------------------------------
// Two programs on one settings file: each writes back only what it changed.

namespace {

// A program that loads the options, says so with a file in VANTOR_OPTION_CHILD_SYNC, waits
// there for the other program's file, changes its one option and exits (saving).
int OptionSaverChild()
{
    // Set before the unit is initialised and the options are loaded, so that this process works on
    // the parent's settings file.
    qputenv("VANTOR_CONFIG_DIR", qgetenv("VANTOR_OPTION_CHILD_CONFIG"));
    InitializeSharedUnit();
    ResetAllOptions();
    LoadSettings();
    const QString tag = qEnvironmentVariable("VANTOR_OPTION_CHILD_TAG");
    const QString sync = qEnvironmentVariable("VANTOR_OPTION_CHILD_SYNC");
    // Without a sync folder the process does not wait, which suits a test that runs its programs
    // one after the other.
    if (!sync.isEmpty()) {
        // Created only after LoadSettings(), so the file proves that this process holds the old
        // values. If it came before the load, the other process could save first and its change
        // would simply be loaded here.
        QFile(sync + QStringLiteral("/loaded-") + tag).open(QIODevice::WriteOnly);
        const QString other = sync + (tag == QLatin1String("a") ? QStringLiteral("/loaded-b") : QStringLiteral("/loaded-a"));
        // The 60 seconds are shorter than the parent's 90, so a missing partner is reported as
        // exit code 2 and not as a timeout in the parent.
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(other); }, 60000))
            return 2;
    }
    // The tag decides which option this process changes: "a" sets RowSelect, anything else sets
    // DelErr.
    if (tag == QLatin1String("a"))
        TkdOption::Global().RowSelect = true;
    else
        TkdOption::Global().DelErr = true;
    const QStringList warnings = SaveSettings();
    FinalizeSharedUnit();
    // 0 means saved without warnings and 3 means that the save reported some; 2 above is kept for
    // the partner that never came.
    return warnings.isEmpty() ? 0 : 3;
}

// The initialiser does the work: it registers the function under its name before main() runs.
// StartOptionSaver() has to use the same name.
[[maybe_unused]] const bool kOptionSaverRegistered = testchild::Register("option-saver", &OptionSaverChild);

// The caller owns the process, and destroying a QProcess that still runs kills it. The variable
// names must match those read in OptionSaverChild().
std::unique_ptr<QProcess> StartOptionSaver(const QString &config, const QString &tag, const QString &sync)
{
    return testchild::Start("option-saver", {{QStringLiteral("VANTOR_OPTION_CHILD_CONFIG"), config},
                                             {QStringLiteral("VANTOR_OPTION_CHILD_TAG"), tag},
                                             {QStringLiteral("VANTOR_OPTION_CHILD_SYNC"), sync}});
}

} // namespace

TEST_F(OptionsTest, TwoProgramsSavingDifferentOptionsKeepBoth)
{
    // Both running at once: each has loaded before either saves.
    LoadSettings();
    ASSERT_TRUE(SaveSettings().isEmpty()); // a file that holds every default, as after a first exit
    const QString config = QFileInfo(ConfigFile()).absolutePath();
    // Declared before the processes, so it is destroyed after them and the folder exists as long
    // as they run.
    QTemporaryDir sync;
    // Both are started before either is waited for. Waiting for a first would leave it without its
    // partner's file until it gave up with exit code 2.
    std::unique_ptr<QProcess> a = StartOptionSaver(config, QStringLiteral("a"), sync.path());
    std::unique_ptr<QProcess> b = StartOptionSaver(config, QStringLiteral("b"), sync.path());
    for (QProcess *p : {a.get(), b.get()}) {
        ASSERT_TRUE(p->waitForFinished(90000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    SettingsStore store(ConfigFile());
    // Both options are false by default, and each process loaded them that way. If the later save
    // wrote back everything it had loaded, it would reset the other's option to 0.
    EXPECT_EQ(store.value(kMain, QStringLiteral("RowSelect"))->dword, 1u);
    EXPECT_EQ(store.value(kMain, QStringLiteral("DelErr"))->dword, 1u);
}

TEST_F(OptionsTest, AnOlderProgramsExitKeepsWhatAnotherSavedMeanwhile)
{
    // A starts, B starts, B changes RowSelect and exits, A changes DelErr and exits.
    LoadSettings();
    const QString config = QFileInfo(ConfigFile()).absolutePath();
    // The test process itself plays A. B gets the tag "a" because that is the one that changes
    // RowSelect, and no sync folder because A does not take part in the handshake.
    std::unique_ptr<QProcess> b = StartOptionSaver(config, QStringLiteral("a"), QString());
    // B must have finished before A saves, or the file would not yet hold the change that A has to
    // keep.
    ASSERT_TRUE(b->waitForFinished(90000));
    ASSERT_EQ(b->exitCode(), 0);
    TkdOption::Global().DelErr = true;
    ASSERT_TRUE(SaveSettings().isEmpty());
    SettingsStore store(ConfigFile());
    EXPECT_EQ(store.value(kMain, QStringLiteral("RowSelect"))->dword, 1u); // B's, not A's old value
    EXPECT_EQ(store.value(kMain, QStringLiteral("DelErr"))->dword, 1u);
    // A value both changed holds the one saved last; a later save of A writes what A changed
    // since its last save only.
    ASSERT_TRUE(SettingsStore(ConfigFile()).setValue(kMain, QStringLiteral("DelErr"), Value::fromDWord(0)));
    // DelErr is still true in this program, but it has not changed since the last save. Saving
    // TreeSort must therefore leave the 0 just stored by other means alone.
    TkdOption::Global().TreeSort = 2;
    ASSERT_TRUE(SaveSettings().isEmpty());
    SettingsStore again(ConfigFile());
    EXPECT_EQ(again.value(kMain, QStringLiteral("DelErr"))->dword, 0u);
    EXPECT_EQ(again.value(kMain, QStringLiteral("TreeSort"))->dword, 2u);
    EXPECT_EQ(again.value(kMain, QStringLiteral("RowSelect"))->dword, 1u); // still B's
}

TEST(OptionFormats, TimeOracleConvertsHoursAndMinutes)
{
    // Minutes may be written mm or nn and in either case, and the hours become hh24 in each form.
    // An empty format stays empty.
    const std::pair<const char *, const char *> cases[] = {
        {"HH:mm:ss", "hh24:mi:ss"},
        {"hh:nn:ss", "hh24:mi:ss"},
        {"HH:MM", "hh24:mi"},
        {"HH:NN", "hh24:mi"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(TimeOracleFormat(QLatin1String(in)), QLatin1String(out)) << in;
}

TEST(OptionFormats, ClassLibraryFormatsBecomeQtFormats)
{
    // In the input m can be a month or a minute: after an hour, as in "hh:mm", it stays mm for
    // minutes, while in a date it becomes MM. n is always a minute. Quoted text changes only its
    // quotes, so the d in "de" is not taken for a day.
    const std::pair<const char *, const char *> cases[] = {
        {"yyyy/MM/dd", "yyyy/MM/dd"},
        {"yy/mm/dd", "yy/MM/dd"},
        {"HH:mm:ss", "HH:mm:ss"},
        {"hh:nn:ss", "HH:mm:ss"},
        {"h:n", "H:m"},
        {"yyyy-mm-dd hh:nn:ss.zzz", "yyyy-MM-dd HH:mm:ss.zzz"},
        {"hh:mm am/pm", "HH:mm AP"},
        {"dd \"de\" mmmm", "dd 'de' MMMM"},
    };
    // Month 3 and minute 5 differ, so a format that mixed up the two would give another text.
    const QDateTime sample(QDate(2024, 3, 9), QTime(14, 5, 7, 250));
    for (const auto &[in, out] : cases)
        EXPECT_EQ(DelphiToQtFormat(QLatin1String(in)), QLatin1String(out)) << in;
    EXPECT_EQ(sample.toString(DelphiToQtFormat(QStringLiteral("yyyy/mm/dd hh:nn:ss"))),
              QStringLiteral("2024/03/09 14:05:07"));
}

TEST(OptionFormats, ListsAndDateTimesConvertBothWays)
{
    // Every item ends with a line break, the last one too. Reading must therefore not add an empty
    // item at the end, but must keep the blank one in the middle.
    const std::pair<QStringList, const char *> lists[] = {
        {{}, ""}, {{"a"}, "a\r\n"}, {{"a", "", "b"}, "a\r\n\r\nb\r\n"},
    };
    for (const auto &[list, text] : lists) {
        EXPECT_EQ(ListToText(list), QLatin1String(text));
        EXPECT_EQ(TextToList(QLatin1String(text)), list);
    }
    // When reading, a lone LF or CR separates items just as CRLF does.
    EXPECT_EQ(TextToList(QStringLiteral("a\nb\rc")), (QStringList{"a", "b", "c"}));

    // The whole part counts days from 1899-12-30 and the fraction is the time of day, also below
    // zero: -1.5 is one day back, 29 December, at 12:00, not 36 hours back, which would be 28
    // December at 12:00.
    const std::pair<double, QDateTime> dates[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2.25, QDateTime(QDate(1900, 1, 1), QTime(6, 0))},
        {-1.5, QDateTime(QDate(1899, 12, 29), QTime(12, 0))},
        {45000.5, QDateTime(QDate(2023, 3, 15), QTime(12, 0))},
    };
    for (const auto &[days, dt] : dates) {
        EXPECT_EQ(DaysToDateTime(days), dt) << days;
        EXPECT_DOUBLE_EQ(DateTimeToDays(dt), days);
    }
}

TEST(OptionColors, StoredColoursBecomeQColors)
{
    // System colours depend on the palette in use, so their expected values are taken from it and
    // not written as numbers.
    const QPalette pal = QGuiApplication::palette();
    // The stored order is blue, green, red from the high byte down: 0x00FF0000 has only its blue
    // byte set. clNone becomes an invalid QColor, which is not the same as black.
    const std::pair<TColor, QColor> cases[] = {
        {0x00808000, QColor(0x00, 0x80, 0x80)},   // teal: $00BBGGRR
        {0x00FF0000, QColor(0x00, 0x00, 0xFF)},   // blue
        {0x00C0C0C0, QColor(0xC0, 0xC0, 0xC0)},
        {clWindow, pal.color(QPalette::Active, QPalette::Base)},
        {clWindowText, pal.color(QPalette::Active, QPalette::Text)},
        {clBtnFace, pal.color(QPalette::Active, QPalette::Button)},
        {clNone, QColor()},
    };
    for (const auto &[stored, color] : cases)
        EXPECT_EQ(TColorToQColor(stored), color) << std::hex << stored;
    EXPECT_EQ(QColorToTColor(QColor(0x00, 0x80, 0x80)), 0x00808000);
    // An invalid colour goes back to clNone, so "no colour" survives the conversion in both
    // directions.
    EXPECT_EQ(QColorToTColor(QColor()), clNone);
}
