#pragma once
// The results a block of the user's still reads from. A row-returning statement typed inside a
// block (the text's own BEGIN, or the connection window's block when changes are not committed
// one by one) is read from a cursor of that block, whose rows the server computes only as they
// are fetched; the block's end closes it. psql reads every row of a statement before it sends
// the next one, so its block stores (or undoes) what every row did: whatever ends the block here
// (a COMMIT or ROLLBACK of the menus, of the options dialog, of a close's question, typed in the
// SQL window) reads those results to their end first (TkdForm::ReadBlockResults).
#include <QStringList>

class TkdConnForm;

// Every child window's results that still read from a cursor of Form's open block, read to
// their end. Returns what the reads that failed said (each naming its result); empty when all
// were read (or none was left).
QStringList ReadBlockResultsOf(TkdConnForm *Form);

// The same, before a block's end that the user asked for outside a run of statements: the
// failures are shown in one warning box. True when none failed; a COMMIT is then sent, while
// after a failure it is not (the block holds the rows the failed statement computed before its
// error; the user decides), and a ROLLBACK is sent either way.
bool ReadBlockResultsBeforeItEnds(TkdConnForm *Form);

// What a failed read of a result's rest says before the server's message: the result's tab.
QString BlockResultFailedText(const QString &Tab, const QString &Message);
// The failures of several results in one box's text.
QString BlockFailuresText(const QStringList &Failures);
