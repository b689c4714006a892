#include "core/followed_table.h"

#include "core/kdforms.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqllex.h"

#include <QSet>

namespace {

// The relation with its columns: one row per column (a relation without columns gives one row
// with a NULL number). %1 is the condition on c (the relation) and n (its schema).
const char *const kFollowedTableSql =
    "SELECT CAST(c.oid AS bigint), CAST(n.nspname AS text), CAST(c.relname AS text), a.attnum, CAST(a.attname AS text) "
    "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "WHERE %1 ORDER BY a.attnum";

TkdFollowedTable Read(TkdConnForm *Conn, const QString &Condition, const QStringList &Values)
{
    TkdFollowedTable t;
    db::Query q(Conn->dbsMain());
    q.setParamCreation(true);
    q.setSql(QString::fromLatin1(kFollowedTableSql).arg(Condition));
    for (int i = 0; i < q.paramCount() && i < Values.size(); ++i)
        q.param(i).setAsString(Values.at(i));
    q.setSmallResult(true);
    q.open();
    for (; !q.eof(); q.next()) {
        if (!t.Found()) {
            t.Table.Code = 45;
            t.Table.Oid = q.field(0).asString().toUInt();
            t.Table.Schema = q.field(1).asString();
            t.Table.Name = q.field(2).asString();
        }
        if (!q.field(3).isNull())
            t.Columns << TkdFollowedColumn{q.field(3).asInteger(), q.field(4).asString()};
    }
    q.close();
    return t;
}

} // namespace

QList<TkdFollowedColumn> TkdFollowedTable::Named(const QStringList &Names) const
{
    QList<TkdFollowedColumn> named;
    for (const TkdFollowedColumn &c : Columns)
        if (Names.contains(c.Name))
            named << c;
    return named;
}

QList<TkdFollowedColumn> TkdFollowedTable::NamedIn(const QString &Sql) const
{
    return Named(SqlNamesIn(Sql));
}

QStringList SqlNamesIn(const QString &Sql)
{
    QStringList names;
    QSet<QString> seen;
    for (const db::SqlToken &t : db::lexSql(Sql)) {
        if (t.FKind != db::SqlTokenKind::Word && t.FKind != db::SqlTokenKind::QuotedName)
            continue;
        const std::optional<QString> name = db::sqlNameOfToken(Sql, t);
        if (name && !seen.contains(*name)) {
            seen.insert(*name);
            names << *name;
        }
    }
    return names;
}

TkdFollowedTable ReadFollowedTable(TkdConnForm *Conn, const QString &Schema, const QString &Name)
{
    return Read(Conn, QStringLiteral("n.nspname = CAST(:SCHEMA AS name) AND c.relname = CAST(:NAME AS name)"), {Schema, Name});
}

TkdFollowedTable ReadFollowedTable(TkdConnForm *Conn, quint32 Oid)
{
    return Read(Conn, QStringLiteral("c.oid = CAST(:OID AS oid)"), {QString::number(Oid)});
}

TkdFollowedTable FollowedTableNamed(TkdConnForm *Conn, const TkdFollowedTable &Read, const QString &Schema,
                                    const QString &Name)
{
    if (Read.Found() && Read.Table.Schema == Schema && Read.Table.Name == Name)
        return Read;
    return ReadFollowedTable(Conn, Schema, Name);
}
