#include "controls/log_appender.h"
#include "core/kdcallwait.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QAccessibleWidget>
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

// The log editors: marked with this property by their appender.
const char *const kLogProperty = "kdLogEditor";

// A log's accessible while no assistive technology is active: Qt's plain widget one. The
// editor's own counts the characters up to the caret at every update of the view.
class TPlainLogAccessible : public QAccessibleWidget
{
public:
    explicit TPlainLogAccessible(QWidget *Log) : QAccessibleWidget(Log, QAccessible::EditableText)
    {
        All().append(this);
    }
    ~TPlainLogAccessible() override { All().removeOne(this); }
    static QList<TPlainLogAccessible *> &All()
    {
        static QList<TPlainLogAccessible *> all;
        return all;
    }
};

// Consulted before the editor's own factory (it is installed later): a log editor gets the
// plain accessible while no assistive technology is active, anything else what it got before.
QAccessibleInterface *PlainLogFactory(const QString &, QObject *Object)
{
    if (QAccessible::isActive() || !Object || !Object->isWidgetType() || !Object->property(kLogProperty).toBool())
        return nullptr;
    return new TPlainLogAccessible(static_cast<QWidget *>(Object));
}

// Assistive technology coming on: the plain accessibles go, the next request for a log's
// accessible makes the editor's own.
class TLogAccessActivation : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool Active) override
    {
        if (!Active)
            return;
        const QList<TPlainLogAccessible *> plain = TPlainLogAccessible::All();
        for (TPlainLogAccessible *a : plain)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
    }
};

void UsePlainAccessible(QsciScintilla *Memo)
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(PlainLogFactory);
        static TLogAccessActivation activation;
        QAccessible::installActivationObserver(&activation);
        installed = true;
    }
    Memo->setProperty(kLogProperty, true);
    if (QAccessible::isActive())
        return;
    // An accessible made before (showing or focusing the editor makes one) is dropped; the
    // next request makes the plain one.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(Memo);
    if (made && !dynamic_cast<TPlainLogAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

TkdLogAppender::TkdLogAppender(QsciScintilla *Memo, TBreaks Breaks) : FMemo(Memo), FBreaks(Breaks)
{
    // Nobody edits a log: no undo history (it would hold a second copy of every line).
    FMemo->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
    FMemo->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    UsePlainAccessible(FMemo);
}

void TkdLogAppender::Add(const QStringList &Lines, unsigned Markers)
{
    for (const QString &line : Lines) {
        if (Markers != 0)
            FMarks.append({FLines, Markers});
        if (FBreaks == TBreaks::Between) {
            if (FLines > 0)
                FPending += QLatin1Char('\n');
            FPending += line;
        } else {
            FPending += line;
            FPending += QLatin1Char('\n');
        }
        ++FLines;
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
    // The markers of deleted lines gather on the first line: they go with the text.
    FMemo->SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, -1L);
    FPending.clear();
    FPendingFrom = 0;
    FLines = 0;
    FMarks.clear();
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
        // Text inserted at the start of a line pushes that line's markers down with it: the
        // empty last line keeps its markers (a line shown marked before its text came).
        const int last = std::max(0, FMemo->lines() - 1);
        const unsigned carried =
            FMemo->lineLength(last) == 0 ? unsigned(FMemo->SendScintilla(QsciScintillaBase::SCI_MARKERGET, last)) : 0U;
        if (carried != 0)
            FMemo->SendScintilla(QsciScintillaBase::SCI_MARKERDELETE, last, -1L);
        const TQuietChange quiet(FMemo);
        FMemo->append(chunk);
        if (carried != 0)
            FMemo->SendScintilla(QsciScintillaBase::SCI_MARKERADDSET, last, long(carried));
    }
    PlaceMarkers();
    return FPending.size() - FPendingFrom;
}

void TkdLogAppender::PlaceMarkers()
{
    const int shown = FMemo->lines();
    qsizetype placed = 0;
    for (; placed < FMarks.size() && FMarks.at(placed).Line < shown; ++placed)
        FMemo->SendScintilla(QsciScintillaBase::SCI_MARKERADDSET, static_cast<unsigned long>(FMarks.at(placed).Line),
                             long(FMarks.at(placed).Markers));
    FMarks.remove(0, placed);
}

void TkdLogAppender::ScrollToEnd(bool MoveCaret)
{
    // The new lines are coloured here, from where colouring stopped. Left to the paint, the
    // colouring of lines above the painted area makes the editor give that paint up and paint
    // the whole view again: two paints for every append.
    FMemo->SendScintilla(QsciScintillaBase::SCI_COLOURISE,
                         static_cast<unsigned long>(FMemo->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED)), -1L);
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
    // Work in the window thread: nothing left waiting by other work is handed on in between.
    TkdWorkScope work;
    while (HasPending()) {
        // Chunks for about the budget's time, then paint and timers; input waits until the
        // log is whole.
        QElapsedTimer took;
        took.start();
        while (AppendChunk(kChunkChars) > 0 && took.elapsed() < kFlushBudgetMs) {
        }
        if (HasPending()) {
            ScrollToEnd(false);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    ScrollToEnd(true);
    FGapMs = kMinGapMs;
    FLastFlush.restart();
}
