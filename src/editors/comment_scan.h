#pragma once
// The comment lines of a routine's definition: a line scanner that follows literals, quoted
// names and block comments across lines, the list of a definition's comment lines, the colour
// of every character of such a line as the comment check draws it, and the blanks a TAB
// expands to after a text.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>
#include <functional>

// Where the scanner stands at the start or end of a line.
enum TCommentScanState : int {
    csProgram = 0,      // program text
    csBlock = 1,        // inside a block comment
    csLine = 2,         // inside a line comment
    csLiteral = 3,      // inside a text literal (single quotes)
    csQuotedName = 4,   // inside a quoted name (double quotes)
};

// Scans one line from State and leaves State where the line ends. True when a comment starts
// on the line ("--" or "/*" outside literals and quoted names), a block comment ends on it, or
// the line ends inside a block comment. Doubled quotes leave and re-enter the literal; block
// comments do not nest; no other quoting form is recognised.
bool ScanCommentLine(QStringView Line, int &State);

// One comment line of a definition.
struct TCommentLine {
    int Line = 0;        // from 1
    QString Text;        // the whole line
    int StartState = 0;  // the scanner state at its start (a line comment counts as program text)
    bool operator==(const TCommentLine &) const = default;
};

// The comment lines of one definition, split at CR LF, CR or LF. The scan starts in program
// text for every definition, so a literal one routine leaves open hides nothing of the next.
// Poll (may be empty) is called every few thousand lines with the line number; true stops the
// scan (the lines found so far are returned).
QList<TCommentLine> CommentLines(const QString &Definition, const std::function<bool(int)> &Poll = {});

// The colour of every character of a comment line as drawn from StartState: comment text and
// its markers green (0, 128, 0), everything else black; a block comment open at the start is
// green until its "*/". The result has one entry per character up to the first CR or LF.
QList<QColor> CommentLineColours(QStringView Text, int StartState);

// The blanks a TAB expands to after Text with tab stops every TabWidth columns: a character
// that is double-byte in the program's ANSI code page takes two columns, a TAB runs to the
// next stop, anything else takes one.
int TabFill(QStringView Text, int TabWidth);
