// The start-up options of a connection and the output settings every session of the layer
// holds: made into libpq's parameters at connect, set again after a statement that may have
// changed them.
#include "platform/db/dbstartup.h"

#include "platform/db/dbconnection.h"
#include "platform/db/dbconnection_p.h"
#include "platform/db/dbencoding.h"
#include "platform/db/dbsql.h"
#include "platform/textcodec.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <libpq-fe.h>
#include <utility>

namespace db {

namespace {

// The output settings every session of the layer holds (Connection::outputSettingsText): the
// two that decide nothing but how the server writes values go with the start-up packet and are
// set again after a statement that may have changed them. DateStyle is set by its output part
// alone ("ISO" keeps the session's field order, which decides how typed dates are read), and
// only when the server reports another one; IntervalStyle is the session's own.
// Each text made once from kHeldOutputSettings (dbsql.h).
const QByteArray &heldSettingsText(bool asOptions)
{
    static const QByteArray options = [] {
        QByteArray out;
        for (const HeldSetting &h : kHeldOutputSettings)
            out += QByteArray(out.isEmpty() ? "" : " ") + "-c " + h.name + '=' + h.value;
        return out;
    }();
    static const QByteArray sql = [] {
        QByteArray out;
        for (const HeldSetting &h : kHeldOutputSettings)
            out += QByteArray(out.isEmpty() ? "" : "; ") + "SET " + h.name + " = " + h.value;
        return out;
    }();
    return asOptions ? options : sql;
}
const QByteArray kDateStyleSql = QByteArray("SET DateStyle = ") + kHeldDateStyleOutput;
// Inside a block: the user's own SET LOCAL of DateStyle ends with the block, and so does ours.
const QByteArray kDateStyleLocalSql = QByteArray("SET LOCAL DateStyle = ") + kHeldDateStyleOutput;

// The iconv name of the bytes the server reads a start-up option in: the database's encoding
// (as the server names it; empty or UTF8 or SQL_ASCII: UTF-8, nullptr).
const char *startupBytesOf(const QString &encoding)
{
    if (encoding.isEmpty())
        return nullptr;
    const QByteArray pg = encoding.toLatin1();
    return iconvNameOf(pg.constData());
}

// A search path's text in the bytes of `encoding` (a name it cannot carry names no schema of
// that database, and goes as UTF-8).
QByteArray startupSearchPathBytes(const QString &searchPath, const QString &encoding)
{
    if (const char *iconv = startupBytesOf(encoding)) {
        bool ok = false;
        const QByteArray bytes = textcodec::encode(searchPath, iconv, &ok);
        if (ok)
            return bytes;
    }
    return searchPath.toUtf8();
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

void openWithStartupSearchPath(Connection &c, const QString &searchPath, const QString &encoding)
{
    c.setParam(QStringLiteral("StartupSearchPath"), searchPath);
    c.setParam(QStringLiteral("StartupEncoding"), encoding);
    c.open();
    if (isAscii(searchPath))
        return;
    // The bytes were read in another encoding than they were written in: the session goes
    // again, its search path in the bytes its database reads.
    const QString server = c.serverEncoding();
    const char *sent = startupBytesOf(encoding), *read = startupBytesOf(server);
    if (sent == read || (sent && read && std::strcmp(sent, read) == 0))
        return;
    c.setParam(QStringLiteral("StartupEncoding"), server);
    c.open();
}

QByteArray detail::startupOption(const QByteArray &name, const QByteArray &value)
{
    QByteArray out = "-c " + name + '=';
    for (const char ch : value) {
        if (ch == '\\' || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v')
            out += '\\';
        out += ch;
    }
    return out;
}

detail::LibpqParams detail::libpqParams(const QMap<QString, QString> &params, bool holdOutputSettings)
{
    static const struct { const char *param; const char *keyword; } names[] = {
        {"Server", "host"}, {"Port", "port"}, {"Database", "dbname"}, {"User_Name", "user"},
        // The program's name only where the user named no application (PGAPPNAME, a service
        // file): libpq's fallback_application_name gives way to those.
        {"Password", "password"}, {"ApplicationName", "fallback_application_name"},
    };
    LibpqParams p;
    for (const auto &n : names) {
        const QString v = params.value(QLatin1String(n.param));
        if (v.isEmpty())
            continue;
        if (v.contains(QChar(0)))
            throw Error(Error::Kind::Refused, QStringLiteral("接続パラメータ %1 に NUL 文字が含まれています。").arg(QLatin1String(n.param)));
        p.values.push_back(v.toUtf8());
        p.keys.push_back(n.keyword);
    }
    // Every session speaks UTF-8 with the layer, whatever PGCLIENTENCODING, a service file or
    // "CharacterSet" say: the server's conversion into another encoding writes some characters
    // as the bytes of others (SJIS: ¥ as \, 〜 as ～), which could never be read back as what
    // the server holds. "CharacterSet" is the set of characters texts are checked against
    // (Connection::encode).
    const QString characterSet = params.value(QStringLiteral("CharacterSet")).trimmed();
    if (!characterSet.isEmpty() && pg_char_to_encoding(characterSet.toLatin1().constData()) < 0)
        throw Error(Error::Kind::Refused,
                    QStringLiteral("接続パラメータ CharacterSet の値 %1 は文字コードの名前ではありません。").arg(characterSet));
    p.values.push_back(QByteArrayLiteral("UTF8"));
    p.keys.push_back("client_encoding");
    // The output settings go with the start-up packet, after the options libpq would take from
    // PGOPTIONS or a service file (given explicitly, ours replace those): a later "-c" wins over
    // an earlier one, and options of the client win over a database's and a role's settings.
    // Both decide only how values are written, so nothing the user types is read otherwise.
    // A session's own search path (the logon's or a script's schema) comes last: it is the
    // session's start-up value, to which RESET and DISCARD ALL return. The server reads it in the
    // database's encoding, named by "StartupEncoding" (openWithStartupSearchPath).
    const QString searchPath = params.value(QStringLiteral("StartupSearchPath"));
    if (holdOutputSettings || !searchPath.isEmpty()) {
        QByteArray options;
        if (PQconninfoOption *defaults = PQconndefaults()) {
            for (PQconninfoOption *o = defaults; o->keyword; ++o)
                if (std::strcmp(o->keyword, "options") == 0 && o->val && *o->val)
                    options = QByteArray(o->val);
            PQconninfoFree(defaults);
        }
        if (holdOutputSettings)
            options += QByteArray(options.isEmpty() ? "" : " ") + heldSettingsText(true);
        if (!searchPath.isEmpty())
            options += QByteArray(options.isEmpty() ? "" : " ")
                       + startupOption("search_path", startupSearchPathBytes(searchPath, params.value(QStringLiteral("StartupEncoding"))));
        p.values.push_back(options);
        p.keys.push_back("options");
    }
    p.loginTimeout = params.value(QStringLiteral("LoginTimeout"));
    return p;
}

const char *Connection::outputSettingsText()
{
    return heldSettingsText(false).constData();
}

bool Connection::dateStyleOutputDrifted() const
{
    if (!FConn)
        return false;
    // Reported as "<output>, <order>" ("ISO, DMY", "German, DMY").
    const char *date = PQparameterStatus(FConn, "DateStyle");
    const std::size_t n = std::strlen(kHeldDateStyleOutput);
    return date && !(std::strncmp(date, kHeldDateStyleOutput, n) == 0 && (date[n] == ',' || date[n] == 0));
}

void Connection::noteOutputSettings(bool mayChange) noexcept
{
    if (FConn && mayChange && FHoldOutputSettings)
        FSettingsOwed = true;
}

void Connection::fixOutputSettings()
{
    // The settings' own exchange settles too: it sends nothing more.
    if (FFixingSettings || !FConn || PQstatus(FConn) != CONNECTION_OK)
        return;
    // A failed block takes nothing but its end, which brings back the settings the block began
    // with; they are looked at again after it all the same.
    const PGTransactionStatusType state = PQtransactionStatus(FConn);
    if (state == PQTRANS_INERROR)
        return;
    const bool inBlock = state == PQTRANS_INTRANS;
    QByteArray sql;
    if (dateStyleOutputDrifted()) {
        // Inside a block the output part is set for the block alone: a SET of ours there would
        // outlive a SET LOCAL of the user's and keep its field order after the block. What the
        // block's end brings back is looked at again (FDateStyleWatch).
        sql = inBlock ? kDateStyleLocalSql : kDateStyleSql;
        FDateStyleWatch = inBlock;
    } else if (!inBlock) {
        FDateStyleWatch = false;
    }
    if (std::exchange(FSettingsOwed, false)) {
        if (!sql.isEmpty())
            sql += "; ";
        sql += heldSettingsText(false);
    }
    if (sql.isEmpty())
        return;
    FFixingSettings = true;
    const auto done = qScopeGuard([&] { FFixingSettings = false; });
    runControl(sql);
}

} // namespace db
