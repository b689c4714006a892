#include "editors/catalog_lookup.h"

#include "core/kdforms.h"
#include "platform/db/dbquery.h"
#include "platform/json_rows.h"

bool CatalogTrue(const QString &Text)
{
    return Text == QLatin1String("t") || Text == QLatin1String("true");
}

QStringList ReadFirstColumn(TkdConnForm *Conn, const QString &Sql, const QStringList &Values)
{
    QStringList list;
    db::Query *q = Conn->OpenSQL(Sql, Values);
    while (!q->eof()) {
        list << q->field(0).asString(); // catalog names, whole
        q->next();
    }
    q->close();
    return list;
}

QList<QStringList> ReadCatalogRows(TkdConnForm *Conn, const QString &Sql, const QStringList &Values)
{
    QList<QStringList> rows;
    db::Query *q = Conn->OpenSQL(Sql, Values);
    for (; !q->eof(); q->next()) {
        QStringList row;
        for (int i = 0; i < q->fieldCount(); ++i)
            row << q->field(i).asString();
        rows << row;
    }
    q->close();
    return rows;
}

std::unique_ptr<db::Query> OpenCatalogRows(TkdConnForm *Conn, const QString &Sql, const QStringList &Values)
{
    auto q = std::make_unique<db::Query>(Conn->dbsMain());
    q->setParamCreation(true);
    q->setSql(Sql);
    for (int i = 0; i < q->paramCount() && i < Values.size(); ++i)
        q->param(i).setAsString(Values.at(i));
    q->setSmallResult(true);
    q->open();
    return q;
}

QString RowText(const TCatalogRow &Row, int Column)
{
    return Column < Row.size() && Row.at(Column) ? *Row.at(Column) : QString();
}

QList<TCatalogRow> CatalogRowsOf(db::Query *Q)
{
    QList<TCatalogRow> rows;
    for (; !Q->eof(); Q->next()) {
        TCatalogRow row;
        for (int i = 0; i < Q->fieldCount(); ++i)
            row << (Q->field(i).isNull() ? std::nullopt : std::optional<QString>(Q->field(i).asString()));
        rows << row;
    }
    Q->close();
    return rows;
}

QList<TCatalogRow> CatalogRowsOfJson(const QString &Json)
{
    return jsonrows::Rows(Json).value_or(QList<TCatalogRow>());
}

TCatalogRow CatalogRowOfJson(const QString &Json)
{
    return jsonrows::Row(Json).value_or(TCatalogRow());
}

QList<QStringList> CatalogRowTexts(const QList<TCatalogRow> &Rows)
{
    QList<QStringList> texts;
    for (const TCatalogRow &r : Rows) {
        QStringList t;
        for (int i = 0; i < r.size(); ++i)
            t << RowText(r, i);
        texts << t;
    }
    return texts;
}

QString ObjectExistsSQL(int ObjType, bool WithTable)
{
    const QString inSchema = QStringLiteral(" JOIN pg_catalog.pg_namespace n ON n.oid = %1"
                                            " WHERE n.nspname = CAST(:SCHEMA AS name)");
    // The table of a trigger, constraint or rule, when the caller knows it.
    const QString onTable = WithTable ? QStringLiteral(" AND c.relname = CAST(:TBL AS name)") : QString();
    switch (ObjType) {
    case 45: case 46: case 47: case 58:
        return QStringLiteral("SELECT 1 FROM pg_catalog.pg_class c") + inSchema.arg(QStringLiteral("c.relnamespace"))
               + QStringLiteral(" AND c.relname = CAST(:NAME AS name)");
    case 51: case 52:
        return QStringLiteral("SELECT 1 FROM pg_catalog.pg_proc p") + inSchema.arg(QStringLiteral("p.pronamespace"))
               + QStringLiteral(" AND p.proname = CAST(:NAME AS name)");
    case 55:
        return QStringLiteral("SELECT 1 FROM pg_catalog.pg_type t") + inSchema.arg(QStringLiteral("t.typnamespace"))
               + QStringLiteral(" AND t.typname = CAST(:NAME AS name)");
    case 57:
        return QStringLiteral("SELECT 1 FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid")
               + inSchema.arg(QStringLiteral("c.relnamespace")) + QStringLiteral(" AND t.tgname = CAST(:NAME AS name)")
               + onTable;
    case 66:
        return QStringLiteral("SELECT 1 FROM pg_catalog.pg_constraint k LEFT JOIN pg_catalog.pg_class c ON c.oid = k.conrelid")
               + inSchema.arg(QStringLiteral("k.connamespace")) + QStringLiteral(" AND k.conname = CAST(:NAME AS name)")
               + onTable;
    case 127:
        return QStringLiteral("SELECT 1 FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid = r.ev_class")
               + inSchema.arg(QStringLiteral("c.relnamespace")) + QStringLiteral(" AND r.rulename = CAST(:NAME AS name)")
               + onTable;
    case 4: case 126:
        return QStringLiteral("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = CAST(:NAME AS name)");
    case 2: case 3: case 68:
        return QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = CAST(:NAME AS name)");
    case 69:
        return QStringLiteral("SELECT 1 FROM pg_catalog.pg_tablespace WHERE spcname = CAST(:NAME AS name)");
    default:
        return QString();
    }
}

bool ObjectExists(TkdConnForm *Conn, int ObjType, const QString &Schema, const QString &Name, const QString &Table)
{
    const bool withTable = !Table.isEmpty();
    const QString sql = ObjectExistsSQL(ObjType, withTable);
    if (sql.isEmpty())
        return true;
    QStringList values;
    if (sql.contains(QLatin1String(":SCHEMA")))
        values << Schema;
    values << Name;
    if (withTable && sql.contains(QLatin1String(":TBL")))
        values << Table;
    return !ReadFirstColumn(Conn, sql, values).isEmpty();
}
