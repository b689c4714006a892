#pragma once
// The pieces of a statement editor that the SQL window and the analysis windows share: the
// bind-variable grid beside the editor (its set-up, its check before a run, its sizing) and
// the walk through the SQL history (record a modified text, older, newer, the history list).
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QSplitter;
class QWidget;
class TkdMemo;
class TkdStringGrid;
namespace db { class Query; }

// ---- bind variables --------------------------------------------------------------------
// Sets up a three-column grid "バインド変数名", "値", "型" (hidden, one fixed row): the type
// column offers a pick list built on its first use from TypeSource (the connection's data
// type names), keeping in order only the names the bind type table knows; the list is
// cached for the life of the grid. The name column is never edited.
void SetupBindGrid(TkdStringGrid *Grid, const std::function<QStringList()> &TypeSource);

// Prepares the grid for Query's parameters and binds their values. Without parameters the
// grid is hidden and nothing else happens. A grid shown for the first time, a new row count
// or a renamed variable (its value cell is emptied) counts as a change: the grid is sized
// (Fit, when the grid was hidden), the cell (1, 1) is made current, the main window's status
// bar asks "バインド変数値を入力して下さい。" and EAbort stops the caller's run. Without a
// change every parameter is bound from its row (EBindConvertError for a value that does
// not convert).
void BindGridParams(TkdStringGrid *Grid, db::Query &Query, const std::function<void()> &Fit);
// The status-bar request of a stopped run: "バインド変数値を入力して下さい。".
const QString &BindRequestText();

// Sizes the grid in its row splitter (a third of the row, each column a third of that, never
// narrower than the column titles) and grows the pane of Column that holds the row until the
// grid's rows show, the next pane keeping at least 90 pixels.
void FitBindGrid(TkdStringGrid *Grid, QSplitter *Row, QSplitter *Column);

// The message of an error of a statement run: the server's or the layer's message, a bind
// value that does not convert, a file that cannot be read or written.
QString StatementErrorText(const std::exception &e);

// The editor's whole text, as its text() gives it, decoded straight from the editor's own
// buffer: text() copies the document out character by character first, which for a script
// of many statements cost more than the decoding.
QString EditorDocumentText(const TkdMemo *Editor);

// ---- SQL history -------------------------------------------------------------------------
// Log is the history position the editor shows (-1 none, 0 the newest entry).
// Records the editor's text as the newest entry (a failure is reported once); Log becomes 0
// when recording is on; the modified mark is cleared.
void RecordSQLHistory(TkdMemo *Editor, int &Log);
// The same with the editor's text already read (Text is Editor->text()): a caller that needs
// the text too reads a long script once.
void RecordSQLHistory(TkdMemo *Editor, int &Log, const QString &Text);
// The same with the text already joined for the history (SqlTextJoinedLines(Text, CR LF), or
// RunHistoryText from the tokens of a run's cut): a run that reads the text once for its
// statements does not read it again for the history.
void RecordJoinedSQLHistory(TkdMemo *Editor, int &Log, QString Joined);
// Loads entry Log into the editor (empty for -1 or a file that cannot be read), clearing the
// modified mark and the undo list, caret at the start.
void ShowSQLHistoryEntry(TkdMemo *Editor, int Log);
// The commands older, newer and the history list; each first records a modified text, so
// the text being edited is never lost. Loaded runs after an entry was put in the editor.
void SQLHistoryPrev(TkdMemo *Editor, int &Log, const std::function<void()> &Loaded = {});
void SQLHistoryNext(TkdMemo *Editor, int &Log, const std::function<void()> &Loaded = {});
void ShowSQLHistoryList(QWidget *Owner, TkdMemo *Editor, int &Log, const std::function<void()> &Loaded = {});
