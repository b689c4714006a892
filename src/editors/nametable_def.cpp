/*
 * Builds the SQL text for a table that maps database objects to script names; nothing here runs a
 * statement. The FROM and WHERE parts come from ObjectListSQL by object code, and the code here
 * adds the selected columns and the schema condition. The target table's names are quoted into the
 * text, while the schema and name to look for stay as the parameters :SCHEMA and :TBLNM, which the
 * caller must set.
 */
#include "editors/nametable_def.h"

#include "core/kdsub_catalog.h"
#include "core/kdsub_text.h"

namespace {

// " AND " + condition when the listing has a WHERE clause, else " WHERE " + condition.
QString Filter(const QString &Where, const QString &Condition)
{
    // A WHERE part of blanks only counts as none, so the condition then opens the clause itself.
    return (Where.trimmed().isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND   ")) + Condition;
}

QString CheckBranch(int Code, const char *Kind)
{
    // Filter has always opened a WHERE clause by the time the name condition is added, so that one
    // can start with AND.
    QString from, where;
    ObjectListSQL(Code, from, where);
    return QStringLiteral(" SELECT '") + QLatin1String(Kind) + QStringLiteral("', TblNsp.nspname, TblInf.relname ")
           + from + QLatin1Char(' ') + where + Filter(where, QStringLiteral("TblNsp.nspname = :SCHEMA"))
           + QStringLiteral(" AND TblInf.relname = :TBLNM");
}

// The expressions must use the table aliases of the FROM part that ObjectListSQL gives for the
// same Code.
struct TBranch {
    int Code;
    const char *SchemaExpr;
    const char *NameExpr;
    const char *Type;
    const char *FilterExpr; // the condition on :SCHEMA
};

const TBranch kBranches[] = {
    {45, "TblNsp.nspname", "TblInf.relname", "TABLE", "TblNsp.nspname = :SCHEMA"},
    {46, "N.nspname", "C.relname", "INDEX", "N.nspname = :SCHEMA"},
    {47, "TblNsp.nspname", "TblInf.relname", "VIEW", "TblNsp.nspname = :SCHEMA"},
    {52, "Nms.nspname", "Prc.proname", "FUNCTION", "Nms.nspname = :SCHEMA"},
    {55, "N.nspname", "T.typname", "TYPE", "N.nspname = :SCHEMA"},
    {57, "Nms.nspname", "TrgInf.tgname", "TRIGGER", "Nms.nspname = :SCHEMA"},
    {58, "N.nspname", "C.relname", "SEQUENCE", "N.nspname = :SCHEMA"},
    {66, "ConNsp.nspname", "ConInf.conname", "CONSTRAINT", "ConNsp.nspname = :SCHEMA"},
    {127, "ns.nspname", "r.rulename", "RULE", "ns.nspname = :SCHEMA"},
};

} // namespace

QString NameTableCheckSQL()
{
    return CheckBranch(45, "TABLE") + QStringLiteral(" UNION ALL") + CheckBranch(47, "VIEW");
}

QString NameTableSelectSQL(const QString &Schema, const QString &Name)
{
    return QStringLiteral(" SELECT owner, object_name, object_type, script_name FROM ") + QuoteIdentifier(Schema)
           + QLatin1Char('.') + QuoteIdentifier(Name);
}

QString NameTableCreateSQL(const QString &Schema, const QString &Name)
{
    // The column order matters: the INSERT of the initial data names no columns and fills them by
    // position.
    return QStringLiteral("CREATE TABLE ") + QuoteIdentifier(Schema) + QLatin1Char('.') + QuoteIdentifier(Name)
           + QStringLiteral("(  owner       VARCHAR(255),  object_name VARCHAR(255),"
                            "  object_type VARCHAR(255),  script_name VARCHAR(255))");
}

QString NameTableInitialDataSQL(const QString &Schema, const QString &Name, bool OwnSchemaOnly)
{
    QStringList branches;
    for (const TBranch &b : kBranches) {
        QString from, where;
        ObjectListSQL(b.Code, from, where);
        // A table orders in schema public gives the row public, orders, TABLE, orders.SQL.
        QString s = QStringLiteral(" SELECT ") + QLatin1String(b.SchemaExpr) + QStringLiteral(", ")
                    + QLatin1String(b.NameExpr) + QStringLiteral(", '") + QLatin1String(b.Type) + QStringLiteral("', ")
                    + QLatin1String(b.NameExpr) + QStringLiteral(" || '.SQL' ") + from + QLatin1Char(' ') + where;
        // Without this filter the statement has no :SCHEMA at all, so the caller may set the
        // parameter only when OwnSchemaOnly is true.
        if (OwnSchemaOnly)
            s += Filter(where, QLatin1String(b.FilterExpr));
        branches << s;
    }
    return QStringLiteral(" INSERT INTO ") + QuoteIdentifier(Schema) + QLatin1Char('.') + QuoteIdentifier(Name)
           + branches.join(QStringLiteral(" UNION ALL"));
}

