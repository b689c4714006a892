#include "analysis/statement_stats.h"

#include "controls/listview_output.h"
#include "core/kdsub_text.h"

#include <QHash>

namespace {

// The characters that can stand around a table name in the six forms. A name without any of
// them fills a whole run of other characters between two of them.
bool IsFormChar(QChar c)
{
    return c == u' ' || c == u'"' || c == u'.' || c == u'\r' || c == u'\n';
}

bool HasFormChar(QStringView Name)
{
    for (QChar c : Name)
        if (IsFormChar(c))
            return true;
    return false;
}

// The statement's text shown in a list cell at most (the whole text stays with the row).
constexpr qsizetype kShownStatementLength = 2000;

} // namespace

QString StatStatementsCheckSQL()
{
    return QStringLiteral(
        "SELECT c.relname FROM pg_class c LEFT JOIN pg_namespace ns ON ns.oid = c.relnamespace"
        " WHERE 0 = 0 AND ns.nspname = 'public' AND c.relkind = 'v' AND c.relname = 'pg_stat_statements'");
}

QString StatementListSQL(int DBVer, bool ExactUser)
{
    // The view reports milliseconds; the column promises seconds.
    const QString seconds = DBVer >= 130000 ? QStringLiteral("(s.total_exec_time / 1000)")
                                            : QStringLiteral("(s.total_time / 1000)");
    return QStringLiteral(" SELECT r.rolname, d.datname, s.calls, ") + seconds
           + QStringLiteral(" AS total_time, s.rows, s.query"
                            " FROM public.pg_stat_statements s"
                            " LEFT OUTER JOIN pg_roles r ON r.oid = s.userid"
                            " LEFT OUTER JOIN pg_database d ON d.oid = s.dbid"
                            " WHERE 0 = 0 AND d.datname = :datname"
                            " AND ( UPPER(r.rolname) LIKE UPPER(:kensaku)"
                            " OR UPPER(d.datname) LIKE UPPER(:kensaku)"
                            " OR UPPER( to_char( s.calls , '999999999999' ) ) LIKE UPPER(:kensaku)"
                            " OR UPPER( to_char(")
           + seconds
           + QStringLiteral(" , '999999D999999') ) LIKE UPPER(:kensaku)"
                            " OR UPPER( to_char(s.rows , '999999999999') ) LIKE UPPER(:kensaku)"
                            " OR UPPER(s.query) LIKE UPPER(:kensaku)"
                            " )")
           + (ExactUser ? QStringLiteral(" AND r.rolname = :rolname") : QStringLiteral(" AND UPPER(r.rolname) LIKE UPPER(:rolname)"));
}

QString StatementTextsSQL()
{
    return QStringLiteral(" SELECT s.query FROM public.pg_stat_statements s"
                          " LEFT OUTER JOIN pg_roles r ON r.oid = s.userid"
                          " LEFT OUTER JOIN pg_database d ON d.oid = s.dbid"
                          " WHERE 0 = 0 AND d.datname = :datname"
                          " AND r.rolname IS NOT NULL AND (CAST(:rolname AS text) = '' OR r.rolname::text = CAST(:rolname AS text))");
}

QString StatementResetSQL()
{
    return QStringLiteral("SELECT public.pg_stat_statements_reset()");
}

QString StatementUsersSQL()
{
    return QStringLiteral("SELECT usename FROM pg_user ORDER BY usename");
}

QString AllUsersEntry()
{
    return QStringLiteral("(全て)");
}

QString StatementSearchPattern(const QString &FindText)
{
    return FindText.isEmpty() ? QStringLiteral("%%") : LikeContaining(FindText);
}

QString StatementUserPattern(const QString &UserName, bool ExactUser)
{
    if (ExactUser)
        return UserName;
    return UserName == AllUsersEntry() ? QStringLiteral("%%") : LikeContaining(UserName);
}

bool ResetFailureMeansSuccess(const QString &Message)
{
    return Message.contains(QStringLiteral("ERROR: 型voidにはバイナリ出力関数がありません"))
           || Message.contains(QStringLiteral("ERROR: no binary output function available for type void"))
           || (Message.contains(QStringLiteral("ERROR: カーソル")) && Message.contains(QStringLiteral("はすでに存在します")))
           || (Message.contains(QStringLiteral("ERROR: cursor")) && Message.contains(QStringLiteral("already exists")));
}

bool IsHiddenStatement(const QString &Query)
{
    return Query == QLatin1String("<insufficient privilege>");
}

QString StatementSeconds(double Seconds)
{
    return QString::number(Seconds, 'f', 6);
}

QString StatementCellText(const QString &Query)
{
    if (Query.size() <= kShownStatementLength)
        return OneLineText(Query);
    return OneLineText(Query.left(kShownStatementLength)) + QStringLiteral("…");
}

// ---- table access matrix -------------------------------------------------------------------

QString AsciiUpper(QStringView Text)
{
    QString out(Text.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        d[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
    }
    return out;
}

bool TableNamedIn(QStringView UpperStatement, QStringView UpperName)
{
    const QString n = UpperName.toString();
    const QString forms[] = {u' ' + n + u' ',       QStringLiteral("\r\n") + n + u' ', u' ' + n + QStringLiteral("\r\n"),
                             u'"' + n + u'"',       u'.' + n + u' ',                   u'.' + n + QStringLiteral("\r\n")};
    for (const QString &f : forms)
        if (UpperStatement.indexOf(f) >= 0)
            return true;
    return false;
}

TCrudMarks CrudMarksOf(QStringView UpperStatement)
{
    TCrudMarks m;
    m.Create = UpperStatement.contains(QLatin1StringView("INSERT"));
    m.Read = UpperStatement.contains(QLatin1StringView("SELECT"));
    m.Update = UpperStatement.contains(QLatin1StringView("UPDATE"));
    m.Delete = UpperStatement.contains(QLatin1StringView("DELETE"));
    return m;
}

QList<TAccessRow> BuildAccessMatrix(const QStringList &Tables, const QStringList &Statements,
                                    const std::function<bool()> &Escape)
{
    QList<TAccessRow> rows;
    int polls = 0;
    auto stop = [&] { return Escape && (++polls & 63) == 0 && Escape(); };

    // Each statement once: upper-cased, marked, and its runs between form characters that
    // stand in one of the six forms indexed (a name without form characters is named by the
    // statement exactly when it is one of these runs).
    std::vector<QString> upper;
    std::vector<TCrudMarks> marks;
    upper.reserve(std::size_t(Statements.size()));
    marks.reserve(std::size_t(Statements.size()));
    QHash<QStringView, QList<int>> named;
    for (int j = 0; j < Statements.size(); ++j) {
        if (stop())
            return rows;
        upper.push_back(AsciiUpper(Statements.at(j)));
        marks.push_back(CrudMarksOf(upper.back()));
        if (!marks.back().Any())
            continue;
        const QStringView u(upper.back());
        const qsizetype n = u.size();
        qsizetype a = 0;
        while (a < n) {
            if (IsFormChar(u[a])) {
                ++a;
                continue;
            }
            qsizetype b = a;
            while (b < n && !IsFormChar(u[b]))
                ++b;
            if (a > 0 && b < n) {
                const QChar left = u[a - 1];
                const QChar right = u[b];
                const bool crlfAfter = right == u'\r' && b + 1 < n && u[b + 1] == u'\n';
                const bool crlfBefore = left == u'\n' && a >= 2 && u[a - 2] == u'\r';
                const bool form = (left == u' ' && (right == u' ' || crlfAfter)) || (crlfBefore && right == u' ')
                                  || (left == u'"' && right == u'"') || (left == u'.' && (right == u' ' || crlfAfter));
                if (form) {
                    QList<int> &list = named[u.sliced(a, b - a)];
                    if (list.isEmpty() || list.last() != j)
                        list << j;
                }
            }
            a = b;
        }
    }

    for (int i = 0; i < Tables.size(); ++i) {
        if (stop())
            return rows;
        const QString name = AsciiUpper(Tables.at(i));
        if (name.isEmpty())
            continue;
        if (!HasFormChar(name)) {
            for (int j : named.value(QStringView(name)))
                rows << TAccessRow{i, j, marks[std::size_t(j)]};
            continue;
        }
        // A name holding a blank, a dot, a double quote or a line break: searched for as it is.
        for (int j = 0; j < int(upper.size()); ++j) {
            if (marks[std::size_t(j)].Any() && TableNamedIn(upper[std::size_t(j)], name))
                rows << TAccessRow{i, j, marks[std::size_t(j)]};
            if (stop())
                return rows;
        }
    }
    return rows;
}
