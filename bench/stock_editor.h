#pragma once
// The peer of the SQL editor's benchmarks: a plain QScintilla editor with QScintilla's own SQL
// lexer (Scintilla's compiled one) given the program's reserved words.
#include "core/kdreserve.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QStringList>

namespace bench {

// The reserved words as the stock lexer takes them: lower case, blank-separated.
inline QByteArray stockKeywords(const QStringList &words)
{
    return words.join(QLatin1Char(' ')).toLower().toUtf8();
}

// Makes `memo` the stock editor: UTF-8 text, the SQL lexer, the keywords.
inline void makeStockSqlEditor(QsciScintilla &memo, const QByteArray &keywords)
{
    memo.setUtf8(true);
    auto *lexer = new QsciLexerSQL(&memo);
    memo.setLexer(lexer);
    memo.SendScintilla(QsciScintillaBase::SCI_SETKEYWORDS, 0UL, keywords.constData());
}

} // namespace bench
