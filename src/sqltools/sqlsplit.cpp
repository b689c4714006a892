#include "sqltools/sqlsplit.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "platform/db/dbsql.h"
#include "platform/db/dbsqllex.h"

bool IsStatementEnd(const QString &Line, bool Exact)
{
    return Exact ? Line == QLatin1String(";") : TrimControl(Line) == QLatin1String(";");
}

QList<TSqlStatementLines> SplitStatements(const QStringList &Lines, bool Exact)
{
    QList<TSqlStatementLines> result;
    TSqlStatementLines cur;
    const std::vector<qsizetype> ends = db::sqlStatementEndLines(Lines, Exact);
    auto nextEnd = ends.begin();
    for (int i = 0; i < Lines.size(); ++i) {
        if (nextEnd != ends.end() && *nextEnd == i) {
            ++nextEnd;
            cur.LastLine = i;
            result << cur;
            cur = TSqlStatementLines();
            cur.FirstLine = i + 1;
        } else {
            cur.Lines << Lines.at(i);
        }
    }
    if (!cur.Lines.isEmpty()) {
        cur.LastLine = int(Lines.size()) - 1;
        result << cur;
    }
    return result;
}

namespace {

bool StartsWithSelect(const QString &line)
{
    qsizetype b = 0;
    while (b < line.size() && line.at(b).unicode() <= 32)
        ++b;
    return line.mid(b, 6).compare(QLatin1String("select"), Qt::CaseInsensitive) == 0;
}

// TABs become blanks where they are white space or part of a comment; inside a literal, a
// quoted name or a dollar-quoted body they are the user's data and stay.
void TabsToBlanks(QStringList &Lines)
{
    QString text = Lines.join(u'\n');
    if (!text.contains(u'\t'))
        return;
    using db::SqlTokenKind;
    qsizetype from = 0;
    auto blankUpTo = [&](qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (text.at(i) == u'\t')
                text[i] = u' ';
    };
    for (const db::SqlToken &t : db::lexSql(text)) {
        const bool data = t.FKind == SqlTokenKind::String || t.FKind == SqlTokenKind::QuotedName
                          || t.FKind == SqlTokenKind::Dollar;
        blankUpTo(data ? t.FStart : t.End());
        from = t.End();
    }
    blankUpTo(text.size());
    Lines = text.split(u'\n');
}

} // namespace

bool EndsWithSemicolon(const QString &Text)
{
    const std::vector<db::SqlToken> tokens = db::lexSql(Text);
    return !tokens.empty() && tokens.back().FKind == db::SqlTokenKind::Punct && Text.at(tokens.back().FStart) == u';'
           && Text.trimmed().endsWith(u';');
}

QStringList TrimRemarkLines(const QStringList &Lines)
{
    qsizetype b = 0, e = Lines.size();
    while (b < e && IsBlankOrRemarkLine(Lines.at(b)))
        ++b;
    while (e > b && IsBlankOrRemarkLine(Lines.at(e - 1)))
        --e;
    return Lines.mid(b, e - b);
}

QStringList CleanStatementLines(const QStringList &Lines)
{
    QStringList out = TrimRemarkLines(Lines);
    if (!out.isEmpty() && (StartsWithSelect(out.first()) || StartsWithSelect(out.last())))
        TabsToBlanks(out);
    return out;
}

QString StatementText(const QStringList &CleanLines)
{
    QString text;
    for (const QString &l : CleanLines)
        text += l + QStringLiteral("\r\n");
    return text;
}

QStringList SelectionLines(const QString &Selection)
{
    QString s = Selection;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    return s.split(u'\n');
}

bool DropsTrailingSemicolon(db::CommandKind Kind, const QString &Text)
{
    using K = db::CommandKind;
    switch (Kind) {
    case K::Delete: case K::Insert: case K::Update: case K::Create: case K::Alter:
    case K::Drop: case K::Commit: case K::Rollback:
        break;
    default:
        return false;
    }
    if (!EndsWithSemicolon(Text))
        return false;
    if (Text.contains(QLatin1String("CREATE "))) {
        for (const char *word : {" PROCEDURE ", " FUNCTION ", " PACKAGE ", " TRIGGER ", " TYPE "})
            if (Text.contains(QLatin1String(word)))
                return false;
    }
    return true;
}

QString WithoutTrailingSemicolon(const QString &Text)
{
    if (!EndsWithSemicolon(Text))
        return Text;
    const QString t = Text.trimmed();
    return t.left(t.size() - 1);
}

bool IsCreateStatement(const QString &Text)
{
    return Text.left(6).toUpper() == QLatin1String("CREATE");
}
