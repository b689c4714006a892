/*
 * Turns rows of SQL text and a caret or selection into words, name chains and changed rows,
 * through functions that keep no state between calls. For completion, CodeAssistToken cuts the
 * chain of names ending at the caret out of a row, SplitAssistToken lexes that text again to part
 * the finished names from the one being typed, and FilterCandidates narrows captions by a filter.
 * The comment toggle asks RowsCommented once for the whole range and then edits row by row. WordAt
 * and TokenStringStatsPack scan characters directly instead of using the SQL lexer.
 */
#include "core/kdassist.h"

#include "core/kdsub_text.h"
#include "platform/db/dbsqllex.h"

#include <vector>

namespace kdassist {

namespace {

bool IsDelimiter(QChar c, bool withDot)
{
    switch (c.unicode()) {
    case ' ': case '(': case ')': case '%': case ';': case ',': case '+': case '-':
    case '<': case '>': case '{': case '}': case '[': case ']': case '"': case '\'':
    case '\r': case '\n': case '\t':
        return true;
    case '.':
        return withDot;
    default:
        return false;
    }
}

// 1-based character access; positions outside the row read as an empty character.
QChar At(const QString &s, int pos)
{
    // The empty character is U+0000, which IsDelimiter does not count as a delimiter, so a loop
    // that scans with At needs its own bound check or it would run past the row.
    return (pos >= 1 && pos <= s.size()) ? s.at(pos - 1) : QChar();
}

int ExpandedLength(const QString &row, int tabWidth)
{
    // A tab advances to the next multiple of tabWidth: with width 8, "ab", a tab and "c" go 2, 8,
    // 9. A width of 0 counts a tab as one character and so avoids dividing by zero.
    int n = 0;
    for (QChar c : row) {
        if (c == QLatin1Char('\t') && tabWidth > 0)
            n = (n / tabWidth + 1) * tabWidth;
        else
            ++n;
    }
    return n;
}

QString LeftTrimControl(const QString &s)
{
    int i = 0;
    while (i < s.size() && s.at(i).unicode() <= 0x20)
        ++i;
    return s.mid(i);
}

} // namespace

bool IsWordDelimiter(QChar c) { return IsDelimiter(c, true); }

bool WordAt(const QString &row, int column, int *start, int *length)
{
    if (column <= 0 || row.isEmpty() || column > row.size())
        return false;
    if (IsWordDelimiter(At(row, column)))
        return false;
    // s and e are 1-based, with e ending one past the word. For "ab.cd" and column 4, s stays at 4
    // because the dot is before it and e reaches 6, giving start 3 and length 2.
    int s = column;
    while (s > 1 && !IsWordDelimiter(At(row, s - 1)))
        --s;
    int e = s;
    while (e <= row.size() && !IsWordDelimiter(At(row, e)))
        ++e;
    *start = s - 1;
    *length = e - s;
    return true;
}

namespace {

using db::SqlToken;
using db::SqlTokenKind;

bool IsNameToken(const SqlToken &t)
{
    return t.FKind == SqlTokenKind::Word || t.FKind == SqlTokenKind::QuotedName;
}

bool IsDotToken(QStringView text, const SqlToken &t)
{
    return t.FKind == SqlTokenKind::Punct && t.FLength == 1 && text.at(t.FStart) == u'.';
}

} // namespace

TAssistToken CodeAssistToken(const QString &row, int caretColumn)
{
    TAssistToken t;
    t.PrefixStart = caretColumn;
    if (caretColumn <= 0 || row.isEmpty())
        return t;
    const int caret = qMin<int>(caretColumn, int(row.size()));
    // Only the text left of the caret is lexed, so a quoted name whose closing quote lies to the
    // right comes out as one still open.
    const QStringView before = QStringView(row).left(caret);
    const std::vector<SqlToken> tokens = db::lexSql(before);
    if (tokens.empty() || tokens.back().End() != caret)
        return t; // the caret follows white space (or nothing)
    // From the last token back: the part being typed (a name) or a ".", then "." and names
    // that touch each other.
    qsizetype k = qsizetype(tokens.size()) - 1;
    const SqlToken &last = tokens[size_t(k)];
    const bool typing = IsNameToken(last);
    if (!typing && !IsDotToken(before, last))
        return t;
    qsizetype first = k;
    // The walk alternates between dot and name. After "x = a." it takes the dot, then "a", and
    // stops at the blank, so the text is "a." and PrefixStart stays at the caret; for "a.b" it is
    // "a.b" with PrefixStart 2.
    bool wantDot = typing;
    while (first > 0) {
        const SqlToken &prev = tokens[size_t(first - 1)];
        if (prev.End() != tokens[size_t(first)].FStart)
            break;
        if (wantDot ? !IsDotToken(before, prev) : !(IsNameToken(prev) && !prev.FOpen))
            break;
        --first;
        wantDot = !wantDot;
    }
    t.Text = before.mid(tokens[size_t(first)].FStart).toString();
    if (typing) {
        t.PrefixStart = int(last.FStart);
        // The one name character right of the caret joins a bare word being typed.
        if (last.FKind == SqlTokenKind::Word && caret < row.size() && db::isSqlIdentChar(row.at(caret)))
            t.Text += row.at(caret);
    }
    return t;
}

TAssistChain SplitAssistToken(const QString &Token, const TNameLength &Length)
{
    TAssistChain c;
    const std::vector<SqlToken> tokens = db::lexSql(Token);
    if (tokens.empty())
        return c;
    size_t k = 0;
    // A leading "." stands after an empty first part (a table without an alias).
    if (IsDotToken(Token, tokens[0])) {
        c.Parts << QString();
        k = 1;
        if (k == tokens.size()) {
            c.Ok = true;
            return c;
        }
    }
    // Each round takes a name and the dot after it. "s.t.c" gives the parts s and t with prefix
    // "c"; "s.t." gives the same parts and no prefix. A name out of place drops the parts gathered
    // so far.
    for (; k < tokens.size(); k += 2) {
        const SqlToken &n = tokens[k];
        if (!IsNameToken(n))
            return {};
        const QString text = Token.mid(n.FStart, n.FLength);
        const bool lastName = k + 1 == tokens.size();
        if (lastName) {
            // The part being typed: a bare word as typed, a quoted one by its inside.
            c.HasPrefix = true;
            if (n.FKind == SqlTokenKind::QuotedName) {
                qsizetype pos = text.indexOf(u'"');
                c.Prefix = ReadQuotedText(text, pos);
            } else {
                c.Prefix = text;
            }
            c.Ok = true;
            return c;
        }
        const TSqlName part = ReadSqlName(text, Length);
        if (!part.Ok() || part.Parts.size() != 1 || !IsDotToken(Token, tokens[k + 1]))
            return {};
        c.Parts << part.Name();
        if (k + 2 == tokens.size()) {
            c.Ok = true; // ends with "."
            return c;
        }
    }
    return c;
}

bool RowsCommented(const QStringList &rows, const TCommentToggle &opt)
{
    if (rows.isEmpty())
        return false;
    for (const QString &r : rows) {
        const QString part = opt.BoxMode ? r.mid(opt.BoxLeft) : r;
        if (!LeftTrimControl(part).startsWith(QLatin1String("--")))
            return false;
    }
    return true;
}

QStringList ToggleLineComments(const QStringList &rows, const TCommentToggle &opt,
                               const QVector<bool> &changeable)
{
    // Decided before any row changes, so a mixed range gets one more marker throughout: "--a" and
    // "b" become "----a" and "--b", and the next toggle restores them.
    const bool commented = RowsCommented(rows, opt);
    const QString marker = QStringLiteral("--");
    QStringList out;
    out.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QString r = rows.at(i);
        // Rows past the end of changeable may change, which makes the default empty vector allow
        // every row.
        bool may = i >= changeable.size() || changeable.at(i);
        if (opt.BoxMode) {
            if (r.size() <= opt.BoxLeft)
                may = false;
            if (may && opt.WrapByte > 0) {
                // The width is measured on a copy holding the marker because a later tab can
                // absorb it: with tab width 8, "a", a tab and "b" are 9 wide with or without "--"
                // in front.
                QString probe = r;
                probe.insert(opt.BoxLeft, marker);
                may = ExpandedLength(probe, opt.TabWidth) < opt.WrapByte;
            }
            if (may) {
                if (commented) {
                    const int at = r.indexOf(marker, opt.BoxLeft);
                    if (at >= 0)
                        r.remove(at, 2);
                } else {
                    r.insert(opt.BoxLeft, marker);
                }
            }
        } else {
            if (may && opt.WrapByte > 0)
                may = ExpandedLength(r, opt.TabWidth) + opt.TabWidth < opt.WrapByte;
            if (may) {
                if (commented) {
                    // When commented is set, only blanks and control characters precede the row's
                    // first "--", so the first match is the leading marker and not one further
                    // along.
                    const int at = r.indexOf(marker);
                    if (at >= 0)
                        r.remove(at, 2);
                } else {
                    r.prepend(marker);
                }
            }
        }
        out << r;
    }
    return out;
}

bool IsStatsPackChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '1' && u <= '9')
        || u == '(' || u == ')' || u == '-';
}

QString TokenStringStatsPack(const QString &line, int tokenStart, int tokenLength)
{
    const int n = line.size();
    tokenStart = qBound(0, tokenStart, n);
    int e = qBound(tokenStart, tokenStart + tokenLength, n);
    while (e < n) {
        const QChar c = line.at(e);
        if (IsStatsPackChar(c)) {
            ++e;
        } else if (c == QLatin1Char(' ') && e + 1 < n && IsStatsPackChar(line.at(e + 1))) {
            // A single blank is crossed only together with a keyword character after it, so the
            // text never gains a trailing blank. From "db" in "x db file  y" the token grows to
            // "db file" and stops at the double blank.
            e += 2;
        } else {
            break;
        }
    }
    return line.left(tokenStart) + line.mid(tokenStart, e - tokenStart);
}

QString QuoteForInsert(const QString &name)
{
    // The shared quoting rule, with the lower-case option off: only names that need the
    // quotes get them.
    return QuoteIdentifier(name, false);
}

QVector<int> FilterCandidates(const QStringList &captions, const QString &filter)
{
    const QString f = TrimControl(filter);
    QVector<int> out;
    out.reserve(captions.size());
    for (int i = 0; i < captions.size(); ++i)
        if (f.isEmpty() || captions.at(i).startsWith(f, Qt::CaseInsensitive))
            out << i;
    return out;
}

QString ConvertCase(const QString &text, bool upper)
{
    // QChar converts one UTF-16 unit to one unit, so "ß" stays as it is in upper case instead of
    // becoming "SS".
    QString out = text;
    for (QChar &c : out)
        c = upper ? c.toUpper() : c.toLower();
    return out;
}

} // namespace kdassist
