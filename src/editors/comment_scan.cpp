/*
 * Finds the lines of a definition that carry comments and colours such lines character by
 * character. CommentLines splits the text and passes one state variable through ScanCommentLine
 * from line to line, which is how a block comment or literal spanning several lines is followed.
 * The state saved with each found line lets CommentLineColours colour it later without the lines
 * before it. Both scanners use Quote, so a marker inside a literal is ignored by both alike.
 */
#include "editors/comment_scan.h"

#include "core/kdsub_service.h"

namespace {

const QColor kGreen(0, 128, 0);
const QColor kBlack(0, 0, 0);

// An index past the end is simply no match, so a marker's first character may be the last of the
// line.
bool At(QStringView s, qsizetype i, char16_t c)
{
    return i < s.size() && s.at(i) == QChar(c);
}

// Quotes switch between program text and a literal or a quoted name; other states keep them.
void Quote(QChar c, int &State)
{
    // A quote acts only on its own kind: in 'a"b' the double quote meets csLiteral and changes
    // nothing, and the last single quote still closes the literal.
    if (c == u'"') {
        if (State == csProgram)
            State = csQuotedName;
        else if (State == csQuotedName)
            State = csProgram;
    } else if (c == u'\'') {
        if (State == csProgram)
            State = csLiteral;
        else if (State == csLiteral)
            State = csProgram;
    }
}

} // namespace

bool ScanCommentLine(QStringView Line, int &State)
{
    // The comment markers and quotes are ASCII, so a wide character can never be taken for
    // one of them (a UTF-16 text has no trail bytes to skip).
    bool counts = false;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line.at(i);
        if (State == csBlock && c == u'*' && At(Line, i + 1, u'/')) {
            State = csProgram;
            ++i;
            counts = true;
        } else if (State == csProgram && c == u'-' && At(Line, i + 1, u'-')) {
            State = csLine;
            ++i;
            counts = true;
        } else if (State == csProgram && c == u'/' && At(Line, i + 1, u'*')) {
            State = csBlock;
            ++i;
            counts = true;
        } else {
            Quote(c, State);
        }
    }
    // A line wholly inside a block comment has no marker of its own but still counts.
    return counts || State == csBlock;
}

QList<TCommentLine> CommentLines(const QString &Definition, const std::function<bool(int)> &Poll)
{
    QList<TCommentLine> lines;
    int state = csProgram;
    int number = 0;
    const QStringView text(Definition);
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        ++number;
        if (Poll && number % 4096 == 0 && Poll(number))
            break;
        const QStringView line = text.mid(start, end - start);
        const int startState = state;
        // A line comment ends with its line. The state saved just above can still be csLine, which
        // CommentLineColours also takes as program text.
        if (state == csLine)
            state = csProgram;
        if (ScanCommentLine(line, state))
            lines.append({number, line.toString(), startState});
        if (end >= text.size())
            break;
        start = end + (text.at(end) == u'\r' && end + 1 < text.size() && text.at(end + 1) == u'\n' ? 2 : 1);
        if (start == text.size())
            break; // a final line break ends the last line; no empty line after it
    }
    return lines;
}

QList<QColor> CommentLineColours(QStringView Text, int StartState)
{
    QList<QColor> colours;
    int state = StartState == csLine ? csProgram : StartState;
    qsizetype n = 0;
    while (n < Text.size() && Text.at(n) != u'\r' && Text.at(n) != u'\n')
        ++n;
    colours.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text.at(i);
        if (state == csBlock) {
            colours.append(kGreen);
            if (c == u'*' && i + 1 < n && Text.at(i + 1) == u'/') {
                colours.append(kGreen);
                ++i;
                state = csProgram;
            }
        } else if (state == csProgram && c == u'-' && i + 1 < n && Text.at(i + 1) == u'-') {
            // Fills from the first dash to the end: "x -- y" gets two black entries and four green
            // ones.
            while (colours.size() < n)
                colours.append(kGreen);
            break;
        } else if (state == csProgram && c == u'/' && i + 1 < n && Text.at(i + 1) == u'*') {
            colours.append(kGreen);
            colours.append(kGreen);
            ++i;
            state = csBlock;
        } else {
            colours.append(kBlack);
            Quote(c, state);
        }
    }
    return colours;
}

// The result runs from 1 to the tab width, never 0. With width 4, "abc" gives 1, "abcd" gives 4,
// and "a", TAB, "b" ends at column 5 and gives 3.
int TabFill(QStringView Text, int TabWidth)
{
    // A width of zero or less becomes 1, which keeps the remainders below from dividing by zero.
    const int width = TabWidth > 0 ? TabWidth : 1;
    int column = 0;
    for (const QChar c : Text) {
        if (c == u'\t')
            column += width - column % width;
        else if (c.unicode() >= 0x80 && IsDoubleByteChar(QString(c), 1))
            column += 2;
        else
            ++column;
    }
    return width - column % width;
}
