#include "analysis/statement_stats.h"

#include "controls/listview_output.h"
#include "core/kdsqltoken.h"
#include "core/kdsub_text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace {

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

namespace {

// Reads the runs of names joined by dots ("a", "s.t", "d.s.t.c") of a statement, those of a
// routine's body (DO, CREATE FUNCTION) included; comments are passed over, literals hold no
// names, except the text a routine's EXECUTE runs: each literal from an EXECUTE to the next
// ";" ('DELETE FROM t WHERE a = ' || x, format('… %I …', …)) is read as statement text. For
// each run the relation it names (its last part) is read first, and Wanted decides whether
// the run counts: the matrix asks only for the names of its tables, so the other
// names cost no more than their reading. WantedLength is asked before that for a bare word
// short enough that the server keeps it whole (at most 15 characters: 60 bytes in any
// encoding), whose name has the word's own length: a length no table has is passed over
// without reading the name. Found gets the part before it (empty for a run of one part) and
// the relation. A run of one part that is a bare reserved keyword (SELECT, ORDER, USER) is no
// name; after a dot any word is one, as the server reads it.
constexpr qsizetype kWholeWordLength = 15;

// The names a statement gives its WITH queries ("WITH orders AS (…) SELECT … FROM orders"):
// a name of one part that is one of them reads that query, not a table. Each WITH's list is
// read as the server reads it: [RECURSIVE] name [(columns)] AS [[NOT] MATERIALIZED] (…), the
// next one behind a comma.
template <typename TNameOf>
QSet<QString> WithQueryNames(QStringView Statement, const std::vector<kdsqltoken::TToken> &tokens, TNameOf &&nameOf)
{
    using kdsqltoken::TTokenKind;
    const std::size_t n = tokens.size();
    auto isWord = [&](std::size_t i, QLatin1StringView w) {
        return i < n && tokens[i].FKind == TTokenKind::Word
               && Statement.mid(tokens[i].FStart, tokens[i].FLength).compare(w, Qt::CaseInsensitive) == 0;
    };
    auto isPunct = [&](std::size_t i, char16_t c) {
        return i < n && tokens[i].FKind == TTokenKind::Punct && Statement[tokens[i].FStart] == c;
    };
    auto isName = [&](std::size_t i) {
        return i < n && (tokens[i].FKind == TTokenKind::Word || tokens[i].FKind == TTokenKind::QuotedName);
    };
    // From a "(" to the token behind the ")" that closes it.
    auto behindParens = [&](std::size_t i) {
        int depth = 0;
        for (; i < n; ++i) {
            if (isPunct(i, u'('))
                ++depth;
            else if (isPunct(i, u')') && --depth == 0)
                return i + 1;
        }
        return n;
    };
    QSet<QString> names;
    for (std::size_t i = 0; i < n; ++i) {
        if (!isWord(i, QLatin1StringView("WITH")))
            continue;
        std::size_t k = isWord(i + 1, QLatin1StringView("RECURSIVE")) ? i + 2 : i + 1;
        while (isName(k)) {
            std::size_t a = isPunct(k + 1, u'(') ? behindParens(k + 1) : k + 1;
            if (!isWord(a, QLatin1StringView("AS")))
                break;
            ++a;
            if (isWord(a, QLatin1StringView("NOT")))
                ++a;
            if (isWord(a, QLatin1StringView("MATERIALIZED")))
                ++a;
            if (!isPunct(a, u'('))
                break;
            if (const std::optional<QString> name = nameOf(k))
                names.insert(*name);
            a = behindParens(a);
            if (!isPunct(a, u','))
                break;
            k = a + 1;
        }
    }
    return names;
}
template <typename TWantedLength, typename TWanted, typename TFound>
void ReadRelationNames(QStringView Statement, const TNameLength &Length, TWantedLength &&WantedLength, TWanted &&Wanted,
                       TFound &&Found)
{
    using kdsqltoken::TTokenKind;
    std::vector<kdsqltoken::TToken> tokens = kdsqltoken::TokenizeRoutines(Statement);
    std::erase_if(tokens, [](const kdsqltoken::TToken &t) {
        return t.FKind == TTokenKind::LineComment || t.FKind == TTokenKind::BlockComment;
    });
    const std::size_t n = tokens.size();
    auto isDot = [&](std::size_t i) {
        return i < n && tokens[i].FKind == TTokenKind::Punct && Statement[tokens[i].FStart] == u'.';
    };
    auto isName = [&](std::size_t i) {
        return i < n && (tokens[i].FKind == TTokenKind::Word || tokens[i].FKind == TTokenKind::QuotedName);
    };
    auto nameOf = [&](std::size_t i) -> std::optional<QString> {
        std::optional<QString> name = db::sqlNameOfToken(Statement, tokens[i]);
        if (name)
            *name = Length.Cut(*name);
        return name;
    };
    const QSet<QString> withNames = WithQueryNames(Statement, tokens, nameOf);
    bool executing = false; // between an EXECUTE and the ";" that ends it
    for (std::size_t i = 0; i < n;) {
        const kdsqltoken::TToken &token = tokens[i];
        if (token.FKind == TTokenKind::Word && token.FLength == 7
            && Statement.mid(token.FStart, 7).compare(QLatin1StringView("EXECUTE"), Qt::CaseInsensitive) == 0) {
            executing = true;
        } else if (token.FKind == TTokenKind::Punct && Statement[token.FStart] == u';') {
            executing = false;
        } else if (executing && (token.FKind == TTokenKind::String || token.FKind == TTokenKind::Dollar)) {
            std::optional<QString> text;
            if (token.FKind == TTokenKind::String) {
                text = db::sqlStringValue(Statement, token);
            } else if (!token.FOpen) {
                const int tag = db::sqlDollarTagAt(Statement, token.FStart);
                text = Statement.mid(token.FStart + tag, token.FLength - 2 * tag).toString();
            }
            if (text && !text->isEmpty())
                ReadRelationNames(QStringView(*text), Length, WantedLength, Wanted, Found);
            ++i;
            continue;
        }
        // A name right behind a dot that ends no run (a field of a value, "(r).f") starts none.
        if (!isName(i) || (i > 0 && isDot(i - 1))) {
            ++i;
            continue;
        }
        std::size_t last = i;
        while (isDot(last + 1) && isName(last + 2))
            last += 2;
        const std::size_t next = last + 1;
        if (tokens[last].FKind == TTokenKind::Word && tokens[last].FLength <= kWholeWordLength
            && !WantedLength(tokens[last].FLength)) {
            i = next;
            continue;
        }
        const std::optional<QString> name = nameOf(last);
        if (!name || !Wanted(*name)
            || (last == i && tokens[i].FKind == TTokenKind::Word && IsReservedIdentifier(*name))
            || (last == i && withNames.contains(*name))) {
            i = next;
            continue;
        }
        // One part: a relation's own name; more: the last two are a schema and a relation (a
        // column qualified by its table, "t.c", reads as a relation c of a schema t).
        if (last == i) {
            Found(QString(), *name);
        } else if (const std::optional<QString> schema = nameOf(last - 2)) {
            Found(*schema, *name);
        }
        i = next;
    }
}

} // namespace

QList<TRelationName> RelationNamesIn(QStringView Statement, const TNameLength &Length)
{
    QList<TRelationName> names;
    ReadRelationNames(
        Statement, Length, [](qsizetype) { return true; }, [](const QString &) { return true; },
        [&](const QString &Schema, const QString &Name) { names << TRelationName{Schema, Name}; });
    return names;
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

QList<TAccessRow> BuildAccessMatrix(const QString &Schema, const QStringList &Tables, const QStringList &Statements,
                                    const TNameLength &Length, const std::function<bool()> &Escape)
{
    QList<TAccessRow> rows;
    int polls = 0;
    auto stop = [&] { return Escape && (++polls & 63) == 0 && Escape(); };

    // Each statement once: marked, and indexed by the tables it names with the schema or
    // without one (the search path of the session that ran it is not recorded).
    std::vector<TCrudMarks> marks;
    marks.reserve(std::size_t(Statements.size()));
    const QSet<QString> wanted(Tables.begin(), Tables.end());
    std::array<bool, kWholeWordLength + 1> lengths{};
    for (const QString &t : Tables)
        if (t.size() <= kWholeWordLength)
            lengths[std::size_t(t.size())] = true;
    QHash<QString, QList<int>> named;
    for (int j = 0; j < Statements.size(); ++j) {
        if (stop())
            return rows;
        marks.push_back(CrudMarksOf(AsciiUpper(Statements.at(j))));
        if (!marks.back().Any())
            continue;
        ReadRelationNames(
            Statements.at(j), Length, [&](qsizetype Chars) { return lengths[std::size_t(Chars)]; },
            [&](const QString &Name) { return wanted.contains(Name); },
            [&](const QString &Of, const QString &Name) {
                if (!Of.isEmpty() && Of != Schema)
                    return;
                QList<int> &list = named[Name];
                if (list.isEmpty() || list.last() != j)
                    list << j;
            });
    }

    for (int i = 0; i < Tables.size(); ++i) {
        if (stop())
            return rows;
        const QString &name = Tables.at(i);
        if (name.isEmpty())
            continue;
        for (int j : named.value(name))
            rows << TAccessRow{i, j, marks[std::size_t(j)]};
    }
    return rows;
}
