// Comment stripping and first-statement cut of SQL text held as lines. Where a literal, a
// quoted name, a dollar-quoted body or a comment begins and ends is the shared lexer's
// reading of the lines joined by line breaks; this unit keeps the line rules: the REM lines
// at both ends, the trimming of every line, the blank a removed block comment leaves and the
// cut at the first ";".
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "platform/db/dbsqllex.h"

#include <algorithm>
#include <vector>

using db::SqlToken;
using db::SqlTokenKind;

bool IsRemarkLine(QStringView Trimmed)
{
    // The word compared in place, its ASCII letters without regard to case (no upper-case
    // copy of the line: every statement of a run is looked at twice). No other character
    // turns into one of these letters in upper case, so this is what comparing the
    // upper-cased line gave.
    auto remWord = [&Trimmed](QLatin1StringView w) {
        if (Trimmed.size() < w.size())
            return false;
        for (qsizetype i = 0; i < w.size(); ++i) {
            char16_t c = Trimmed.at(i).unicode();
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - 32);
            if (c != char16_t(w.at(i).unicode()))
                return false;
        }
        return Trimmed.size() == w.size() || IsBlankChar(Trimmed.at(w.size()));
    };
    return remWord(QLatin1StringView("REM")) || remWord(QLatin1StringView("REMARK"));
}

bool IsBlankOrRemarkLine(QStringView Line)
{
    qsizetype b = 0, e = Line.size();
    while (b < e && IsBlankChar(Line.at(b)))
        ++b;
    while (e > b && IsBlankChar(Line.at(e - 1)))
        --e;
    return b == e || IsRemarkLine(Line.mid(b, e - b));
}

TLineSpan NonBlankLineSpan(const QStringList &Lines)
{
    return NonBlankLineSpan(Lines.size(), [&Lines](qsizetype i) { return QStringView(Lines.at(i)); });
}

TLineSpan NonBlankLineSpan(qsizetype Count, const std::function<QStringView(qsizetype)> &Line)
{
    TLineSpan span{0, Count};
    while (span.First < span.End && IsBlankOrRemarkLine(Line(span.First)))
        ++span.First;
    while (span.End > span.First && IsBlankOrRemarkLine(Line(span.End - 1)))
        --span.End;
    return span;
}

namespace {

bool IsQuote(const SqlToken &t)
{
    return t.FKind == SqlTokenKind::String || t.FKind == SqlTokenKind::QuotedName || t.FKind == SqlTokenKind::Dollar;
}

} // namespace

void StripSQLComments(QStringList &Lines, bool Mode)
{
    qsizetype lead = 0;
    while (lead < Lines.size() && IsBlankOrRemarkLine(Lines.at(lead)))
        ++lead;
    Lines.erase(Lines.begin(), Lines.begin() + lead);
    while (!Lines.isEmpty() && IsBlankOrRemarkLine(Lines.last()))
        Lines.removeLast();
    if (Lines.isEmpty())
        return;

    // The lines as one text, each break a LF, read once.
    QString text;
    std::vector<qsizetype> starts;
    starts.reserve(size_t(Lines.size()));
    for (qsizetype li = 0; li < Lines.size(); ++li) {
        if (li > 0)
            text += u'\n';
        starts.push_back(text.size());
        text += Lines.at(li);
    }
    // (A literal continued over line breaks is one quote: kept whole with the white space and
    // comments between its parts, as it is one token of the text.)
    const std::vector<SqlToken> tokens = db::lexSql(text);
    const size_t count = tokens.size();

    size_t k = 0; // the first token that reaches the current line
    for (qsizetype li = 0; li < Lines.size(); ++li) {
        const qsizetype ls = starts[size_t(li)];
        const qsizetype le = ls + Lines.at(li).size();
        while (k < count && tokens[k].End() < ls)
            ++k;
        // A literal, quoted name or body that runs over a line break keeps the blanks next
        // to it; elsewhere the ends of a line are trimmed.
        const bool quoteAtStart = li > 0 && k < count && tokens[k].FStart < ls && IsQuote(tokens[k]);
        qsizetype left = ls, right = le;
        if (!quoteAtStart)
            while (left < right && IsBlankChar(text.at(left)))
                ++left;
        while (right > left && IsBlankChar(text.at(right - 1)))
            --right;

        QString out;
        out.reserve(right - left);
        bool cutLine = false, cutAll = false;
        qsizetype j = left;
        size_t t = k;
        while (j < right) {
            while (t < count && tokens[t].End() <= j)
                ++t;
            if (t >= count || tokens[t].FStart > j) {
                // White space between tokens.
                const qsizetype e = t < count ? qMin(tokens[t].FStart, right) : right;
                out += QStringView(text).mid(j, e - j);
                j = e;
                continue;
            }
            const SqlToken &tok = tokens[t];
            if (tok.FKind == SqlTokenKind::LineComment) {
                // A comment ended by a line break the line holds (a lone CR) goes alone;
                // otherwise it ends the line.
                if (tok.End() < right) {
                    j = tok.End();
                    continue;
                }
                cutLine = true;
                break;
            }
            if (tok.FKind == SqlTokenKind::BlockComment) {
                if (tok.End() > right) // it goes on behind this line
                    break;
                j = tok.End();
                // The comment separated what stands on both sides of it: a blank takes its
                // place, so "1/*c*/AS" does not become "1AS".
                if (!out.isEmpty() && !IsBlankChar(out.back()) && j < right && !IsBlankChar(text.at(j)))
                    out += u' ';
                continue;
            }
            if (Mode && tok.FKind == SqlTokenKind::Punct && text.at(tok.FStart) == u';') {
                cutAll = true;
                break;
            }
            const qsizetype e = qMin(tok.End(), right);
            out += QStringView(text).mid(j, e - j);
            j = e;
        }
        if (!cutLine && !cutAll) {
            // Still inside a quote at the line end: its blanks there belong to it.
            while (t < count && tokens[t].End() < le)
                ++t;
            const bool quoteAtEnd = t < count && tokens[t].FStart < le && IsQuote(tokens[t])
                                    && (tokens[t].End() > le || tokens[t].FOpen);
            if (quoteAtEnd)
                out += QStringView(text).mid(right, le - right);
        }
        Lines[li] = out;
        if (cutAll) {
            Lines.erase(Lines.begin() + li + 1, Lines.end());
            return;
        }
    }
}

namespace {

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Calls Gap(from, to, afterLineComment) for the white space before, between and after the
// tokens that Next(token) gives one by one (false after the last) of a text of Size characters.
template <class Next, class Fn>
void ForEachGapOf(qsizetype Size, Next NextToken, Fn Gap)
{
    SqlToken t{};
    qsizetype from = 0;
    bool comment = false;
    while (NextToken(t)) {
        Gap(from, t.FStart, comment);
        from = t.End();
        comment = t.FKind == SqlTokenKind::LineComment;
    }
    Gap(from, Size, comment);
}

// The same of the tokens of Text, read one by one: no list of them is kept.
template <class Fn>
void ForEachGap(QStringView Text, Fn Gap)
{
    db::SqlLexer lexer(Text);
    ForEachGapOf(Text.size(), [&lexer](SqlToken &t) { return lexer.next(t); }, Gap);
}

// SqlTextJoinedLines with the gaps between Text's tokens given by ForGaps(gap).
template <class Gaps>
QString JoinedLines(QStringView Text, QStringView End, Gaps ForGaps)
{
    // Written through a pointer into room for the longest outcome (every character a break
    // that becomes End), then cut to what was written: no append checks its room each time.
    QString out(Text.size() * std::max<qsizetype>(1, End.size()), Qt::Uninitialized);
    QChar *const first = out.data();
    QChar *to = first;
    const QChar *const from = Text.data();
    qsizetype done = 0;
    ForGaps([&](qsizetype gap, qsizetype gapEnd, bool) {
        for (qsizetype i = gap; i < gapEnd; ++i) {
            const QChar c = from[i];
            if (!IsLineBreak(c))
                continue;
            to = std::copy(from + done, from + i, to);
            to = std::copy(End.begin(), End.end(), to);
            if (c == u'\r' && i + 1 < gapEnd && from[i + 1] == u'\n')
                ++i;
            done = i + 1;
        }
    });
    to = std::copy(from + done, from + Text.size(), to);
    out.truncate(to - first);
    return out;
}

} // namespace

QString SqlTextJoinedLines(QStringView Text, QStringView End)
{
    return JoinedLines(Text, End, [Text](auto Gap) { ForEachGap(Text, Gap); });
}

QString SqlTextJoinedLines(QStringView Text, const std::vector<SqlToken> &Tokens, QStringView End)
{
    return JoinedLines(Text, End, [&Tokens, Text](auto Gap) {
        auto next = Tokens.begin();
        ForEachGapOf(
            Text.size(),
            [&](SqlToken &t) {
                if (next == Tokens.end())
                    return false;
                t = *next++;
                return true;
            },
            Gap);
    });
}

QStringList SqlTextLines(QStringView Text)
{
    QStringList lines;
    qsizetype start = 0;
    ForEachGap(Text, [&](qsizetype from, qsizetype to, bool) {
        for (qsizetype i = from; i < to; ++i) {
            if (!IsLineBreak(Text.at(i)))
                continue;
            lines << Text.mid(start, i - start).toString();
            if (Text.at(i) == u'\r' && i + 1 < to && Text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    });
    lines << Text.mid(start).toString();
    return lines;
}

QString SqlTextOnOneLine(QStringView Text)
{
    QString out;
    out.reserve(Text.size());
    qsizetype done = 0;
    bool endsInComment = false;
    ForEachGap(Text, [&](qsizetype from, qsizetype to, bool afterComment) {
        endsInComment = afterComment && to == Text.size();
        const QStringView gap = Text.mid(from, to - from);
        if (afterComment || !(gap.contains(u'\n') || gap.contains(u'\r')))
            return;
        out += Text.mid(done, from - done);
        out += u' ';
        done = to;
    });
    out += Text.mid(done);
    out = TrimBlanks(out);
    // A "--" comment at the end keeps a line break behind it: what follows is no comment.
    if (endsInComment)
        out += u'\n';
    return out;
}

bool SqlEndsInLineComment(QStringView Text)
{
    const std::vector<SqlToken> tokens = db::lexSql(Text);
    return !tokens.empty() && tokens.back().FKind == SqlTokenKind::LineComment;
}

bool SqlIsParenthesized(QStringView Text)
{
    const std::vector<SqlToken> tokens = db::lexSql(Text);
    auto punct = [&](const SqlToken &t, QChar c) { return t.FKind == SqlTokenKind::Punct && Text.at(t.FStart) == c; };
    if (tokens.size() < 2 || !punct(tokens.front(), u'(') || tokens.back().FOpen)
        return false;
    int depth = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (punct(tokens[k], u'('))
            ++depth;
        else if (punct(tokens[k], u')') && --depth == 0)
            return k + 1 == tokens.size();
    }
    return false;
}

QStringList WithoutOrReplace(const QStringList &Lines)
{
    const QString text = Lines.join(QLatin1Char('\n'));
    const std::vector<db::SqlToken> tokens = db::lexSql(text);
    auto isComment = [](const db::SqlToken &t) {
        return t.FKind == db::SqlTokenKind::LineComment || t.FKind == db::SqlTokenKind::BlockComment;
    };
    // The index of the next token after i that is no comment; tokens.size() at the end.
    auto nextWord = [&](size_t i) {
        for (++i; i < tokens.size() && isComment(tokens[i]); ++i) {
        }
        return i;
    };
    auto isWord = [&](size_t i, QLatin1String word) {
        return i < tokens.size() && tokens[i].FKind == db::SqlTokenKind::Word && db::sqlTokenKey(text, tokens[i]) == word;
    };
    QString out;
    qsizetype copied = 0;
    bool statementStart = true;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const db::SqlToken &t = tokens[i];
        if (isComment(t))
            continue;
        const bool start = statementStart;
        statementStart = t.FKind == db::SqlTokenKind::Punct && text.at(t.FStart) == QLatin1Char(';');
        if (!start || !isWord(i, QLatin1String("CREATE")))
            continue;
        const size_t orAt = nextWord(i);
        const size_t replaceAt = nextWord(orAt);
        if (!isWord(orAt, QLatin1String("OR")) || !isWord(replaceAt, QLatin1String("REPLACE")))
            continue;
        // "OR REPLACE" and the blanks after it go; the line breaks among them stay.
        const qsizetype from = tokens[orAt].FStart;
        qsizetype to = tokens[replaceAt].End();
        while (to < text.size() && (text.at(to) == QLatin1Char(' ') || text.at(to) == QLatin1Char('\t')))
            ++to;
        out += text.mid(copied, from - copied);
        out += QString(text.mid(from, to - from).count(QLatin1Char('\n')), QLatin1Char('\n'));
        copied = to;
        i = replaceAt;
    }
    if (copied == 0)
        return Lines;
    out += text.mid(copied);
    return SqlTextLines(out);
}
