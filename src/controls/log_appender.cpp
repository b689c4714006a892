#include "controls/log_appender.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QCoreApplication>
#include <algorithm>

namespace {
// The least time between two appends while work runs: the log moves four times a second.
// Each append is painted with its new lines coloured, so fewer, larger appends cost less in
// all; the budget below keeps each one short.
constexpr qint64 kMinGapMs = 250;
// A due flush appends chunks until this much time has gone; the rest waits for the next.
constexpr qint64 kFlushBudgetMs = 8;

// Scintilla's notices of insertions and deletions make the editor's accessibility layer count
// every character from the start of the text to the change, and turn a deleted text into a
// string: with no assistive technology listening, the notices are off while the log changes
// (nothing else of ours reads them here) and back on afterwards.
class TQuietChange
{
public:
    explicit TQuietChange(QsciScintilla *Memo) : FMemo(Memo), FQuiet(!QAccessible::isActive())
    {
        if (!FQuiet)
            return;
        FMask = FMemo->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
        FMemo->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    }
    ~TQuietChange()
    {
        if (FQuiet)
            FMemo->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(FMask));
    }
    TQuietChange(const TQuietChange &) = delete;
    TQuietChange &operator=(const TQuietChange &) = delete;

private:
    QsciScintilla *FMemo;
    bool FQuiet;
    long FMask = 0;
};

} // namespace

TkdLogAppender::TkdLogAppender(QsciScintilla *Memo) : FMemo(Memo) {}

void TkdLogAppender::Add(const QStringList &Lines)
{
    for (const QString &line : Lines) {
        FPending += line;
        FPending += QLatin1Char('\n');
    }
}

QString TkdLogAppender::Text() const
{
    return FMemo->text() + FPending.mid(FPendingFrom);
}

void TkdLogAppender::Clear()
{
    {
        const TQuietChange quiet(FMemo);
        FMemo->clear();
    }
    FPending.clear();
    FPendingFrom = 0;
    FCaretBehind = false;
    FGapMs = kMinGapMs;
    FLastFlush.invalidate();
}

qsizetype TkdLogAppender::AppendChunk(qsizetype Limit)
{
    qsizetype n = FPending.size() - FPendingFrom;
    if (n > Limit) {
        // Whole lines where one fits; a longer line is cut, never inside a surrogate pair.
        const qsizetype cut = FPending.lastIndexOf(QLatin1Char('\n'), FPendingFrom + Limit - 1);
        n = cut >= FPendingFrom ? cut - FPendingFrom + 1 : Limit;
        if (cut < FPendingFrom && FPending.at(FPendingFrom + n - 1).isHighSurrogate())
            ++n;
    }
    const QString chunk = FPending.mid(FPendingFrom, n);
    FPendingFrom += n;
    if (FPendingFrom >= FPending.size()) {
        FPending.clear();
        FPendingFrom = 0;
    }
    {
        const TQuietChange quiet(FMemo);
        FMemo->append(chunk);
    }
    return FPending.size() - FPendingFrom;
}

void TkdLogAppender::ScrollToEnd(bool MoveCaret)
{
    const int last = std::max(0, FMemo->lines() - 1);
    if (MoveCaret)
        FMemo->setCursorPosition(last, 0);
    FMemo->ensureLineVisible(last);
    FCaretBehind = !MoveCaret;
}

void TkdLogAppender::Flush(bool Force)
{
    if (!Force) {
        if (!HasPending() || (FLastFlush.isValid() && FLastFlush.elapsed() < FGapMs))
            return;
        QElapsedTimer took;
        took.start();
        while (AppendChunk(kChunkChars) > 0 && took.elapsed() < kFlushBudgetMs) {
        }
        ScrollToEnd(false);
        FGapMs = std::max<qint64>(kMinGapMs, took.elapsed() * 10);
        FLastFlush.restart();
        return;
    }
    if (!HasPending() && !FCaretBehind)
        return;
    while (HasPending()) {
        if (AppendChunk(kChunkChars) > 0) {
            // Paint and timers between two chunks; input waits until the log is whole.
            ScrollToEnd(false);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    ScrollToEnd(true);
    FGapMs = kMinGapMs;
    FLastFlush.restart();
}
