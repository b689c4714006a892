#pragma once
// Lines appended to a read-only log editor while work runs: the run log's statements and
// outcomes, the backup and restore windows' output of pg_dump and pg_restore, the script
// runner's log and the test-data generator's log.
//
// What an append costs does not grow with the log:
// - The editor tells its accessibility layer of every insertion and deletion, and that layer
//   turns the place of the change into a count of the characters from the start of the text
//   (and a deleted text into a string). While no assistive technology is active nobody reads
//   those notices, so appends and the emptying of the log are made without them (with
//   assistive technology active they stay, and so does their cost).
// - The editor's accessibility layer also counts the characters up to the caret at every
//   update of the view (each paint after a scroll, an append or a caret move), which with the
//   caret at the end of a long log made each of them cost as much as the log is long. While no
//   assistive technology is active a log is given Qt's plain widget accessible instead, which
//   counts nothing; when one becomes active the plain ones are dropped and the editor's own is
//   made at the next request.
// - The caret stays where it is while the work runs (a caret move is counted the same way);
//   the view scrolls to the last line. It goes to the last line when the work ends (Flush
//   with Force).
// - Appends come at least 250 ms apart (and ten times as far apart as the last one took);
//   one append takes chunks of at most kChunkChars characters until about 8 ms have gone,
//   the rest waits for the next.
// - A forced flush that holds more than that lets the event loop paint and run its timers
//   after about 8 ms of chunks (input waits), so no single stretch of the window thread's work
//   grows with what was held.
// - The appended lines are coloured as they are appended, so a paint finds them ready (see
//   ScrollToEnd); the editor keeps no undo history of the log.
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

class QsciScintilla;

class TkdLogAppender
{
public:
    // How the log's lines are laid out: each followed by a line break (the editor ends with an
    // empty line), or with line breaks only between them (the last line is the last added).
    enum class TBreaks { AfterEach, Between };

    explicit TkdLogAppender(QsciScintilla *Memo, TBreaks Breaks = TBreaks::AfterEach);

    // Holds the lines until the next flush. Markers is a set of the editor's marker numbers
    // (bit n for marker n) put on each of these lines when it shows.
    void Add(const QStringList &Lines, unsigned Markers = 0);
    // Shows what is held when it is due (see above); Force shows all of it now, puts the
    // caret at the start of the last line and shows that line.
    void Flush(bool Force);
    // The log as it reads once flushed: the editor's text and what is held.
    QString Text() const;
    // Whether text is held that the editor does not show yet.
    bool HasPending() const { return !FPending.isEmpty(); }
    // Empties the editor and drops what is held (markers included).
    void Clear();

    // The most characters appended in one chunk.
    static constexpr qsizetype kChunkChars = 32 * 1024;

private:
    // Appends the held text up to Limit characters (cut after a line break), without the
    // insertion notices when no assistive technology listens; returns what remains held.
    qsizetype AppendChunk(qsizetype Limit);
    // Puts the held markers on those of their lines that the editor holds now.
    void PlaceMarkers();
    void ScrollToEnd(bool MoveCaret);

    struct TMark {
        int Line;
        unsigned Markers;
    };

    QsciScintilla *FMemo;
    TBreaks FBreaks;
    QString FPending;
    qsizetype FPendingFrom = 0; // the first character of FPending not appended yet
    int FLines = 0;             // the lines added since the log was last emptied
    QList<TMark> FMarks;        // markers of lines not shown yet, in line order
    QElapsedTimer FLastFlush;
    qint64 FGapMs = 100;        // the least time between two appends
    bool FCaretBehind = false;  // text was appended without moving the caret to the end
};
