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
        {"2024/01/02 03:04", true, nullptr},
        {"2024/01/02 03:04:05+9", true, nullptr},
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
    // Formats that are not whole read nothing: the caller keeps its own way for them.
    EXPECT_FALSE(db::isoFromDisplayText(QStringLiteral("24/01/02"), QStringLiteral("yy/MM/dd"), QString(), false));
    EXPECT_TRUE(db::dateFormatIsWhole(QStringLiteral("yyyy/MM/dd")));
    EXPECT_FALSE(db::dateFormatIsWhole(QStringLiteral("yy/MM/dd")));
    EXPECT_TRUE(db::timeFormatIsWhole(QStringLiteral("HH:mm:ss")));
    EXPECT_FALSE(db::timeFormatIsWhole(QStringLiteral("HH:mm")));
}

} // namespace
