#include <gtest/gtest.h>

#include "platform/db/dbdatetext.h"

#include <QDate>
#include <QTime>

namespace {

// The fraction of a timestamp text without its trailing zeros (and without its point when
// nothing is left).
QByteArray WithoutTrailingZeros(QByteArray s)
{
    const qsizetype point = s.indexOf('.', 19);
    if (point < 0)
        return s;
    qsizetype end = point + 1;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9')
        ++end;
    qsizetype keep = end;
    while (keep > point + 1 && s[keep - 1] == '0')
        --keep;
    if (keep == point + 1)
        keep = point;
    return s.remove(keep, end - keep);
}

struct Shown {
    const char *server;
    const char *date;
    const char *time; // empty: a date value
    const char *text; // nullptr: not shown in these formats (the server's text is)
};

// A value shows whole in the user's formats: the fraction after the seconds (or in the "z"
// field), the zone after the time, " BC" at the end. Before, the first 19 characters were
// read and fractions, zones and eras were dropped.
TEST(DateText, ValuesShowWholeInTheDisplayFormats)
{
    const Shown cases[] = {
        {"0001-01-01 00:00:00.000001 BC", "yyyy/MM/dd", "HH:mm:ss", "0001/01/01 00:00:00.000001 BC"},
        {"2024-12-31 23:59:59.999999", "yyyy/MM/dd", "HH:mm:ss", "2024/12/31 23:59:59.999999"},
        {"2000-01-01 00:00:00.5", "yyyy/MM/dd", "HH:mm:ss", "2000/01/01 00:00:00.5"},
        {"2024-01-02 03:04:05", "yyyy/MM/dd", "HH:mm:ss", "2024/01/02 03:04:05"},
        {"2024-01-02 03:04:05.123456+09", "yyyy/MM/dd", "HH:mm:ss", "2024/01/02 03:04:05.123456+09"},
        {"2024-01-02 03:04:05-03:30", "dd.MM.yyyy", "H:m:s", "02.01.2024 3:4:5-03:30"},
        {"1900-01-01 00:00:00+09:18:59", "yyyy-MM-dd", "HH:mm:ss", "1900-01-01 00:00:00+09:18:59"},
        {"0044-03-15 12:00:00+00 BC", "yyyy/MM/dd", "HH:mm:ss", "0044/03/15 12:00:00+00 BC"},
        {"2024-01-02 03:04:05.5", "yyyy/MM/dd", "HH:mm:ss.zzz", "2024/01/02 03:04:05.500"},
        {"2024-01-02 03:04:05.123456", "yyyy/MM/dd", "HH:mm:ss.zzz", "2024/01/02 03:04:05.123456"},
        {"2024-01-02 03:04:05", "yyyy/MM/dd", "HH:mm:ss.zzz", "2024/01/02 03:04:05.000"},
        {"2024-01-02 03:04:05.25", "yyyy年M月d日", "HH時mm分ss秒", "2024年1月2日 03時04分05.25秒"},
        {"2024-01-02 03:04:05", "'Day' dd 'of' MM, yyyy", "HH:mm:ss", "Day 02 of 01, 2024 03:04:05"},
        {"2024-01-02", "yyyy/MM/dd", "", "2024/01/02"},
        {"0044-03-15 BC", "yyyy/MM/dd", "", "0044/03/15 BC"},
        {"2024-01-02", "yyyyMMdd", "", "20240102"},
        // Formats that would drop part of a value are not used.
        {"2024-01-02", "yy/MM/dd", "", nullptr},
        {"2024-01-02", "MMMM d, yyyy", "", nullptr},
        {"2024-01-02", "ddd yyyy/MM/dd", "", nullptr},
        {"2024-01-02 03:04:05", "yyyy/MM/dd", "HH:mm", nullptr},
        {"2024-01-02 03:04:05", "yyyy/MM/dd", "h:mm:ss AP", nullptr},
        {"2024-01-02 03:04:05", "d/M/yy", "HH:mm:ss", nullptr},
        // Texts that are no plain ISO value are the server's own.
        {"infinity", "yyyy/MM/dd", "HH:mm:ss", nullptr},
        {"-infinity", "yyyy/MM/dd", "", nullptr},
        {"12345-01-01 00:00:00", "yyyy/MM/dd", "HH:mm:ss", nullptr},
        {"2024-01-01T10:00:00", "yyyy/MM/dd", "HH:mm:ss", nullptr},
        {"2024-13-01", "yyyy/MM/dd", "", nullptr},
        {"01/02/2024", "yyyy/MM/dd", "", nullptr},
    };
    for (const Shown &c : cases) {
        const QByteArrayView v(c.server);
        const QString got = *c.time ? db::isoTimestampText(v, QString::fromUtf8(c.date), QString::fromUtf8(c.time))
                                    : db::isoDateText(v, QString::fromUtf8(c.date));
        if (!c.text)
            EXPECT_TRUE(got.isNull()) << c.server << " in " << c.date << " " << c.time << ": " << got.toStdString();
        else
            EXPECT_EQ(got, QString::fromUtf8(c.text)) << c.server << " in " << c.date << " " << c.time;
    }
}

// What a value shows goes back to the server as the same value, in every whole format.
TEST(DateText, TheShownTextReadsBackAsTheServersText)
{
    const QList<QByteArray> stamps = {"0001-01-01 00:00:00.000001 BC", "2024-12-31 23:59:59.999999",
                                      "2000-01-01 00:00:00.5", "2024-01-02 03:04:05.123456+09",
                                      "2024-01-02 03:04:05-03:30", "1900-01-01 00:00:00+09:18:59",
                                      "0044-03-15 12:00:00+00 BC", "9999-12-31 23:59:59"};
    const QList<QByteArray> dates = {"2024-01-02", "0044-03-15 BC", "0001-01-01", "9999-12-31"};
    const QStringList dateFormats = {"yyyy/MM/dd", "dd.MM.yyyy", "yyyy年M月d日", "yyyyMMdd", "M/d/yyyy"};
    const QStringList timeFormats = {"HH:mm:ss", "H:m:s", "HH時mm分ss秒", "HH:mm:ss.zzz", "HHmmss"};
    for (const QString &df : dateFormats) {
        for (const QByteArray &d : dates) {
            const QString shown = db::isoDateText(d, df);
            ASSERT_FALSE(shown.isNull()) << d.constData() << " " << qPrintable(df);
            EXPECT_EQ(db::isoFromDisplayText(shown, df, QString(), false).value_or("<none>"), d) << qPrintable(shown);
        }
        for (const QString &tf : timeFormats) {
            for (const QByteArray &s : stamps) {
                const QString shown = db::isoTimestampText(s, df, tf);
                ASSERT_FALSE(shown.isNull()) << s.constData() << " " << qPrintable(df + " " + tf);
                const std::optional<QByteArray> back = db::isoFromDisplayText(shown, df, tf, true);
                ASSERT_TRUE(back.has_value()) << qPrintable(shown) << " in " << qPrintable(df + " " + tf);
                // "zzz" writes .5 as .500 and none as .000: the same value.
                EXPECT_EQ(WithoutTrailingZeros(*back), s) << qPrintable(shown);
            }
        }
    }
}

TEST(DateText, TypedTextsReadBackOrAreLeftToTheServer)
{
    struct Typed {
        const char *text;
        bool withTime;
        const char *server; // nullptr: left to the server
    };
    const Typed cases[] = {
        {"2024/01/02", true, "2024-01-02 00:00:00"},
        {"2024/1/2 3:04:05", true, "2024-01-02 03:04:05"},
        {"2024/01/02 03:04:05.123456789", true, "2024-01-02 03:04:05.123456789"},
        {"2024/01/02 03:04:05 AD", true, "2024-01-02 03:04:05"},
        {"2024/01/02 BC", false, "2024-01-02 BC"},
        {"2024-01-02 03:04:05", true, nullptr},
        {"infinity", true, nullptr},
        {"2024/01/02 03:04", true, "2024-01-02 03:04"},
        {"2024/01/02 3:04 PM", true, "2024-01-02 3:04 PM"},
        {"2024/01/02 03:04:05+9", true, "2024-01-02 03:04:05+9"},
        {"2024/13/02", false, nullptr},
        {"0000/01/02", false, nullptr},
        {"2024/01/02x", false, nullptr},
        {"", false, nullptr},
    };
    for (const Typed &c : cases) {
        const std::optional<QByteArray> got =
            db::isoFromDisplayText(QString::fromUtf8(c.text), QStringLiteral("yyyy/MM/dd"), QStringLiteral("HH:mm:ss"), c.withTime);
        if (!c.server)
            EXPECT_FALSE(got.has_value()) << c.text << ": " << got.value_or("").constData();
        else
            EXPECT_EQ(got.value_or("<none>"), QByteArray(c.server)) << c.text;
    }
    // Formats with names read nothing: the caller keeps its own way for them.
    EXPECT_FALSE(db::isoFromDisplayText(QStringLiteral("Jan 02 2024"), QStringLiteral("MMM dd yyyy"), QString(), false));
    EXPECT_TRUE(db::dateFormatIsReadable(QStringLiteral("yy/MM/dd")));
    EXPECT_FALSE(db::dateFormatIsReadable(QStringLiteral("MMM dd yyyy")));
    EXPECT_TRUE(db::dateFormatIsWhole(QStringLiteral("yyyy/MM/dd")));
    EXPECT_FALSE(db::dateFormatIsWhole(QStringLiteral("yy/MM/dd")));
    EXPECT_TRUE(db::timeFormatIsWhole(QStringLiteral("HH:mm:ss")));
    EXPECT_FALSE(db::timeFormatIsWhole(QStringLiteral("HH:mm")));
}

// A zone typed after the time, with or without a blank before it, goes to the server with the
// value; " BC" after it is still the era; whatever else follows the date goes behind the date in
// ISO form. Before, only "+09" right after the time was read, and any other text went to the
// server whole, which read the date in its own order.
TEST(DateText, AZoneTypedAfterTheTimeGoesWithTheValue)
{
    struct Typed {
        const char *text, *server;
    };
    const Typed cases[] = {
        {"02/01/2024 03:04:05 UTC", "2024-01-02 03:04:05 UTC"},
        {"02/01/2024 03:04:05 +0900", "2024-01-02 03:04:05+0900"},
        {"02/01/2024 03:04:05  +09:00", "2024-01-02 03:04:05+09:00"},
        {"02/01/2024 03:04:05+09:30:15", "2024-01-02 03:04:05+09:30:15"},
        {"02/01/2024 03:04:05.25 Z", "2024-01-02 03:04:05.25 Z"},
        {"02/01/2024 03:04:05 Asia/Tokyo", "2024-01-02 03:04:05 Asia/Tokyo"},
        {"02/01/2024 03:04:05 Etc/GMT+3", "2024-01-02 03:04:05 Etc/GMT+3"},
        {"02/01/2024 03:04:05-03 BC", "2024-01-02 03:04:05-03 BC"},
        {"02/01/2024 03:04:05 BC", "2024-01-02 03:04:05 BC"},
        {"02/01/2024 03:04:05 UTC BC", "2024-01-02 03:04:05 UTC BC"},
        // What cannot be read here goes to the server behind the date in ISO form.
        {"02/01/2024 03:04:05 +", "2024-01-02 03:04:05 +"},
        {"02/01/2024 03:04:05 ?", "2024-01-02 03:04:05 ?"},
        {"02/01/2024 3:04", "2024-01-02 3:04"},
        {"02/01/2024 UTC", "2024-01-02 00:00:00 UTC"},
        {"02/01/2024 03:04:05 日本", nullptr},
        {"02/01/2024x", nullptr},
    };
    for (const Typed &c : cases) {
        const std::optional<QByteArray> got =
            db::isoFromDisplayText(QString::fromUtf8(c.text), QStringLiteral("dd/MM/yyyy"), QStringLiteral("HH:mm:ss"), true);
        if (!c.server)
            EXPECT_FALSE(got.has_value()) << c.text << ": " << got.value_or("").constData();
        else
            EXPECT_EQ(got.value_or("<none>"), QByteArray(c.server)) << c.text;
    }
}

// A two-digit year is read in the century nearest to the pivot (the value shown, or this year):
// within fifty years either way; a whole year typed there stays whole. Before, Qt read every
// two-digit year as one of 1900 to 1999.
TEST(DateText, ATwoDigitYearIsTheNearestToThePivot)
{
    struct Typed {
        const char *text;
        int pivot;
        const char *server;
    };
    const Typed cases[] = {
        {"24/01/02", 2026, "2024-01-02"},
        {"76/01/02", 2026, "2076-01-02"},
        {"77/01/02", 2026, "1977-01-02"},
        {"99/12/31", 2026, "1999-12-31"},
        {"00/02/29", 2026, "2000-02-29"},
        {"51/06/07", 1950, "1951-06-07"},
        {"99/06/07", 1950, "1999-06-07"},
        {"01/06/07", 1950, "1901-06-07"},
        {"01/06/07", 2099, "2101-06-07"},
        {"1924/01/02", 2026, "1924-01-02"},
        {"4/1/2", 2026, "2004-01-02"},
    };
    for (const Typed &c : cases)
        EXPECT_EQ(db::isoFromDisplayText(QString::fromUtf8(c.text), QStringLiteral("yy/MM/dd"), QString(), false, c.pivot)
                      .value_or("<none>"),
                  QByteArray(c.server))
            << c.text << " near " << c.pivot;
    EXPECT_EQ(db::isoFromDisplayText(QStringLiteral("02/01/24 03:04:05"), QStringLiteral("dd/MM/yy"), QStringLiteral("HH:mm:ss"),
                                     true, 2026)
                  .value_or("<none>"),
              QByteArray("2024-01-02 03:04:05"));
    // Without a pivot: this year's century.
    const int year = QDate::currentDate().year();
    EXPECT_EQ(db::isoFromDisplayText(QString::number(year % 100).rightJustified(2, u'0') + QStringLiteral("/03/04"),
                                     QStringLiteral("yy/MM/dd"), QString(), false),
              QByteArray::number(year) + "-03-04");
}

// The parts of the server's text and back, for the date popup: what is not changed is written
// as it was read.
TEST(DateText, ServerStampsReadAndWriteEveryPart)
{
    for (const char *v : {"2024-01-02 03:04:05.123456", "0044-03-15 12:00:00+00 BC", "2024-11-03 01:30:00-04",
                          "1900-01-01 00:00:00+09:18:59", "2024-06-30 23:59:60"}) {
        const std::optional<db::ServerStamp> s = db::readServerStamp(QByteArrayView(v), true);
        ASSERT_TRUE(s.has_value()) << v;
        EXPECT_EQ(db::serverStampText(*s, true), QByteArray(v));
    }
    const std::optional<db::ServerStamp> bc = db::readServerStamp(QByteArrayView("0044-03-15 BC"), false);
    ASSERT_TRUE(bc.has_value());
    EXPECT_EQ(bc->signedYear(), -44);
    db::ServerStamp next = *bc;
    next.setSignedYear(QDate(-44, 3, 16).year());
    next.day = 16;
    EXPECT_EQ(db::serverStampText(next, false), QByteArray("0044-03-16 BC"));
    next.setSignedYear(2024);
    EXPECT_EQ(db::serverStampText(next, false), QByteArray("2024-03-16"));
    EXPECT_FALSE(db::readServerStamp(QByteArrayView("infinity"), true).has_value());
    EXPECT_FALSE(db::readServerStamp(QByteArrayView("01/02/2024"), false).has_value());
}

} // namespace
