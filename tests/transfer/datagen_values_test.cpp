// Value generation with a scripted random source: every kind and character class, zero fill
// and prefix, the NULL ratio, value conversions, link stepping and the random date-time edges.
#include "support/qstring_printer.h"
#include "transfer/datagen_values.h"
#include "transfer/scripted_random.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Column settings go into TValueGenerator and the exact text of each generated value comes out.
// The builder functions start from Column and set the members one kind needs; TScriptedRandom then
// hands out the listed draws in order and notes the range asked for in each. A script therefore
// fixes which draws are made and in what order, and a change to either breaks the cases. Where
// single values cannot prove a limit, tests run thousands of rows on real random numbers. Link and
// parent columns read from rows held in memory.
TColParams Column(const QString &Type, int Length = 0, int Scale = 0, TSetType Kind = stNone)
{
    TColParams c;
    c.ColumnName = QStringLiteral("c");
    c.DataType = Type;
    c.Length = Length;
    c.Scale = Scale;
    c.CharUsed = IsStringType(Type);
    c.SetType = Kind;
    return c;
}

// Needs exactly this form, leading zeros included: a text that does not fit gives an invalid
// QDateTime and no error.
QDateTime At(const char *Text)
{
    return QDateTime::fromString(QString::fromLatin1(Text), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// Generates rows of a one-column table; the script begins with each row's NULL draw.
struct OneColumn {
    explicit OneColumn(const TColParams &Col) { Model.Columns.push_back(Col); }
    // Each call builds a new generator, so nothing carries over from one row to the next; a
    // sequence advances through RowNo alone.
    std::optional<QString> Row(TScriptedRandom &R, qint64 RowNo = 0, TGenMode Mode = TGenMode::Normal)
    {
        TValueGenerator g(Model, Mode, R);
        const auto values = g.RowValues(RowNo);
        // An EXPECT does not stop the function, so the return below checks for an empty result
        // again before it takes the first value.
        EXPECT_EQ(values.size(), 1u);
        // Catches a generator that draws less often than the script says, even when the value
        // happens to be right.
        EXPECT_TRUE(R.Script.isEmpty()) << "draws left over: " << R.Script.size();
        return values.empty() ? std::nullopt : values[0];
    }
    TDataGenModel Model;
};

struct TCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char *Name;
    TColParams Col;
    // A list of its own: an initializer_list member would point at an array that ends with
    // the statement that made the case, long before the case runs.
    QList<qint64> Script;
    qint64 RowNo;
    const char *Expected; // nullptr: NULL
};

// Marume is the step of a sequence; for random numbers the same member holds the rounding unit. An
// empty Prefix turns the prefix flag off.
TColParams Seq(const QString &Type, int Length, double From, double Step, bool Zeros = false, const QString &Prefix = QString())
{
    TColParams c = Column(Type, Length, 0, stSeqNum);
    c.NumFrom = From;
    c.Marume = Step;
    c.StrFull = Zeros;
    c.FlgPrefix = !Prefix.isEmpty();
    c.StrPrefix = Prefix;
    return c;
}

// From and To both 0 stand for no bounds, and a Unit of 0 for no rounding.
TColParams RandNum(const QString &Type, int Length, int Scale, double From, double To, double Unit = 0)
{
    TColParams c = Column(Type, Length, Scale, stRandNum);
    c.NumFrom = From;
    c.NumTo = To;
    c.Marume = Unit;
    return c;
}

// Digits is text, as in the settings. Left empty, the number of characters follows from the
// column's length.
TColParams RandStr(int Class, const QString &Type, int Length, const QString &Digits = QString(), bool Full = false)
{
    TColParams c = Column(Type, Length, 0, stRandStr);
    c.StrType = Class;
    c.StrDigit = Digits;
    c.StrFull = Full;
    return c;
}

// Works on its own copy of the column and replaces the kind it had. Chosen entries (stIn) and the
// fixed value (stVar) both travel in Variable.
TColParams WithList(TColParams c, TSetType Kind, const QStringList &Values)
{
    c.SetType = Kind;
    c.Variable = Values;
    return c;
}

// Without To the end date stays unset, which is enough for the sequence kinds: they count up from
// DateFrom.
TColParams WithDates(TSetType Kind, const QString &Type, const char *From, const char *To = nullptr)
{
    TColParams c = Column(Type, 0, 0, Kind);
    c.DateFrom = At(From);
    if (To)
        c.DateTo = At(To);
    return c;
}

// Ratio is a percentage, compared with a draw from 0 to 99: at 30 a draw of 29 gives NULL and a
// draw of 30 a value.
TColParams WithNull(TColParams c, int Ratio)
{
    c.NullPar = Ratio;
    return c;
}

// Puts the entries straight into the column, so no list file is read. The separator appears only
// when both lists give a part.
TColParams WithTemplates(const QString &Type, int Length, const QStringList &A, const QStringList &B)
{
    TColParams c = Column(Type, Length, 0, stTemplate);
    c.Template1 = A;
    c.Template2 = B;
    c.TemplateSep = QStringLiteral("-");
    return c;
}

class ValueCases : public ::testing::TestWithParam<TCase> {};

TEST_P(ValueCases, GivesTheExactValue)
{
    const TCase &t = GetParam();
    TScriptedRandom r;
    // A copy, because the draws are used up while the row is made.
    r.Script = t.Script;
    OneColumn one(t.Col);
    const std::optional<QString> v = one.Row(r, t.RowNo);
    // A case without an expected text demands NULL. In the other branch an unexpected NULL is
    // shown as <NULL>, so it cannot pass for an empty string.
    if (!t.Expected)
        EXPECT_FALSE(v.has_value()) << v.value_or(QString()).toStdString();
    else
        EXPECT_EQ(v.value_or(QStringLiteral("<NULL>")), QString::fromUtf8(t.Expected));
}

// PostgreSQL's long type names. The generator converts by them: "1.5" is accepted for real but
// refused for integer.
const QString kInt = QStringLiteral("integer");
const QString kBig = QStringLiteral("bigint");
const QString kNum = QStringLiteral("numeric");
const QString kVar = QStringLiteral("character varying");
const QString kText = QStringLiteral("text");

// The first number of each script is the NULL draw. SeqZeroFillPrefix: row 1 gives 1 + 1 × 1 = 2,
// filled to five digits after "A" to make the length of 6. RandNumericUnit: 1249 with two decimals
// is 12.49, brought down to a multiple of 0.25, 12.25. RandNumericNoScale draws the digits 12345
// and then the number of decimals, 2. StrLetters: the length draw 2 means three characters, then
// 0, 1, 25 pick A, B, Z. StrFullLength has no length draw. StrPhoneTokyo: 1233 and 0 become 1234
// and 0001, one above the draw.
INSTANTIATE_TEST_SUITE_P(Kinds, ValueCases, ::testing::Values(
    // 連番: start + row number × step; zero fill up to the length, after the prefix.
    TCase{"SeqInteger", Seq(kInt, 0, 1, 1), {0}, 2, "3"},
    TCase{"SeqZeroFillPrefix", Seq(kVar, 6, 1, 1, true, QStringLiteral("A")), {0}, 1, "A00002"},
    TCase{"SeqZeroFill", Seq(kVar, 6, 1, 1, true), {0}, 0, "000001"},
    TCase{"SeqPrefix", Seq(kVar, 6, 10, 5, false, QStringLiteral("X-")), {0}, 2, "X-20"},
    TCase{"SeqNumericStep", Seq(kNum, 8, 1, 0.5), {0}, 1, "1.5"},
    TCase{"SeqBigintBeyond32Bits", Seq(kBig, 0, 4294967296.0, 1), {0}, 3, "4294967299"},
    // 連番(日付) one day, 連番(日時) and 連番(時間) one second per row.
    TCase{"SeqDate", WithDates(stSeqDate, QStringLiteral("date"), "2016/01/31 10:00:00"), {0}, 1, "2016-02-01"},
    TCase{"SeqDateTime", WithDates(stSeqDtTm, QStringLiteral("timestamp without time zone"), "2016/12/31 23:59:59"), {0}, 1, "2017-01-01 00:00:00"},
    TCase{"SeqTime", WithDates(stSeqTime, QStringLiteral("time without time zone"), "2016/01/01 10:00:58"), {0}, 3, "10:01:01"},
    // 乱数値(数値): the upper bound is never reached; the scale gives the decimals.
    TCase{"RandIntegerRange", RandNum(kInt, 0, 0, 10, 20), {0, 9}, 0, "19"},
    TCase{"RandNumericScale", RandNum(kNum, 8, 2, 0, 100), {0, 9999}, 0, "99.99"},
    TCase{"RandNumericUnit", RandNum(kNum, 8, 2, 0, 100, 0.25), {0, 1249}, 0, "12.25"},
    TCase{"RandIntegerUnitOfTen", RandNum(kInt, 0, 0, 0, 1000, 10), {0, 987}, 0, "980"},
    TCase{"RandIntegerUnitBelowScaleIgnored", RandNum(kInt, 0, 0, 0, 10, 0.5), {0, 7}, 0, "7"},
    TCase{"RandBigintBeyond32Bits", RandNum(kBig, 0, 0, 0, 1e12), {0, 999999999999LL}, 0, "999999999999"},
    TCase{"RandIntegerNoBounds", RandNum(kInt, 0, 0, 0, 0), {0, 2147483646}, 0, "2147483646"},
    TCase{"RandNumericNoScale", RandNum(kNum, 0, 0, 0, 0), {0, 12345, 2}, 0, "123.45"},
    TCase{"RandLengthNoUpper", RandNum(kNum, 3, 0, 0, 0), {0, 999, 0}, 0, "999"},
    // 乱数値(文字), every class.
    TCase{"StrLetters", RandStr(strAlpha, kVar, 10, QStringLiteral("3")), {0, 2, 0, 1, 25}, 0, "ABZ"},
    TCase{"StrDigits", RandStr(strDigit, kVar, 10, QStringLiteral("2")), {0, 1, 0, 9}, 0, "09"},
    TCase{"StrAlnum", RandStr(strAlnum, kVar, 10, QStringLiteral("2")), {0, 1, 9, 10}, 0, "9A"},
    TCase{"StrWide", RandStr(strWide, kVar, 10, QStringLiteral("3")), {0, 2, 0, 10, 70}, 0, "０あ\u3000"},
    TCase{"StrFullLength", RandStr(strAlpha, QStringLiteral("character"), 3, QString(), true), {0, 1, 1, 1}, 0, "BBB"},
    TCase{"StrNoDigitsTakesTheLength", RandStr(strAlpha, kVar, 4), {0, 0, 2}, 0, "C"},
    TCase{"StrVarcharWithoutLength", RandStr(strAlpha, kVar, 0), {0, 3}, 0, "D"},
    TCase{"StrTextTakesItsDigits", RandStr(strAlpha, kText, 0, QStringLiteral("100")), {0, 1, 4, 5}, 0, "EF"},
    TCase{"StrUrl", RandStr(strUrl, kVar, 20), {0, 15, 0, 1, 2, 3, 4, 5, 1}, 0, "www.abcdef.co.jp"},
    TCase{"StrMailSplitAtTwo", RandStr(strMail, kVar, 14), {0, 13, 0, 1, 2, 3, 0, 0}, 0, "ab@bcd.com"},
    TCase{"StrPhoneTokyo", RandStr(strPhone, kVar, 20), {0, 0, 1233, 0}, 0, "03-1234-0001"},
    TCase{"StrPhoneOther", RandStr(strPhone, kVar, 20), {0, 3, 4, 11, 122}, 0, "005-012-0123"},
    TCase{"StrPhoneOtherOrder", RandStr(strPhone, kVar, 20), {0, 4, 11, 4, 122}, 0, "0012-05-0123"},
    TCase{"StrPostal", RandStr(strPostal, kVar, 8), {0, 99, 0}, 0, "100-0001"},
    // 選択値 and テンプレート.
    TCase{"InPicksAnEntry", WithList(Column(kVar, 10), stIn, {QStringLiteral("a"), QStringLiteral("b")}), {0, 1}, 0, "b"},
    TCase{"InEmptyListIsNull", WithList(Column(kVar, 10), stIn, {}), {0}, 0, nullptr},
    TCase{"InIntegerEntry", WithList(Column(kInt), stIn, {QStringLiteral(" 42 ")}), {0, 0}, 0, "42"},
    TCase{"InRealTakesFractions", WithList(Column(QStringLiteral("real")), stIn, {QStringLiteral("1.5")}), {0, 0}, 0, "1.5"},
    TCase{"InDateEntry", WithList(Column(QStringLiteral("date")), stIn, {QStringLiteral("2016/9/1")}), {0, 0}, 0, "2016-09-01"},
    TCase{"InTimestampFromServerText", WithList(Column(QStringLiteral("timestamp without time zone")), stIn, {QStringLiteral("2016-09-29 10:00:00.123456")}), {0, 0}, 0, "2016-09-29 10:00:00.123"},
    TCase{"TemplateBoth", WithTemplates(kVar, 10, {QStringLiteral("山田"), QStringLiteral("佐藤")}, {QStringLiteral("太郎")}), {0, 1, 0}, 0, "佐藤-太郎"},
    TCase{"TemplateSecondOnly", WithTemplates(kVar, 10, {}, {QStringLiteral("太郎")}), {0, 0}, 0, "太郎"},
    TCase{"TemplateCutToLength", WithTemplates(kVar, 3, {QStringLiteral("abcd")}, {}), {0, 0}, 0, "abc"},
    TCase{"TemplateVarcharWithoutLengthNotCut", WithTemplates(kVar, 0, {QStringLiteral("abcd")}, {}), {0, 0}, 0, "abcd"},
    // The NULL ratio: a draw below it gives NULL, on text columns too.
    TCase{"NullRatioZero", WithNull(Seq(kInt, 0, 1, 1), 0), {0}, 0, "1"},
    TCase{"NullRatioHundredOnText", WithNull(RandStr(strAlpha, kVar, 5, QStringLiteral("1")), 100), {99}, 0, nullptr},
    TCase{"NullRatioBelow", WithNull(Seq(kInt, 0, 1, 1), 30), {29}, 0, nullptr},
    TCase{"NullRatioAt", WithNull(Seq(kInt, 0, 1, 1), 30), {30}, 0, "1"}
), [](const ::testing::TestParamInfo<TCase> &i) { return std::string(i.param.Name); });

// The longest value a class makes in a column of a length is what the input check holds
// against the column: over many draws no value is longer, and the longest is reached.
TEST(DataGenValues, RandomTextClassesStayWithinTheirLongestValue)
{
    struct Case {
        int Class;
        QList<int> Lengths;
    };
    // The lengths include some too short for the class, where the longest value exceeds the
    // column, and others with room to spare.
    const Case cases[] = {{strPhone, {10, 12, 20}}, {strPostal, {7, 8, 20}}, {strUrl, {10, 12, 13, 20, 40}}, {strMail, {8, 11, 12, 20, 40}}};
    // A fixed seed makes every run see the same draws, so the check that the longest value is
    // reached cannot fail by chance.
    std::mt19937_64 engine(140);
    struct TSeeded : TRandomSource {
        std::mt19937_64 &E;
        explicit TSeeded(std::mt19937_64 &Engine) : E(Engine) {}
        // Gives 0 to n - 1; a range of zero or less is answered with 0 because the modulo would
        // divide by zero.
        qint64 Random(qint64 n) override { return n <= 0 ? 0 : qint64(E() % quint64(n)); }
    } random(engine);
    for (const Case &c : cases)
        for (int length : c.Lengths) {
            TColParams col = RandStr(c.Class, kVar, length);
            const std::optional<int> longest = RandomStringLongest(col);
            ASSERT_TRUE(longest.has_value());
            TDataGenModel model;
            model.Columns.push_back(col);
            TValueGenerator g(model, TGenMode::Normal, random);
            int most = 0;
            for (int i = 0; i < 3000; ++i)
                most = std::max(most, int(g.RowValues(i).at(0).value_or(QString()).size()));
            // Equality checks both directions: a greater result means a value outgrew the stated
            // longest, a smaller one that the stated longest was never reached in 3000 rows.
            EXPECT_EQ(most, *longest) << "class " << c.Class << " in varchar(" << length << ")";
        }
    // 12 characters for a column of 10: the function reports what the class makes, not what fits,
    // and this is how a column that is too short can be noticed.
    EXPECT_EQ(RandomStringLongest(RandStr(strPhone, kVar, 10)), 12);
    EXPECT_EQ(RandomStringLongest(RandStr(strUrl, kVar, 12)), 13);
    EXPECT_EQ(RandomStringLongest(RandStr(strUrl, kVar, 30)), 30);
    EXPECT_EQ(RandomStringLongest(RandStr(strMail, kVar, 11)), 12);
    // Letters take their length from the column or the digits setting, so no longest value is
    // given for them.
    EXPECT_FALSE(RandomStringLongest(RandStr(strAlpha, kVar, 5)).has_value());
}

TEST(DataGenValues, RandomDatesFollowTheirKind)
{
    TScriptedRandom r{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The range runs over a month's end, so both months are edges with a single possible day each:
    // the 31st in January, the 1st in February.
    OneColumn date(WithDates(stRandDate, QStringLiteral("date"), "2016/01/31 10:00:00", "2016/02/01 09:00:00"));
    // Year, then the month on both edges (1 of 2), then the day on the lower edge only.
    r.Script = {0, 0, 1, 0};
    // Four draws are enough: a date column draws no hour, minute or second, whatever times its
    // bounds carry.
    EXPECT_EQ(date.Row(r).value(), QStringLiteral("2016-02-01"));
    OneColumn time(WithDates(stRandTime, QStringLiteral("time without time zone"), "2016/01/01 10:30:00", "2016/01/01 12:00:00"));
    // After the NULL draw, hour 0 means 10, the first hour. There the minutes begin at 30, so
    // minute 0 means 30, and second 30 is taken as it is.
    r.Script = {0, 0, 0, 30};
    EXPECT_EQ(time.Row(r).value(), QStringLiteral("10:30:30"));
}

TEST(DataGenValues, ConversionErrorsNameTheColumnAndTheValue)
{
    struct Bad { QString Type; QString Entry; };
    // "1.5" on an integer column is an error, not rounded or cut.
    for (const Bad &b : {Bad{kInt, QStringLiteral("abc")}, Bad{kInt, QStringLiteral("1.5")},
                         Bad{QStringLiteral("date"), QStringLiteral("not a date")}}) {
        TColParams c = WithList(Column(b.Type), stIn, {b.Entry});
        c.ColumnName = QStringLiteral("数量");
        // Two draws, NULL and the pick from the list of one, come before the conversion fails.
        TScriptedRandom r{0, 0};
        TDataGenModel model;
        model.Columns.push_back(c);
        TValueGenerator g(model, TGenMode::Normal, r);
        try {
            g.RowValues(0);
            ADD_FAILURE() << "no error for " << b.Entry.toStdString();
        } catch (const EDataGenConvert &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("数量"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(b.Entry)) << e.Message().toStdString();
        }
    }
    // A sequence that leaves the whole numbers on an integer column.
    TScriptedRandom r{0};
    TDataGenModel model;
    // Row 0 gives 1.5 + 0 × 1 = 1.5, which an integer column cannot take.
    model.Columns.push_back(Seq(kInt, 0, 1.5, 1));
    TValueGenerator g(model, TGenMode::Normal, r);
    EXPECT_THROW(g.RowValues(0), EDataGenConvert);
}

// Of the three columns the key is only used to find the row and the fixed value is SQL text of its
// own, so the last column alone yields a value to bind.
TEST(DataGenValues, UpdateSkipsTheKeyWithoutADrawAndFixedValuesHaveNoPlaceholder)
{
    TDataGenModel model;
    model.Columns.push_back(Seq(kInt, 0, 1, 1));
    model.Columns[0].ColumnName = QStringLiteral("id");
    // The key is recognised by column name, so it has to match the name set on the first column.
    model.Primary = {QStringLiteral("id")};
    model.Columns.push_back(WithList(Column(kVar, 10), stVar, {QStringLiteral("'x'")}));
    model.Columns.push_back(Seq(kInt, 0, 5, 1));
    TScriptedRandom r{0, 0};
    TValueGenerator g(model, TGenMode::Update, r);
    const auto v = g.RowValues(1);
    ASSERT_EQ(v.size(), 1u);
    // Row number 1: 5 + 1 × 1 = 6.
    EXPECT_EQ(v[0].value(), QStringLiteral("6"));
    EXPECT_EQ(r.Ranges, (QList<qint64>{100, 100})); // the fixed value's NULL draw, the sequence's
}

// A table's rows held in memory.
class TListRows : public TRowSource {
public:
    // Opens is a counter owned by the test and may be null. It has to outlive the rows, since each
    // Open writes to it.
    explicit TListRows(QList<QStringList> Rows, int *Opens = nullptr) : FRows(std::move(Rows)), FOpens(Opens) {}
    // Going back to the first row here is what lets a generator start over by opening the source
    // again.
    void Open() override
    {
        FOpen = true;
        FPos = 0;
        if (FOpens)
            ++*FOpens;
    }
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    // True at once for an empty list. IsNull and Text index the row without a check, so they may
    // be called only while this is false.
    bool Eof() const override { return FPos >= FRows.size(); }
    void Next() override { ++FPos; }
    int FieldCount() const override { return FRows.isEmpty() ? 0 : int(FRows[0].size()); }
    // A null QString() stands for NULL; an empty but non-null string is a value.
    bool IsNull(int Col) const override { return FRows[FPos][Col].isNull(); }
    QString Text(int Col) const override { return FRows[FPos][Col]; }
private:
    QList<QStringList> FRows;
    int *FOpens;
    bool FOpen = false;
    int FPos = 0;
};

// Every row after the first begins with a step draw that decides whether the link source stays or
// moves on. One NULL draw per column follows, so two link columns on one table use at least three
// draws a row and always read from the same source row.
TEST(DataGenValues, LinkTablesStepStayAndStartOver)
{
    TDataGenModel model;
    TColParams a = Column(kVar, 10, 0, stLink);
    a.LinkOwner = QStringLiteral("s");
    a.LinkTable = QStringLiteral("Codes");
    a.LinkColumn = QStringLiteral("code");
    // A copy keeps owner and table the same, which is why both columns end up on one source.
    TColParams b = a;
    b.ColumnName = QStringLiteral("n");
    b.DataType = kInt;
    b.LinkColumn = QStringLiteral("num");
    model.Columns = {a, b};
    int opens = 0;
    QStringList asked;
    TScriptedRandom r;
    TValueGenerator g(model, TGenMode::Normal, r);
    // Called once per distinct table, with the column names in the order in which the source must
    // return them.
    g.OpenLinkQueries([&](const QString &Schema, const QString &Table, const QStringList &Columns) {
        asked << Schema + QLatin1Char('.') + Table + QLatin1Char(':') + Columns.join(QLatin1Char(','));
        return std::make_unique<TListRows>(QList<QStringList>{{QStringLiteral("A"), QStringLiteral("1")},
                                                              {QStringLiteral("B"), QString()},
                                                              {QStringLiteral("C"), QStringLiteral("3")}},
                                           &opens);
    });
    EXPECT_EQ(asked, QStringList{QStringLiteral("s.Codes:code,num")}); // one source, both columns
    // Replaces the script and demands that all of it is used. The row number stays 0 throughout,
    // as the position comes from the source, not from the number.
    auto row = [&](std::initializer_list<qint64> Script) {
        r.Script = Script;
        const auto v = g.RowValues(0);
        EXPECT_TRUE(r.Script.isEmpty());
        return v[0].value_or(QStringLiteral("<NULL>")) + QLatin1Char('/') + v[1].value_or(QStringLiteral("<NULL>"));
    };
    // Two NULL draws and no step: the source has just been opened and already stands on its first
    // row.
    EXPECT_EQ(row({0, 0}), QStringLiteral("A/1"));       // opened on the first row
    EXPECT_EQ(row({0, 0, 0}), QStringLiteral("A/1"));    // 0: stays
    EXPECT_EQ(row({5, 0, 0}), QStringLiteral("B/<NULL>")); // one row on
    // The 1 moves from B to C, the next 0 is the repeated step draw and stays there, and the last
    // two are the NULL draws.
    EXPECT_EQ(row({1, 0, 0, 0}), QStringLiteral("C/3"));  // 1: on and draw again
    EXPECT_EQ(row({2, 0, 0}), QStringLiteral("A/1"));    // past the last row: starts over
    // Once for the first row and once for starting over; stepping inside the table opens nothing.
    EXPECT_EQ(opens, 2);
}

TEST(DataGenValues, AnEmptyLinkTableGivesNullForTheRestOfTheRun)
{
    TDataGenModel model;
    TColParams a = Column(kInt, 0, 0, stLink);
    a.LinkTable = QStringLiteral("empty");
    a.LinkColumn = QStringLiteral("x");
    model.Columns = {a};
    TScriptedRandom r;
    TValueGenerator g(model, TGenMode::Normal, r);
    int opens = 0;
    g.OpenLinkQueries([&](const QString &, const QString &, const QStringList &) {
        return std::make_unique<TListRows>(QList<QStringList>{}, &opens);
    });
    for (int i = 0; i < 3; ++i) {
        // Just the NULL draw. A step draw would find the script used up.
        r.Script = {0};
        EXPECT_FALSE(g.RowValues(i)[0].has_value());
    }
    // Starting over on an empty table would end at once again, so it is remembered as empty
    // instead of being opened for every row.
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(r.Ranges, (QList<qint64>{100, 100, 100})); // no step draws once it is empty
}

TEST(DataGenValues, ParentValueComesFromTheParentRowByColumnPosition)
{
    TDataGenModel model;
    TColParams c = Column(kInt, 0, 0, stMaster);
    // Names the parent's column whose value is taken over.
    c.LinkColumn = QStringLiteral("id");
    model.Columns = {c};
    TListRows parent({{QStringLiteral("東京"), QStringLiteral("7")}});
    // The test opens the parent itself, so it stands on its first row before the generator reads
    // from it.
    parent.Open();
    TScriptedRandom r{0, 0};
    TValueGenerator g(model, TGenMode::Master, r);
    // The names give the positions in the parent row: "id" is at index 1, where the row holds "7".
    // An order different from that of the row's fields would pick the wrong value.
    g.SetMaster(&parent, {QStringLiteral("name"), QStringLiteral("id")});
    EXPECT_EQ(g.RowValues(0)[0].value(), QStringLiteral("7"));
    // Outside the per-parent mode the column is left out.
    TValueGenerator normal(model, TGenMode::Normal, r);
    EXPECT_TRUE(normal.RowValues(0).empty());
}

TEST(DataGenValues, RandomDateTimeOnTheEdgesOfTwoDays)
{
    const QDateTime from = At("2016/01/31 10:00:00"), to = At("2016/02/01 09:00:00");
    // January: the day is the 31st and the hour 10..23.
    TScriptedRandom r{0, 0, 0, 13, 59, 59};
    // The year has one choice, the month two and the day one. The hour has 14 choices, 10 to 23,
    // so a draw of 13 gives 10 + 13 = 23. That hour lies past From's own, so minute and second are
    // free, 60 choices each.
    EXPECT_EQ(RandomDateTime(from, to, TDateKind::DateTime, r), At("2016/01/31 23:59:59"));
    // A range of 1 is still drawn, so a script needs an entry for it too.
    EXPECT_EQ(r.Ranges, (QList<qint64>{1, 2, 1, 14, 60, 60}));
    // February: the 1st, hours 0..9; at 9 the minute and second stay at To's 0.
    r.Ranges.clear();
    r.Script = {0, 1, 0, 9, 0, 0};
    EXPECT_EQ(RandomDateTime(from, to, TDateKind::DateTime, r), At("2016/02/01 09:00:00"));
    // The hour has ten choices, 0 to 9. A 9 is To's last hour, which leaves one minute and one
    // second; any earlier hour would leave 60 of each.
    EXPECT_EQ(r.Ranges, (QList<qint64>{1, 2, 1, 10, 1, 1}));
}

TEST(DataGenValues, RandomDateTimeStaysWithinItsBoundsOverManyDraws)
{
    // Apart from the year, each part of To is smaller than that of From, so a limit applied to a
    // part outside its edge year, month, day or hour would leave an empty or wrong range.
    const QDateTime from = At("2015/11/28 13:45:50"), to = At("2017/02/03 08:10:20");
    TRandomSource &r = ProgramRandom();
    for (int i = 0; i < 20000; ++i) {
        const QDateTime dt = RandomDateTime(from, to, TDateKind::DateTime, r);
        ASSERT_TRUE(dt >= from && dt <= to) << dt.toString().toStdString();
        const QDateTime d = RandomDateTime(from, to, TDateKind::Date, r);
        // Only the dates are compared: the value keeps From's 13:45:50, which on the last day is
        // later than To's 08:10:20.
        ASSERT_TRUE(d.date() >= from.date() && d.date() <= to.date());
        ASSERT_EQ(d.time(), from.time());
        // For a time alone both bounds lie on the same day, so the comparison of whole date-times
        // also proves that the day did not change.
        const QDateTime t = RandomDateTime(At("2016/01/01 09:30:15"), At("2016/01/01 17:05:00"), TDateKind::Time, r);
        ASSERT_TRUE(t >= At("2016/01/01 09:30:15") && t <= At("2016/01/01 17:05:00")) << t.toString().toStdString();
    }
}

TEST(DataGenValues, NumberTextsAreLocaleFree)
{
    EXPECT_EQ(NumberText(1), QStringLiteral("1"));
    EXPECT_EQ(NumberText(-2.5), QStringLiteral("-2.5"));
    // The sum is 0.30000000000000004 as a double; the text stops at a precision that hides this
    // error.
    EXPECT_EQ(NumberText(0.1 + 0.2), QStringLiteral("0.3"));
    // Fifteen digits come out in full, without an exponent.
    EXPECT_EQ(NumberText(123456789012345.0), QStringLiteral("123456789012345"));
}

} // namespace
