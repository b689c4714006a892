// The bind-variable type table: which names the grid knows, the type each value is sent as,
// and what is sent: the text typed, or a number or date in the locale's own form written in
// the server's.
#include "platform/db/dbquery.h"
#include "core/kdsqlbind.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlBind, TypeNamesMapToParameterTypes)
{
    using P = db::ParamType;
    struct Case { const char *name; P type; bool known; };
    const QList<Case> cases = {
        {"smallint", P::Integer, true}, {"integer", P::Integer, true}, {"integer[]", P::Integer, true},
        {"bigint", P::LargeInt, true}, {"numeric", P::Decimal, true}, {"real", P::Float, true},
        {"double precision", P::Float, true}, {"smallserial", P::Integer, true}, {"serial", P::Integer, true},
        {"bigserial", P::LargeInt, true}, {"text", P::Text, true}, {"character varying", P::Text, true},
        {"date", P::Date, true}, {"time(6) without time zone", P::Time, true},
        {"timestamp(6) without time zone", P::DateTime, true}, {"boolean", P::Boolean, true},
        {"Integer", P::Text, false}, {"json", P::Text, false}, {"", P::Text, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BindParamType(QString::fromUtf8(c.name)), c.type);
        EXPECT_EQ(IsKnownBindType(QString::fromUtf8(c.name)), c.known);
    }
}

TEST(SqlBind, ValuesConvertExactlyOrFail)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale ja(QLocale::Japanese, QLocale::Japan);
    struct Case { const char *name; const char *type; QString value; QLocale locale; const char *sent; };
    const QList<Case> cases = {
        {"30-digit numeric exact", "numeric", "123456789012345678901234567890.5", ja, "123456789012345678901234567890.5"},
        {"numeric in a comma locale", "numeric", "1.234,5", de, "1234.5"},
        {"numeric ISO form in a comma locale", "numeric", "1234.5", de, "1234.5"},
        {"bigserial 2^40", "bigserial", "1099511627776", ja, "1099511627776"},
        {"bigint negative", "bigint", "-9223372036854775808", ja, "-9223372036854775808"},
        {"integer array", "integer[]", "42", ja, "42"},
        {"date ISO", "date", "2024-02-29", de, "2024-02-29"},
        {"date in the locale", "date", "29.02.24", de, "2024-02-29"},
        {"date japanese locale, read by the server as typed", "date", "2024/02/29", ja, "2024/02/29"},
        {"timestamp ISO", "timestamp(6) without time zone", "2024-02-29 13:45:01", ja, "2024-02-29 13:45:01"},
        {"timestamp microseconds", "timestamp(6) without time zone", "2024-02-29 13:45:01.000999", ja,
         "2024-02-29 13:45:01.000999"},
        {"time", "time(6) without time zone", "13:45:01", ja, "13:45:01"},
        {"time microseconds", "time(6) without time zone", "13:45:01.123456", ja, "13:45:01.123456"},
        {"boolean word", "boolean", "TRUE", ja, "TRUE"},
        {"numeric grouped in the locale", "numeric", "1,234,567.5", ja, "1234567.5"},
        {"integer grouped in the locale", "integer", "1,234", ja, "1234"},
        {"boolean number", "boolean", "0", ja, "false"},
        {"unknown type as text", "json", "{\"a\":1}", ja, "{\"a\":1}"},
        {"empty text", "text", "", ja, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db::Param p(QStringLiteral("v"));
        BindParamValue(p, QString::fromUtf8(c.type), c.value, c.locale);
        EXPECT_EQ(p.asString(), QString::fromUtf8(c.sent));
    }
}

// What the locale does not read goes to the server as typed, typed as the chosen type, for
// the server to judge as psql's literal of that type is judged: "1,5" where "," groups is no
// 15, "24:00:00", NaN, t and arrays are the server's to read; an empty value is NULL.
TEST(SqlBind, OtherValuesGoAsTypedWithTheirType)
{
    struct Case { const char *type; QString value; unsigned oid; };
    const QList<Case> cases = {
        {"integer", "abc", 23}, {"smallint", "40000", 21}, {"bigint", "1.5", 20}, {"numeric", "1,5", 1700},
        {"double precision", "12,34,5", 701}, {"numeric", "NaN", 1700}, {"real", "-Infinity", 700},
        {"date", "2024-13-01", 1082}, {"date", "infinity", 1082}, {"time(6) without time zone", "24:00:00", 1083},
        {"boolean", "t", 16}, {"boolean", "maybe", 16}, {"integer[]", "{1,2}", 1007}, {"bigint[]", "{1,NULL}", 1016},
        {"date[]", "{2024-01-02}", 1182}, {"text[]", "{a,b}", 1009}, {"serial", "7", 23},
        {"timestamp(6) without time zone", "2024-01-02 03:04:05.123456", 1114},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value.toStdString());
        db::Param p;
        BindParamValue(p, QString::fromUtf8(c.type), c.value, QLocale::c());
        EXPECT_EQ(p.asString(), c.value);
        EXPECT_FALSE(p.isNull());
        EXPECT_EQ(p.typeOid(), c.oid);
        EXPECT_EQ(BindTypeOid(QString::fromUtf8(c.type)), c.oid);
    }
    // Empty: NULL of the type; of a text type the empty string, untyped.
    for (const char *type : {"integer", "date", "boolean", "integer[]", "text[]"}) {
        db::Param p;
        BindParamValue(p, QString::fromUtf8(type), QString(), QLocale::c());
        EXPECT_TRUE(p.isNull()) << type;
        EXPECT_EQ(p.typeOid(), BindTypeOid(QString::fromUtf8(type))) << type;
    }
    db::Param text;
    BindParamValue(text, QStringLiteral("varchar"), QString(), QLocale::c());
    EXPECT_FALSE(text.isNull());
    EXPECT_EQ(text.typeOid(), 0u);
}

} // namespace
