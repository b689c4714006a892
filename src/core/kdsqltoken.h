#pragma once
// The tokens of SQL text as the PostgreSQL server reads them, from the data layer's lexer
// (words, numbers, parameters, string literals with their E, B, X, N and U& prefixes, quoted
// names, dollar-quoted bodies, comments, operators and punctuation; white space is no token),
// and the routine bodies the formatter lays out. The formatter uses them to prove that its
// result holds the tokens of its input; the tests and the fuzz targets use them to check the
// same.
#include "platform/db/dbsqllex.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

struct TFormatOption;

namespace kdsqltoken {

// The data layer's token (platform/db/dbsqllex.h): the one token type of every SQL text routine.
using TTokenKind = db::SqlTokenKind;
using TToken = db::SqlToken;

// The tokens of Text in order. An unclosed literal, name, body or comment runs to the end.
// Options: the session's string rule (standard_conforming_strings), as the text will run.
std::vector<TToken> Tokenize(QStringView Text, db::SqlLexOptions Options = {});

// The same, with the body of every LANGUAGE plpgsql or LANGUAGE sql routine (CREATE
// FUNCTION / PROCEDURE, and DO, whose language is plpgsql unless named) in dollar quotes
// split into its opening tag, the tokens of its content and its closing tag.
std::vector<TToken> TokenizeRoutines(QStringView Text, db::SqlLexOptions Options = {});

// Start positions of the opening and closing tags of those bodies, ascending.
std::vector<qsizetype> RoutineBodyTags(QStringView Text);

// The token as compared: words and numbers in upper case (the server folds their case),
// the prefix of a string in upper case; everything else exactly as written.
QString TokenKey(QStringView Text, const TToken &Token);

// TokenKey(A, TokenA) == TokenKey(B, TokenB), without building either key.
bool SameTokenKey(QStringView A, const TToken &TokenA, QStringView B, const TToken &TokenB);

// The keys of TokenizeRoutines(Text), comments included.
QStringList TokenKeys(QStringView Text);

// True when B reads as the same text as A: the same token keys, and string literals
// continued over a line break (which the server joins) in the same places.
bool SameStatementText(QStringView A, QStringView B, db::SqlLexOptions Options = {});
// The same with A's tokens (TokenizeRoutines(A, Options)) at hand.
bool SameStatementText(QStringView A, const std::vector<TToken> &TokensA, QStringView B, db::SqlLexOptions Options = {});

// True when the two tokens would not be read as these two tokens if written together.
bool NeedBlankBetween(QStringView Left, QStringView Right, db::SqlLexOptions Options = {});

} // namespace kdsqltoken
