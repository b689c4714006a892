#pragma once
// Writing a value into SQL text that the program runs: the one routine for a name or text of
// the catalog or of the user wherever it goes, by the token it stands in. A value never ends
// the token it stands in and never becomes a token of its own that the text did not hold:
// - inside a quoted name ("…", U&"…") a double quote is doubled, and in U&"…" its escape
//   character too;
// - inside a literal ('…', N'…', B'…', X'…', E'…', U&'…') a single quote is doubled, a
//   backslash where it escapes (E'…', and '…' or N'…' with standard_conforming_strings off),
//   and in U&'…' its escape character;
// - inside a comment ("--" to the line's end, "/* … */") a control character (a line break
//   ends a "--" comment) and a "/" or "*" that would open or close a block comment together
//   with the character beside it are written as \xNN, the comment being for a reader only;
// - between tokens a name is written as an identifier by the server's rule (QuoteIdentifier);
//   a value glued to the letters of a word around it (a name the text makes up, "&NAME_old")
//   only when it is letters, digits and "_"; any other text only when it reads as whole
//   tokens without a statement's end, a comment, an unclosed quote or parenthesis or a line
//   break, so that it can never end the statement, comment out its rest or start another;
// - a dollar-quoted body gets a tag its text does not hold (DollarQuoted).
#include "platform/db/dbsqllex.h"

#include <QString>
#include <QStringView>
#include <optional>

// The token a value stands in.
enum class TSqlSlot {
    Code,         // between the tokens of a statement
    QuotedName,   // inside "…"
    String,       // inside '…'
    LineComment,  // behind "--", up to the line's end
    BlockComment, // inside "/* … */"
};

struct TSqlPlace {
    TSqlSlot Slot = TSqlSlot::Code;
    bool Backslash = false; // String: a backslash escapes the next character
    QChar UnicodeEscape;    // U&"…", U&'…': the escape character (null for other tokens)
    // The text right before and right after the value (a few characters, empty at an end of
    // the text): a comment's "/" and "*" and a word's letters count together with them.
    QString Before, After;
};

// What a value standing between tokens is: a name, written as an identifier; a text (a type
// word, a number, a signature) written as it stands where it reads as whole tokens; or SQL the
// user wrote for that place (an expression), which may hold comments and line breaks: written
// as it stands where it reads as whole tokens, a "--" comment at its end ended by a line break
// so that it never comments out the text after it.
enum class TSqlValueKind { Name, Text, Sql };

// The text that stands for Value at Place. Nothing when the value cannot stand there (between
// tokens only, see above): the caller refuses and says which value cannot be placed.
std::optional<QString> PlaceSqlValue(const QString &Value, TSqlValueKind Kind, const TSqlPlace &Place);

// True when the value at Place is glued to the letters of a word before or after it: part of a
// word that the text makes up.
bool InWord(const TSqlPlace &Place);

// The place of the character Text[At] as the lexer reads Text with Options: the token that holds
// it inside (not at its start), with the prefix of a literal or quoted name and the escape
// character of its UESCAPE clause; Code when no such token holds it. A body left open ($tag$ …
// to the end) is read as the SQL it holds. Before and After are left empty for the caller.
TSqlPlace SqlPlaceAt(QStringView Text, qsizetype At, db::SqlLexOptions Options = {});

// Body as a dollar-quoted literal: Tag itself ("$$", "$f$") when the body holds no text that
// would close it early, else Tag's name with a number ("$$" becomes "$q$", "$q1$", …; "$f$"
// becomes "$f1$", …). The body means the same under any tag.
QString DollarQuoted(const QString &Body, const QString &Tag);

// A value for a reader inside a comment, written as PlaceSqlValue writes it there (control
// characters and a comment's "/*" and "*/" as \xNN).
QString SqlCommentText(const QString &Value);
