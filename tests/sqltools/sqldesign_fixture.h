#pragma once
// A catalog of fixed tables for the query builder's design, and a test base that holds a
// design over it with predictable quoting and formatting options.
#include "core/kdsub_options.h"
#include "core/kdsub_sql.h"
#include "sqltools/sqldesign.h"
#include "support/qstring_printer.h"

#include <QHash>
#include <gtest/gtest.h>

namespace sqldesigntest {

class FakeCatalog : public TSqlDesignCatalog {
public:
    FakeCatalog()
    {
        Tables.insert({"public", "emp"}, {{"empno", true}, {"ename", false}, {"sal", false}, {"deptno", false}});
        Tables.insert({"public", "dept"}, {{"deptno", true}, {"dname", false}, {"loc", false}});
        Tables.insert({"public", "bonus"}, {{"ename", false}, {"job", false}, {"sal", false}, {"comm", false}});
        Tables.insert({QStringLiteral("経理.部"), QStringLiteral("売上\"表")},
                      {{QStringLiteral("伝票番号"), true}, {QStringLiteral("金額"), false}});
        Subqueries.insert(QStringLiteral("SELECT empno, sal FROM emp"), {"empno", "sal"});
    }
    QString CurrentSchema() const override { return QStringLiteral("public"); }
    QList<TSqlDesignColumn> TableColumns(const QString &Schema, const QString &Name, bool Fresh) override
    {
        Asked << Schema + QLatin1Char('.') + Name + (Fresh ? QStringLiteral("!") : QString());
        return Tables.value({Schema, Name});
    }
    QStringList SubqueryColumns(const QString &Text) override
    {
        Described << Text;
        return Subqueries.value(Text.trimmed());
    }
    QHash<QPair<QString, QString>, QList<TSqlDesignColumn>> Tables;
    QHash<QString, QStringList> Subqueries;
    QStringList Asked;
    QStringList Described;
};

class DesignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedLower = TkdOption::Global().UseLowerName;
        TkdOption::Global().UseLowerName = false;
        FSavedFormat = TFormatOption::Global();
        TFormatOption::Global().Reset();
    }
    void TearDown() override
    {
        TkdOption::Global().UseLowerName = FSavedLower;
        TFormatOption::Global() = FSavedFormat;
    }
    // Rows from short lists of cells (missing cells empty), followed by the entry row.
    void SetRows(const QList<QStringList> &rows)
    {
        QList<TSqlDesignRow> out;
        for (const QStringList &r : rows) {
            TSqlDesignRow row;
            for (int i = 0; i < r.size() && i < 7; ++i)
                row[i] = r.at(i);
            out << row;
        }
        out << TSqlDesignRow();
        Model.Rows() = out;
    }
    QStringList Exprs() const
    {
        QStringList e;
        for (const TSqlDesignRow &r : Model.Rows())
            e << r[dcExpr];
        return e;
    }
    FakeCatalog Catalog;
    SqlDesignModel Model{&Catalog};
    bool FSavedLower = false;
    TFormatOption FSavedFormat;
};

} // namespace sqldesigntest
