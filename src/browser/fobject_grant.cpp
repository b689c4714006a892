// The connection window's privilege scripts.
#include "browser/fobject.h"
#include "browser/grantscript.h"

#include "core/kdsub_catalog.h"
#include "core/kdsub_object.h"

#include <vector>

void TfrmObject::OutputGrant(const QString &Schema, const QString &ObjectName, TScriptSink &Sink, int intMode,
                             const QString &strObjCls, const QString &strOid)
{
    const bool roleMode = intMode != 1;
    QString sql;
    QStringList values;
    if (!roleMode) {
        int code = ObjectTypeOfName(strObjCls);
        if (strObjCls.compare(QLatin1String("PROCEDURE"), Qt::CaseInsensitive) == 0)
            code = 52;
        sql = GrantObjectSQL(code, DBVer());
        if (sql.isEmpty())
            return;
        if (code == 51 || code == 52) {
            bool ok = false;
            const quint32 oid = strOid.trimmed().toUInt(&ok);
            if (!ok)
                throw db::Error(db::Error::Kind::Usage, QStringLiteral("'%1' は有効な整数ではありません").arg(strOid));
            values << QString::number(oid);
        } else {
            values << Schema << ObjectName;
        }
    } else {
        sql = GrantRoleSQL(DBVer());
        values << Schema;
    }

    // Rows first: the argument lists of functions are read on a query of their own.
    std::vector<TAclRow> rows;
    {
        TkdWaitCursor wait;
        db::Query *q = OpenSQL(sql, values);
        while (!q->eof()) {
            rows.push_back(AclRowOf(q));
            q->next();
        }
        q->close();
        // A table's or view's column privileges belong to its own statements.
        if (!roleMode && rows.size() == 1 && rows.front().Cls == QLatin1String("TABLE")) {
            db::Query *c = OpenSQL(GrantColumnSQL(), {Schema, ObjectName});
            while (!c->eof()) {
                rows.front().ColumnAcl.append({c->field(0).asString(), c->field(1).asString()});
                c->next();
            }
            c->close();
        }
    }
    QStringList lines;
    db::Query args(dbsMain());
    for (const TAclRow &row : rows) {
        QString argText;
        // The identity signature: what GRANT names (RETURNS TABLE columns are no arguments).
        if (row.Oid != 0)
            argText = RoutineIdentityTypes(row.Oid, args);
        lines += GrantStatements(row, GrantDesignation(row, CurrentSchema(), argText), roleMode, Schema);
    }
    Sink.WriteLines(lines);
}
