/*
 * Rewrites a SELECT into the text the data grid runs or into an aggregate over it, and chooses how
 * cells are drawn. Scan makes one pass over the lexer's tokens, and the two clause checks and
 * StripTrailingSemicolon answer from its result. BuildDataSQL combines them: it decides on the
 * sort first, then strips, wraps if needed and appends. The functions share no state, so each
 * check lexes its text anew.
 */
#include "frames/data_frame_sql.h"

#include "platform/db/dbsqllex.h"

#include <QStringList>

namespace dataframe {

namespace {

// The statement as the lexer reads it: every word that stands outside parentheses
// (upper-cased), and the index of the ";" that ends it (-1 when its last token, comments
// aside, is no ";").
struct ScanResult {
    QStringList topWords;
    qsizetype endingSemicolon = -1;
};

ScanResult Scan(const QString &s)
{
    using db::SqlTokenKind;
    ScanResult r;
    int depth = 0;
    for (const db::SqlToken &t : db::lexSql(s)) {
        if (t.FKind == SqlTokenKind::LineComment || t.FKind == SqlTokenKind::BlockComment)
            continue;
        // Set again at each token that is no comment, so the last one decides: "SELECT 1; -- x"
        // gives index 8, while a ";" with more statement text after it is reset to -1.
        r.endingSemicolon = t.FKind == SqlTokenKind::Punct && s.at(t.FStart) == u';' ? t.FStart : -1;
        if (t.FKind == SqlTokenKind::Word && depth == 0)
            r.topWords << s.mid(t.FStart, t.FLength).toUpper();
        else if (t.FKind == SqlTokenKind::Punct && s.at(t.FStart) == u'(')
            ++depth;
        else if (t.FKind == SqlTokenKind::Punct && s.at(t.FStart) == u')' && depth > 0)
            --depth;
    }
    return r;
}

} // namespace

QString StripTrailingSemicolon(const QString &Sql)
{
    const ScanResult r = Scan(Sql);
    if (r.endingSemicolon >= 0)
        return Sql.left(r.endingSemicolon) + Sql.mid(r.endingSemicolon + 1);
    return Sql;
}

bool HasTopLevelOrderBy(const QString &Sql)
{
    const QStringList w = Scan(Sql).topWords;
    for (qsizetype i = 0; i + 1 < w.size(); ++i)
        if (w.at(i) == u"ORDER" && w.at(i + 1) == u"BY")
            return true;
    return false;
}

bool HasTopLevelLimit(const QString &Sql)
{
    for (const QString &w : Scan(Sql).topWords)
        if (w == u"LIMIT" || w == u"OFFSET" || w == u"FETCH")
            return true;
    return false;
}

QString BuildDataSQL(const QString &Sql, int SortColumn, bool Descending, std::optional<int> RowLimit)
{
    const bool sort = SortColumn > 0 && !HasTopLevelOrderBy(Sql);
    if (!sort && !RowLimit)
        return Sql;
    QString body = StripTrailingSemicolon(Sql);
    // The clauses appended below bring their own line break, which also ends a "--" comment at the
    // end of the body.
    while (body.endsWith(u'\n') || body.endsWith(u'\r'))
        body.chop(1);
    // With sort column 2, "SELECT a, b FROM t LIMIT 5;" is wrapped and then followed by "ORDER BY
    // 2": the five rows are picked first and sorted afterwards.
    if (HasTopLevelLimit(body))
        body = QStringLiteral("SELECT * FROM (\n") + body + QStringLiteral("\n) AS t");
    if (sort) {
        body += QStringLiteral("\nORDER BY ") + QString::number(SortColumn);
        if (Descending)
            body += QStringLiteral(" DESC");
    }
    if (RowLimit)
        body += QStringLiteral("\nLIMIT ") + QString::number(*RowLimit);
    return body;
}

QString AggregateSQL(const QString &Function, const QString &QuotedName, const QString &Sql)
{
    // This form of arg() replaces the three markers in one pass, so a "%1" inside the statement,
    // as in LIKE '%1', is not taken for a marker.
    return QStringLiteral("SELECT %1(%2) FROM (\n%3\n) TBL")
        .arg(Function, QuotedName, StripTrailingSemicolon(Sql.trimmed()));
}

QString FixLeadingPoint(const QString &Text)
{
    return Text.startsWith(u'.') ? u'0' + Text : Text;
}

TCellLook CellLook(db::FieldType AType, bool AColumnWise, int AShowMode)
{
    using T = db::FieldType;
    const int mode = AColumnWise ? AShowMode : 0;
    TCellLook look;
    if (AType == T::Integer || AType == T::LargeInt || AType == T::Float || AType == T::Decimal) {
        look.place = mode == 1 ? TCellLook::Left : TCellLook::Right;
        look.fixPoint = mode == 0;
    } else if (AType == T::WideMemo || AType == T::LongWord || AType == T::Bytes) {
        look.place = mode == 2 ? TCellLook::Right : TCellLook::Left;
    } else if (mode != 0) {
        look.place = mode == 2 ? TCellLook::Right : TCellLook::Left;
    }
    return look;
}

} // namespace dataframe
