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

TSqlRunText RunTextLines(const QString &Text)
{
    TSqlRunText r;
    r.Text = Text;
    const QChar *const d = Text.constData();
    const qsizetype n = Text.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = d[i];
        if (c != u'\n' && c != u'\r')
            continue;
        r.Starts.push_back(from);
        r.Ends.push_back(i);
        if (c == u'\r' && i + 1 < n && d[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
    r.Starts.push_back(from);
    r.Ends.push_back(n);
    return r;
}

namespace {

using db::SqlToken;
using db::SqlTokenKind;

// The first token at or after place `at` among [b, e).
const SqlToken *TokenFrom(const SqlToken *b, const SqlToken *e, qsizetype at)
{
    return std::lower_bound(b, e, at, [](const SqlToken &t, qsizetype place) { return t.FStart < place; });
}

} // namespace

QList<TSqlRunStatement> CutStatements(TSqlRunText &Text, int From, db::SqlLexOptions Options, bool Exact)
{
    QList<TSqlRunStatement> result;
    const qsizetype count = Text.lineCount();
    if (From >= count)
        return result;
    // The tokens from the line on are read again with these rules.
    std::vector<SqlToken> &tokens = Text.Tokens;
    const qsizetype start = Text.Starts[size_t(From)];
    tokens.resize(size_t(TokenFrom(tokens.data(), tokens.data() + tokens.size(), start) - tokens.data()));
    // SQL text has a token in about every five characters: room for one in four.
    tokens.reserve(size_t(Text.Text.size() / 4 + 16));
    std::size_t t = tokens.size();
    const std::vector<qsizetype> ends =
        db::sqlStatementEndLines(Text.Text, Text.Starts, Text.Ends, From, Exact, Options, &tokens);
    result.reserve(qsizetype(ends.size()) + 1);
    auto add = [&](qsizetype first, qsizetype endLine, qsizetype last) {
        TSqlRunStatement st;
        st.FirstLine = int(first);
        st.EndLine = int(endLine);
        st.LastLine = int(last);
        st.Options = Options;
        // A ";" line holds no token of a statement: the next one's tokens begin at its first line.
        while (t < tokens.size() && tokens[t].FStart < Text.Starts[size_t(first)])
            ++t;
        st.FirstToken = qsizetype(t);
        const qsizetype stop = endLine < count ? Text.Starts[size_t(endLine)] : Text.Text.size();
        while (t < tokens.size() && tokens[t].FStart < stop)
            ++t;
        st.EndToken = qsizetype(t);
        result << st;
    };
    qsizetype from = From;
    for (const qsizetype end : ends) {
        add(from, end, end);
        from = end + 1;
    }
    if (from < count)
        add(from, count, count - 1);
    return result;
}

namespace {

bool StartsWithSelect(QStringView line)
{
    qsizetype b = 0;
    while (b < line.size() && line.at(b).unicode() <= 32)
        ++b;
    return line.mid(b, 6).compare(QLatin1String("select"), Qt::CaseInsensitive) == 0;
}

// TABs become blanks where they are white space or part of a comment; inside a literal, a
// quoted name or a dollar-quoted body they are the user's data and stay. Tokens are Text's,
// each at Shift from its place in it.
void BlankTabsOutsideData(QString &Text, const SqlToken *Tokens, qsizetype Count, qsizetype Shift)
{
    qsizetype from = 0;
    auto blankUpTo = [&](qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (Text.at(i) == u'\t')
                Text[i] = u' ';
    };
    for (qsizetype k = 0; k < Count; ++k) {
        const SqlToken &t = Tokens[k];
        const bool data = t.FKind == SqlTokenKind::String || t.FKind == SqlTokenKind::QuotedName
                          || t.FKind == SqlTokenKind::Dollar;
        blankUpTo((data ? t.FStart : t.End()) + Shift);
        from = t.End() + Shift;
    }
    blankUpTo(Text.size());
}

void TabsToBlanks(QStringList &Lines, db::SqlLexOptions Options)
{
    QString text = Lines.join(u'\n');
    if (!text.contains(u'\t'))
        return;
    const std::vector<SqlToken> tokens = db::lexSql(text, Options);
    BlankTabsOutsideData(text, tokens.data(), qsizetype(tokens.size()), 0);
    Lines = text.split(u'\n');
}

bool IsBlankOrRemarkView(QStringView Line)
{
    // The line's characters in place: no copy of the line.
    return IsBlankOrRemarkLine(QString::fromRawData(Line.data(), Line.size()));
}

// The lines of the statement without the blank and remark lines at its ends: [First, End).
struct TKeptLines {
    qsizetype First = 0, End = 0;
};
TKeptLines KeptLines(const TSqlRunText &Text, const TSqlRunStatement &St)
{
    TKeptLines k{St.FirstLine, St.EndLine};
    while (k.First < k.End && IsBlankOrRemarkView(Text.line(k.First)))
        ++k.First;
    while (k.End > k.First && IsBlankOrRemarkView(Text.line(k.End - 1)))
        --k.End;
    return k;
}

// A run text of lines, each followed by its break (without Breaks: LF, after the last line only
// with LastBreak); no tokens read.
TSqlRunText RunTextOf(const QStringList &Lines, const QStringList &Breaks, bool LastBreak)
{
    const bool breaks = Breaks.size() == Lines.size();
    TSqlRunText r;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        r.Starts.push_back(r.Text.size());
        r.Text += Lines.at(i);
        r.Ends.push_back(r.Text.size());
        if (breaks)
            r.Text += Breaks.at(i);
        else if (LastBreak || i + 1 < Lines.size())
            r.Text += u'\n';
    }
    if (Lines.isEmpty()) {
        r.Starts.push_back(0);
        r.Ends.push_back(0);
    }
    return r;
}

// The whole run text as one statement, its tokens read with Options.
TSqlRunStatement WholeStatement(TSqlRunText &Text, db::SqlLexOptions Options)
{
    Text.Tokens = db::lexSql(Text.Text, Options);
    TSqlRunStatement st;
    st.EndLine = int(Text.lineCount());
    st.LastLine = st.EndLine - 1;
    st.EndToken = qsizetype(Text.Tokens.size());
    st.Options = Options;
    return st;
}

} // namespace

TSqlStatementText ReadStatementText(const TSqlRunText &Text, const TSqlRunStatement &St, db::SqlLexOptions Options)
{
    TSqlStatementText out;
    out.Options = Options;
    const TKeptLines kept = KeptLines(Text, St);
    if (kept.First == kept.End)
        return out;
    // One piece of the text, its lines and their breaks as they stand.
    const qsizetype from = Text.Starts[size_t(kept.First)], to = Text.breakEnd(kept.End - 1);
    out.From = from;
    out.Text = Text.Text.mid(from, to - from);
    // The statement's tokens are its text's own when they were read with these rules and none
    // reaches from a dropped line into the text or out of it: the lexer read the same
    // characters from the same state (a line's start follows a break) and looked no further.
    if (St.Options == Options) {
        const SqlToken *const b = Text.Tokens.data() + St.FirstToken, *const e = Text.Tokens.data() + St.EndToken;
        const SqlToken *const first = TokenFrom(b, e, from), *const end = TokenFrom(first, e, to);
        if ((first == b || (first - 1)->End() <= from) && (end == first || (end - 1)->End() <= to)) {
            out.Tokens = first;
            out.TokenCount = end - first;
            out.SharedTokens = true;
        }
    }
    // A SELECT's TABs outside literals become blanks (the tokens keep their places).
    const bool select = StartsWithSelect(Text.line(kept.First)) || StartsWithSelect(Text.line(kept.End - 1));
    if (select && out.Text.contains(u'\t')) {
        if (out.SharedTokens) {
            BlankTabsOutsideData(out.Text, out.Tokens, out.TokenCount, -from);
        } else {
            const std::vector<SqlToken> own = db::lexSql(out.Text, Options);
            BlankTabsOutsideData(out.Text, own.data(), qsizetype(own.size()), 0);
        }
    }
    return out;
}

db::AnalyzedSql AnalyzeStatementText(const TSqlStatementText &St, bool Params)
{
    if (St.SharedTokens)
        if (std::optional<db::AnalyzedSql> a =
                db::analyzeSqlTokens(St.Text, St.Tokens, std::size_t(St.TokenCount), -St.From, St.Options, Params))
            return std::move(*a);
    return db::analyzeSql(St.Text, St.Options, Params);
}

bool StatementPlace(const TSqlRunText &Text, const TSqlRunStatement &St, const QString &RunText, int Position,
                    int &Line, int &Column)
{
    if (Position <= 0)
        return false;
    const TKeptLines kept = KeptLines(Text, St);
    const QString text = ReadStatementText(Text, St, {}).Text;
    // A text trimmed of its last ";" was trimmed at its start too.
    qsizetype offset = Position - 1;
    if (!text.startsWith(RunText))
        for (qsizetype i = 0; i < text.size() && text.at(i).isSpace(); ++i)
            ++offset;
    for (qsizetype l = kept.First; l < kept.End; ++l) {
        const qsizetype len = Text.Ends[size_t(l)] - Text.Starts[size_t(l)];
        if (offset <= len) {
            Line = int(l);
            Column = int(offset);
            return true;
        }
        offset -= Text.breakEnd(l) - Text.Starts[size_t(l)];
    }
    if (kept.First == kept.End || offset > 2)
        return false;
    // "At end of input": just after the last line.
    Line = int(kept.End) - 1;
    Column = int(Text.line(kept.End - 1).size());
    return true;
}

QString RunHistoryText(const TSqlRunText &Text, QStringView End)
{
    return SqlTextJoinedLines(Text.Text, Text.Tokens, End);
}

QList<TSqlStatementLines> SplitStatements(const QStringList &Lines, bool Exact, db::SqlLexOptions Options,
                                          const QStringList &Breaks)
{
    const bool breaks = Breaks.size() == Lines.size();
    TSqlRunText text = RunTextOf(Lines, Breaks, false);
    QList<TSqlStatementLines> result;
    for (const TSqlRunStatement &r : CutStatements(text, 0, Options, Exact)) {
        TSqlStatementLines st;
        st.Lines = Lines.mid(r.FirstLine, r.EndLine - r.FirstLine);
        if (breaks)
            st.Breaks = Breaks.mid(r.FirstLine, r.EndLine - r.FirstLine);
        st.FirstLine = r.FirstLine;
        st.LastLine = r.LastLine;
        result << std::move(st);
    }
    return result;
}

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

QString StatementText(const TSqlStatementLines &Statement, db::SqlLexOptions Options)
{
    TSqlRunText text = RunTextOf(Statement.Lines, Statement.Breaks, true);
    return ReadStatementText(text, WholeStatement(text, Options), Options).Text;
}

bool StatementPlace(const TSqlStatementLines &Statement, const QString &RunText, int Position, int &Line,
                    int &Column)
{
    TSqlRunText text = RunTextOf(Statement.Lines, Statement.Breaks, true);
    return StatementPlace(text, WholeStatement(text, {}), RunText, Position, Line, Column);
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
    const TSqlRunText text = RunTextLines(Selection);
    QStringList lines;
    lines.reserve(text.lineCount());
    if (Breaks)
        Breaks->clear();
    for (qsizetype i = 0; i < text.lineCount(); ++i) {
        lines << text.line(i).toString();
        if (Breaks)
            Breaks->append(QStringView(text.Text).mid(text.Ends[size_t(i)], text.breakEnd(i) - text.Ends[size_t(i)]).toString());
    }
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

QString StatementRunText(QString Text, bool Rows, db::AnalyzedSql &Analysis)
{
    // EndsWithSemicolon, from what the analysis read: the last token is a ";" with nothing
    // after it but white space.
    const qsizetype semicolon = Analysis.info.trailingSemicolon;
    if (semicolon < 0 || !(Rows || DropsTrailingSemicolon(Analysis.info.kind, Text, true)))
        return Text;
    // WithoutTrailingSemicolon: trimmed at both ends, then the ";" dropped; cut in place.
    qsizetype from = 0;
    while (from < semicolon && Text.at(from).isSpace())
        ++from;
    bool sqlSpace = true; // what was trimmed is white space to the server too
    for (qsizetype i = 0; i < from && sqlSpace; ++i)
        sqlSpace = db::isSqlSpace(Text.at(i));
    if (sqlSpace) {
        Analysis = Analysis.cutTo(Text, from, semicolon);
        return Text;
    }
    const db::SqlLexOptions options = Analysis.options;
    const bool params = Analysis.paramsRead;
    Analysis = db::AnalyzedSql(); // its texts share Text's buffer
    Text.truncate(semicolon);
    Text.remove(0, from);
    Analysis = db::analyzeSql(Text, options, params);
    return Text;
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
