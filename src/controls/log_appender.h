#pragma once
// Lines appended to a read-only log editor while work runs: the run log's statements and
// outcomes, the backup and restore windows' output of pg_dump and pg_restore.
//
// What an append costs does not grow with the log:
// - The editor tells its accessibility layer of every insertion and deletion, and that layer
//   turns the place of the change into a count of the characters from the start of the text
//   (and a deleted text into a string). While no assistive technology is active nobody reads
//   those notices, so appends and the emptying of the log are made without them (with
//   assistive technology active they stay, and so does their cost).
// - The caret stays where it is while the work runs (a caret move is counted the same way);
//   the view scrolls to the last line. It goes to the last line when the work ends (Flush
//   with Force).
// - Appends come at least 250 ms apart (and ten times as far apart as the last one took);
//   one append takes chunks of at most kChunkChars characters until about 8 ms have gone,
//   the rest waits for the next.
// - A forced flush that holds more than a chunk lets the event loop paint and run its timers
//   between two chunks (input waits), so no single stretch of the window thread's work grows
//   with what was held.
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

class QsciScintilla;

class TkdLogAppender
{
public:
    explicit TkdLogAppender(QsciScintilla *Memo);

    // Holds the lines until the next flush, each ended by a line break.
    void Add(const QStringList &Lines);
    // Shows what is held when it is due (see above); Force shows all of it now, puts the
    // caret at the start of the last line and shows that line.
    void Flush(bool Force);
    // The log as it reads once flushed: the editor's text and what is held.
    QString Text() const;
    // Whether text is held that the editor does not show yet.
    bool HasPending() const { return !FPending.isEmpty(); }
    // Empties the editor and drops what is held.
    void Clear();

    // The most characters appended in one chunk.
    static constexpr qsizetype kChunkChars = 32 * 1024;

private:
    // Appends the held text up to Limit characters (cut after a line break), without the
    // insertion notices when no assistive technology listens; returns what remains held.
    qsizetype AppendChunk(qsizetype Limit);
    void ScrollToEnd(bool MoveCaret);

    QsciScintilla *FMemo;
    QString FPending;
    qsizetype FPendingFrom = 0; // the first character of FPending not appended yet
    QElapsedTimer FLastFlush;
    qint64 FGapMs = 100;        // the least time between two appends
    bool FCaretBehind = false;  // text was appended without moving the caret to the end
};
