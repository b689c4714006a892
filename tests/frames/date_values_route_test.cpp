// Dates and timestamps edited on a table's data page of the real program, judged by psql with
// IS NOT DISTINCT FROM: the date popup ("…") changes only the part the user changed (the next
// day keeps a timestamp's fraction and a date's era; a second added keeps a timestamptz's
// offset, so a time in the hour that comes twice at the end of daylight saving stays the
// instant it was) and shows no time box for a date; with a two-digit-year format a picked or
// typed day is stored in this century; a timestamptz typed with a zone after the time is
// stored at that zone. Before, the popup rebuilt the value from parts it had cut to
// milliseconds without era or zone and wrote it back through the display format, Qt read
// "24" as 1924, and a zone after a blank made the text go to the server, which read the date
// month first.
#include "frames/data_route_fixture.h"
#include "frames/date_popup.h"
#include "support/options_guard.h"

#include <QCalendarWidget>
#include <QDir>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class DateValuesRouteTest : public DataRouteTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE dv (id int PRIMARY KEY, ts timestamp, d date, tz timestamptz)"));
        exec(QStringLiteral("INSERT INTO dv VALUES "
                            "(1, '2024-01-02 03:04:05.123456', '0044-03-15 BC', '2024-11-03 01:30:00-04'), "
                            "(2, '2024-01-10 00:00:00', '2024-01-10', NULL), "
                            "(3, '1950-05-05 00:00:00', '1950-05-05', NULL), (4, NULL, NULL, NULL), (5, NULL, NULL, NULL)"));
        // Noon the day before a change of offset: Lord Howe's half hour and Adelaide's hour
        // (2024-04-07), New York's hour (2024-03-10).
        exec(QStringLiteral("CREATE TABLE dz (id int PRIMARY KEY, tz timestamptz)"));
        exec(QStringLiteral("INSERT INTO dz VALUES (1, '2024-04-06 12:00:00+11'), (2, '2024-03-09 12:00:00-05'), "
                            "(3, '2024-04-06 12:00:00+10:30'), (4, NULL), (5, '2024-04-06 12:00:00+11'), "
                            // Noon the day before the European change (2024-03-31) in zones
                            // whose names are also abbreviations of their winter offsets.
                            "(6, '2024-03-30 12:00:00+01'), (7, '2024-03-30 12:00:00+01'), "
                            "(8, '2024-03-30 12:00:00+02'), (9, '2024-03-30 12:00:00+00')"));
    }
    void TearDown() override
    {
        DataRouteTest::TearDown();
        ApplyDateTimeFormats(QStringLiteral("yyyy/MM/dd"), QStringLiteral("HH:mm:ss"));
    }
    // The user's date format, as the options dialog applies it, then the table's data page in a
    // session whose zone has a daylight-saving change.
    TfraData *Page(const QString &ADateFormat)
    {
        TkdOption::Global().DateFormat = ADateFormat;
        ApplyDateTimeFormats(ADateFormat, QStringLiteral("HH:mm:ss"));
        Conn->ExecuteSQL(QStringLiteral("SET TimeZone = 'America/New_York'"));
        TfraData *f = OpenTableData(QStringLiteral("dv"));
        if (f)
            f->grdData1()->setFocus();
        Flush();
        return f;
    }
    // The popup of a cell, opened with the ellipsis button of its cell editor.
    TkdDatePopup *OpenPopup(TfraData *F, int ARecord, const QString &AField)
    {
        TkdDBGridV &g = *F->grdData1();
        const int item = ItemOf(g, AField);
        ClickCell(g, ARecord, item);
        if (!g.InplaceEditor() || !g.InplaceEditor()->Button() || !g.InplaceEditor()->Button()->isVisible()) {
            ADD_FAILURE() << "no ellipsis on " << AField.toStdString();
            return nullptr;
        }
        QToolButton *ellipsis = g.InplaceEditor()->Button();
        QTest::mouseClick(ellipsis, Qt::LeftButton, {}, ellipsis->rect().center());
        Flush();
        TkdDatePopup *p = F->DatePopup();
        return p->isVisible() ? p : nullptr;
    }
    // The right arrow in the calendar: the next day.
    static void NextDay(TkdDatePopup *APopup)
    {
        QTest::keyClick(APopup->Calendar()->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview")), Qt::Key_Right);
    }
    // With VANTOR_SCREENSHOT_DIR set, the popup as it shows.
    static void Shot(TkdDatePopup *APopup, const QString &AName)
    {
        const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        APopup->grab().save(dir + QLatin1Char('/') + AName);
    }
    // Enter closes the popup; a click on another record posts the change.
    void CloseAndPost(TfraData *F, TkdDatePopup *APopup, int AOtherRecord)
    {
        QTest::keyClick(APopup->Calendar(), Qt::Key_Return);
        Flush();
        EXPECT_FALSE(APopup->isVisible());
        ClickCell(*F->grdData1(), AOtherRecord, 0);
        Flush();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    }
    // Text typed into a cell, posted by a click on another record.
    void TypeInto(TfraData *F, int ARecord, const QString &AField, const QString &AText, int AOtherRecord)
    {
        TkdDBGridV &g = *F->grdData1();
        ClickCell(g, ARecord, ItemOf(g, AField));
        Type(g, AText);
        ClickCell(g, AOtherRecord, 0);
        Flush();
        EXPECT_TRUE(Boxes.isEmpty()) << AText.toStdString() << ": " << Boxes.join(u'|').toStdString();
    }
    // Whether the column of row id holds the value (IS NOT DISTINCT FROM; timestamptz values
    // are written with their offsets).
    QString Holds(int AId, const QString &AColumn, const QString &AValue)
    {
        return Psql(QStringLiteral("SELECT %1 IS NOT DISTINCT FROM %2 FROM dv WHERE id = %3")
                        .arg(AColumn, AValue)
                        .arg(AId));
    }
};

} // namespace

TEST_F(DateValuesRouteTest, ThePopupChangesOnlyThePartTheUserChanged)
{
    testsupport::TOptionsGuard guard;
    TfraData *f = Page(QStringLiteral("yyyy/MM/dd"));
    ASSERT_NE(f, nullptr);

    // The next day of a timestamp with a fraction keeps the fraction; of a date before Christ,
    // the era; a date has no time box.
    struct Step {
        const char *field;
        bool timeBox;
        const char *before, *after, *stored, *shot;
    };
    const Step steps[] = {
        {"ts", true, "2024/01/02 03:04:05.123456", "2024/01/03 03:04:05.123456", "'2024-01-03 03:04:05.123456'::timestamp",
         "date-popup-timestamp.png"},
        {"d", false, "0044/03/15 BC", "0044/03/16 BC", "'0044-03-16 BC'::date", "date-popup-date.png"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.field);
        TkdDatePopup *p = OpenPopup(f, 0, QString::fromLatin1(s.field));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->TimeEdit()->isVisible(), s.timeBox);
        EXPECT_EQ(p->DisplayText(), QString::fromLatin1(s.before));
        NextDay(p);
        EXPECT_EQ(p->DisplayText(), QString::fromLatin1(s.after));
        Shot(p, QString::fromLatin1(s.shot));
        CloseAndPost(f, p, 1);
        EXPECT_EQ(Holds(1, QString::fromLatin1(s.field), QString::fromLatin1(s.stored)), QStringLiteral("t"));
    }

    // One second more in the hour that comes twice (01:30 EDT, before the clocks go back): the
    // same offset, one second later, not an hour.
    TkdDatePopup *p = OpenPopup(f, 0, QStringLiteral("tz"));
    ASSERT_NE(p, nullptr);
    p->TimeEdit()->setFocus();
    p->TimeEdit()->setCurrentSection(QDateTimeEdit::SecondSection);
    QTest::keyClick(p->TimeEdit(), Qt::Key_Up);
    EXPECT_EQ(p->DisplayText(), QStringLiteral("2024/11/03 01:30:01-04"));
    CloseAndPost(f, p, 1);
    EXPECT_EQ(Holds(1, QStringLiteral("tz"), QStringLiteral("'2024-11-03 05:30:01+00'::timestamptz")), QStringLiteral("t"));
}

TEST_F(DateValuesRouteTest, ATwoDigitYearIsReadInTheNearestCenturyAndNeverWrittenThroughIt)
{
    testsupport::TOptionsGuard guard;
    TfraData *f = Page(QStringLiteral("yy/MM/dd"));
    ASSERT_NE(f, nullptr);

    // A day picked in January 2024 is stored in 2024, for a timestamp and for a date.
    for (const char *field : {"ts", "d"}) {
        SCOPED_TRACE(field);
        TkdDatePopup *p = OpenPopup(f, 1, QString::fromLatin1(field));
        ASSERT_NE(p, nullptr);
        NextDay(p);
        CloseAndPost(f, p, 0);
    }
    EXPECT_EQ(Holds(2, QStringLiteral("ts"), QStringLiteral("'2024-01-11 00:00:00'::timestamp")), QStringLiteral("t"));
    EXPECT_EQ(Holds(2, QStringLiteral("d"), QStringLiteral("'2024-01-11'::date")), QStringLiteral("t"));

    // Typed in the format: the year nearest to the value shown, this year's for an empty cell.
    struct Typed {
        int record;
        const char *field, *text, *stored;
    };
    const Typed cases[] = {
        {3, "d", "24/01/02", "'2024-01-02'::date"},
        {3, "ts", "24/01/02 03:04:05", "'2024-01-02 03:04:05'::timestamp"},
        {2, "d", "51/06/07", "'1951-06-07'::date"},
        {2, "ts", "49/06/07 01:02:03", "'1949-06-07 01:02:03'::timestamp"},
        {4, "d", "1924/01/02", "'1924-01-02'::date"},
    };
    for (const Typed &c : cases) {
        SCOPED_TRACE(c.text);
        TypeInto(f, c.record, QString::fromLatin1(c.field), QString::fromLatin1(c.text), 0);
        EXPECT_EQ(Holds(c.record + 1, QString::fromLatin1(c.field), QString::fromLatin1(c.stored)), QStringLiteral("t"));
    }
}

TEST_F(DateValuesRouteTest, AZoneTypedAfterTheTimeIsTheValuesZone)
{
    testsupport::TOptionsGuard guard;
    TfraData *f = Page(QStringLiteral("dd/MM/yyyy"));
    ASSERT_NE(f, nullptr);
    struct Typed {
        const char *text, *stored;
    };
    const Typed cases[] = {
        {"02/01/2024 03:04:05 UTC", "'2024-01-02 03:04:05+00'"},
        {"02/01/2024 03:04:05 +0900", "'2024-01-02 03:04:05+09'"},
        {"02/01/2024 03:04:05 +09:00", "'2024-01-02 03:04:05+09'"},
        {"02/01/2024 03:04:05+09", "'2024-01-02 03:04:05+09'"},
        {"02/01/2024 03:04:05.5 Asia/Tokyo", "'2024-01-02 03:04:05.5+09'"},
        {"02/01/2024 03:04:05", "'2024-01-02 03:04:05-05'"},
    };
    for (const Typed &c : cases) {
        SCOPED_TRACE(c.text);
        TypeInto(f, 3, QStringLiteral("tz"), QString::fromLatin1(c.text), 0);
        EXPECT_EQ(Holds(4, QStringLiteral("tz"), QString::fromLatin1(c.stored) + QStringLiteral("::timestamptz")),
                  QStringLiteral("t"));
    }
}

// A day picked for a timestamptz keeps the wall-clock time the popup shows, and the server gives
// that day its offset in the zone the value was shown in: the next day of noon before Lord
// Howe's, Adelaide's and New York's change of offset is noon of that day, also when the session
// went to another zone after the page was read. Before, the value kept its old offset: the
// stored time was half an hour or an hour off the one the box showed. Under CET, MET, EET and
// WET the zone's name went to the server, which read it as the abbreviation of the winter
// offset: noon picked on 31 March was stored as 13:00+02.
TEST_F(DateValuesRouteTest, APickedDayKeepsTheWallClockTimeAndTakesThatDaysOffset)
{
    testsupport::TOptionsGuard guard;
    TkdOption::Global().DateFormat = QStringLiteral("yyyy/MM/dd");
    ApplyDateTimeFormats(QStringLiteral("yyyy/MM/dd"), QStringLiteral("HH:mm:ss"));
    struct Case {
        const char *zone;
        int id;
        const char *later; // the session's zone set after the page was read, or null
        const char *before, *after, *stored; // the label before and after the pick
    };
    const Case cases[] = {
        {"Australia/Lord_Howe", 1, nullptr, "2024/04/06 12:00:00+11", "2024/04/07 12:00:00 Australia/Lord_Howe",
         "'2024-04-07 12:00:00+10:30'"},
        {"America/New_York", 2, nullptr, "2024/03/09 12:00:00-05", "2024/03/10 12:00:00 America/New_York",
         "'2024-03-10 12:00:00-04'"},
        {"Australia/Adelaide", 3, nullptr, "2024/04/06 12:00:00+10:30", "2024/04/07 12:00:00 Australia/Adelaide",
         "'2024-04-07 12:00:00+09:30'"},
        {"Australia/Lord_Howe", 5, "Asia/Tokyo", "2024/04/06 12:00:00+11", "2024/04/07 12:00:00 Australia/Lord_Howe",
         "'2024-04-07 12:00:00+10:30'"},
        // Names the server reads as abbreviations first (CET is +01 all year there): the
        // zone's summer offset is written instead of the name.
        {"CET", 6, nullptr, "2024/03/30 12:00:00+01", "2024/03/31 12:00:00+02", "'2024-03-31 12:00:00+02'"},
        {"MET", 7, "Asia/Tokyo", "2024/03/30 12:00:00+01", "2024/03/31 12:00:00+02", "'2024-03-31 12:00:00+02'"},
        {"EET", 8, nullptr, "2024/03/30 12:00:00+02", "2024/03/31 12:00:00+03", "'2024-03-31 12:00:00+03'"},
        {"WET", 9, nullptr, "2024/03/30 12:00:00+00", "2024/03/31 12:00:00+01", "'2024-03-31 12:00:00+01'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + (c.later ? " then " + std::string(c.later) : std::string()));
        Conn->ExecuteSQL(QStringLiteral("SET TimeZone = '%1'").arg(QLatin1String(c.zone)));
        TfraData *f = OpenTableData(QStringLiteral("dz"));
        ASSERT_NE(f, nullptr);
        f->grdData1()->setFocus();
        Flush();
        if (c.later)
            Conn->ExecuteSQL(QStringLiteral("SET TimeZone = '%1'").arg(QLatin1String(c.later)));
        // The record of the id (a changed row comes last in the table's order) and another.
        int record = -1, other = -1;
        for (int r = 0; r < f->qryData()->recordCount(); ++r)
            (f->qryData()->displayText(r, 0).toInt() == c.id ? record : other) = r;
        ASSERT_GE(record, 0);
        TkdDatePopup *p = OpenPopup(f, record, QStringLiteral("tz"));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->DisplayText(), QString::fromLatin1(c.before));
        NextDay(p);
        EXPECT_EQ(p->TimeEdit()->time(), QTime(12, 0)) << "the wall-clock time stays";
        EXPECT_EQ(p->DisplayText(), QString::fromLatin1(c.after));
        Shot(p, QStringLiteral("date-popup-day-of-another-offset-%1.png").arg(c.id));
        CloseAndPost(f, p, other);
        EXPECT_EQ(Psql(QStringLiteral("SELECT tz IS NOT DISTINCT FROM %1::timestamptz FROM dz WHERE id = %2")
                           .arg(QLatin1String(c.stored))
                           .arg(c.id)),
                  QStringLiteral("t"));
        if (auto *w = Child<TfrmTable>())
            w->CloseWindow();
        Flush();
    }
}
