#include "sqltools/sqlsplit.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "platform/db/dbsql.h"
#include "platform/db/dbsqllex.h"

#include <algorithm>

bool IsStatementEnd(const QString &Line, bool Exact)
{
    return Exact ? Line == QLatin1String(";") : TrimControl(Line) == QLatin1String(";");
}

QList<TSqlStatementLines> SplitStatements(const QStringList &Lines, bool Exact, db::SqlLexOptions Options,
                                          const QStringList &Breaks, std::vector<char> *BreakInToken)
{
    const bool breaks = Breaks.size() == Lines.size();
    QList<TSqlStatementLines> result;
    const std::vector<qsizetype> ends = db::sqlStatementEndLines(Lines, Exact, Options, BreakInToken);
    result.reserve(qsizetype(ends.size()) + 1);
    // Each statement takes its lines (and breaks) as one piece of the list: one allocation
    // each, not one list grown line by line.
    auto add = [&](qsizetype from, qsizetype to, qsizetype last) {
        TSqlStatementLines st;
        st.Lines = Lines.mid(from, to - from);
        if (breaks)
            st.Breaks = Breaks.mid(from, to - from);
        st.FirstLine = int(from);
        st.LastLine = int(last);
        result << std::move(st);
    };
    qsizetype from = 0;
    for (const qsizetype end : ends) {
        add(from, end, end);
        from = end + 1;
    }
    if (from < Lines.size())
        add(from, Lines.size(), Lines.size() - 1);
    return result;
}

namespace {

bool StartsWithSelect(const QString &line)
{
    qsizetype b = 0;
    while (b < line.size() && line.at(b).unicode() <= 32)
        ++b;
    return QStringView(line).mid(b, 6).compare(QLatin1String("select"), Qt::CaseInsensitive) == 0;
}

// TABs become blanks where they are white space or part of a comment; inside a literal, a
// quoted name or a dollar-quoted body they are the user's data and stay.
void TabsToBlanks(QStringList &Lines, db::SqlLexOptions Options)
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
    for (const db::SqlToken &t : db::lexSql(text, Options)) {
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

QStringList CleanStatementLines(const QStringList &Lines, db::SqlLexOptions Options)
{
    QStringList out = TrimRemarkLines(Lines);
    if (!out.isEmpty() && (StartsWithSelect(out.first()) || StartsWithSelect(out.last())))
        TabsToBlanks(out, Options);
    return out;
}

namespace {

// The break after line i of a statement (LF for a statement read without its breaks).
QStringView BreakAfter(const TSqlStatementLines &St, qsizetype i)
{
    return St.Breaks.size() == St.Lines.size() ? QStringView(St.Breaks.at(i)) : QStringView(u"\n");
}

// The statement's cleaned lines and the index of the first of them among its lines.
QStringList CleanedLines(const TSqlStatementLines &St, db::SqlLexOptions Options, qsizetype &First)
{
    First = 0;
    while (First < St.Lines.size() && IsBlankOrRemarkLine(St.Lines.at(First)))
        ++First;
    return CleanStatementLines(St.Lines, Options);
}

} // namespace

QString StatementText(const TSqlStatementLines &Statement, db::SqlLexOptions Options)
{
    // The lines without the leading and trailing blank and remark lines, read in place; only a
    // SELECT whose lines hold a TAB goes through the cleaned copy (its TABs become blanks).
    const QStringList &lines = Statement.Lines;
    const auto [first, end] = NonBlankLineSpan(lines);
    const bool select = first < end && (StartsWithSelect(lines.at(first)) || StartsWithSelect(lines.at(end - 1)));
    QStringList cleaned;
    const QString *clean = lines.constData() + first;
    if (select && std::any_of(clean, lines.constData() + end, [](const QString &l) { return l.contains(u'\t'); })) {
        cleaned = CleanStatementLines(lines, Options);
        clean = cleaned.constData();
    }
    // One allocation: the lines are appended in place, not each joined to its break first.
    qsizetype size = 0;
    for (qsizetype i = 0; i < end - first; ++i)
        size += clean[i].size() + 2;
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < end - first; ++i) {
        text += clean[i];
        text += BreakAfter(Statement, first + i);
    }
    return text;
}

bool StatementPlace(const TSqlStatementLines &Statement, const QString &RunText, int Position, int &Line,
                    int &Column)
{
    if (Position <= 0)
        return false;
    qsizetype first = 0; // leading blank and remark lines, which the cleaning drops
    const QStringList clean = CleanedLines(Statement, {}, first);
    const QString text = StatementText(Statement);
    // A text trimmed of its last ";" was trimmed at its start too.
    qsizetype offset = Position - 1;
    if (!text.startsWith(RunText))
        for (qsizetype i = 0; i < text.size() && text.at(i).isSpace(); ++i)
            ++offset;
    for (int l = 0; l < clean.size(); ++l) {
        const qsizetype len = clean.at(l).size();
        if (offset <= len) {
            Line = int(first) + l;
            Column = int(offset);
            return true;
        }
        offset -= len + BreakAfter(Statement, first + l).size();
    }
    if (clean.isEmpty() || offset > 2)
        return false;
    // "At end of input": just after the last line.
    Line = int(first + clean.size()) - 1;
    Column = int(clean.last().size());
    return true;
}

int TokenLengthAt(const QString &Line, int Column)
{
    if (Column < 0 || Column >= Line.size())
        return 0;
    const QChar first = Line.at(Column);
    if (first == u'"' || first == u'\'') {
        // Through the closing quote (a doubled quote stays inside).
        for (int i = Column + 1; i < Line.size(); ++i)
            if (Line.at(i) == first) {
                if (i + 1 < Line.size() && Line.at(i + 1) == first)
                    ++i;
                else
                    return i - Column + 1;
            }
        return int(Line.size()) - Column;
    }
    auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.isSurrogate(); };
    int i = Column;
    while (i < Line.size() && word(Line.at(i)))
        ++i;
    return i > Column ? i - Column : 1;
}

QStringList SelectionLines(const QString &Selection, QStringList *Breaks)
{
    if (!Breaks && !Selection.contains(u'\r'))
        return Selection.split(u'\n');
    // The breaks are shared texts: no allocation for each.
    static const QString lf = QStringLiteral("\n"), crlf = QStringLiteral("\r\n"), cr = QStringLiteral("\r");
    QStringList lines;
    if (Breaks)
        Breaks->clear();
    const QChar *const d = Selection.constData();
    const qsizetype n = Selection.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = d[i];
        if (c != u'\n' && c != u'\r')
            continue;
        const bool pair = c == u'\r' && i + 1 < n && d[i + 1] == u'\n';
        lines.emplace_back(d + from, i - from);
        if (Breaks)
            Breaks->append(pair ? crlf : c == u'\n' ? lf : cr);
        i += pair ? 1 : 0;
        from = i + 1;
    }
    lines.emplace_back(d + from, n - from);
    if (Breaks)
        Breaks->append(QString());
    return lines;
}

namespace {

// DropsTrailingSemicolon once it is known whether the text ends with a ";" token.
bool DropsTrailingSemicolon(db::CommandKind Kind, const QString &Text, bool EndsWithIt)
{
    using K = db::CommandKind;
    switch (Kind) {
    case K::Delete: case K::Insert: case K::Update: case K::Create: case K::Alter:
    case K::Drop: case K::Commit: case K::Rollback:
        break;
    default:
        return false;
    }
    if (!EndsWithIt)
        return false;
    if (Text.contains(QLatin1String("CREATE "))) {
        for (const char *word : {" PROCEDURE ", " FUNCTION ", " PACKAGE ", " TRIGGER ", " TYPE "})
            if (Text.contains(QLatin1String(word)))
                return false;
    }
    return true;
}

} // namespace

bool DropsTrailingSemicolon(db::CommandKind Kind, const QString &Text)
{
    return DropsTrailingSemicolon(Kind, Text, EndsWithSemicolon(Text));
}

QString StatementRunText(const QString &Text, bool Rows, db::AnalyzedSql &Analysis)
{
    // EndsWithSemicolon, from what the analysis read: the last token is a ";" with nothing
    // after it but white space.
    const qsizetype semicolon = Analysis.info.trailingSemicolon;
    if (semicolon < 0 || !(Rows || DropsTrailingSemicolon(Analysis.info.kind, Text, true)))
        return Text;
    // WithoutTrailingSemicolon: trimmed at both ends, then the ";" dropped.
    qsizetype from = 0;
    while (from < semicolon && Text.at(from).isSpace())
        ++from;
    const QString run = Text.mid(from, semicolon - from);
    bool sqlSpace = true; // what was trimmed is white space to the server too
    for (qsizetype i = 0; i < from && sqlSpace; ++i)
        sqlSpace = db::isSqlSpace(Text.at(i));
    Analysis = sqlSpace ? Analysis.part(Text, from, semicolon)
                        : db::analyzeSql(run, Analysis.options, Analysis.paramsRead);
    return run;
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
    // Character by character: no upper-case copy of the text for each statement.
    static constexpr char16_t create[] = u"CREATE";
    if (Text.size() < 6)
        return false;
    for (int i = 0; i < 6; ++i)
        if (Text.at(i).toUpper() != QChar(create[i]))
            return false;
    return true;
}
