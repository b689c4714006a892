#include "controls/log_appender.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QCoreApplication>
#include <algorithm>

namespace {
// The least time between two appends while work runs (the log repaints at most ten times a
// second).
constexpr qint64 kMinGapMs = 100;
// A due flush appends pieces until this much time has gone; the rest waits for the next.
constexpr qint64 kFlushBudgetMs = 15;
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
    FMemo->clear();
    FPending.clear();
    FPendingFrom = 0;
    FCaretBehind = false;
    FGapMs = kMinGapMs;
    FLastFlush.invalidate();
}

qsizetype TkdLogAppender::AppendPiece(qsizetype Limit)
{
    qsizetype n = FPending.size() - FPendingFrom;
    if (n > Limit) {
        // Whole lines where one fits; a longer line is cut, never inside a surrogate pair.
        const qsizetype cut = FPending.lastIndexOf(QLatin1Char('\n'), FPendingFrom + Limit - 1);
        n = cut >= FPendingFrom ? cut - FPendingFrom + 1 : Limit;
        if (cut < FPendingFrom && FPending.at(FPendingFrom + n - 1).isHighSurrogate())
            ++n;
    }
    const QString piece = FPending.mid(FPendingFrom, n);
    FPendingFrom += n;
    if (FPendingFrom >= FPending.size()) {
        FPending.clear();
        FPendingFrom = 0;
    }
    // Scintilla's insertion notice makes the editor's accessibility layer count every
    // character from the start of the text to the insertion point: with nobody listening,
    // the notices are switched off for the append (nothing else of ours reads them here).
    const bool quiet = !QAccessible::isActive();
    const long mask = quiet ? FMemo->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK) : 0;
    if (quiet)
        FMemo->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    FMemo->append(piece);
    if (quiet)
        FMemo->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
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
        while (AppendPiece(kPieceChars) > 0 && took.elapsed() < kFlushBudgetMs) {
        }
        ScrollToEnd(false);
        FGapMs = std::max<qint64>(kMinGapMs, took.elapsed() * 10);
        FLastFlush.restart();
        return;
    }
    if (!HasPending() && !FCaretBehind)
        return;
    while (HasPending()) {
        if (AppendPiece(kPieceChars) > 0) {
            // Paint and timers between two pieces; input waits until the log is whole.
            ScrollToEnd(false);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    ScrollToEnd(true);
    FGapMs = kMinGapMs;
    FLastFlush.restart();
}
