// Appends to a read-only log editor: every line shows once, whole and in order, however the
// held text is cut into chunks (long lines, characters outside the basic plane at a cut),
// what shows while work runs is always the start of the final log, the caret goes to the
// last line only with the forced flush, and the editor's notices are back after an append;
// lines with breaks between them keep their marks; a log's accessible counts nothing while no
// assistive technology is active.
#include "controls/kdmemo.h"
#include "controls/log_appender.h"
#include "support/qstring_printer.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct LogCase {
    const char *Name;
    QStringList Lines;
};

QStringList ManyLines(int Count)
{
    QStringList l;
    for (int i = 0; i < Count; ++i)
        l << QStringLiteral("pg_restore: 表 %1 を作成しています").arg(i);
    return l;
}

// A line longer than a chunk whose cut falls inside a surrogate pair: 'x' up to the cut,
// then the pair.
QString LineWithPairAtTheCut()
{
    QString s(TkdLogAppender::kChunkChars - 1, QLatin1Char('x'));
    s += QString::fromUcs4(U"\U0002000B\U0002000B");
    s += QStringLiteral(" 終わり");
    return s;
}

TEST(LogAppenderTest, EveryLineShowsOnceInOrderHoweverTheTextIsCut)
{
    const QList<LogCase> cases = {
        {"short lines", {QStringLiteral("one"), QString(), QStringLiteral("three")}},
        {"many lines over several chunks", ManyLines(20000)},
        {"a line longer than a chunk", {QStringLiteral("a"), QString(3 * TkdLogAppender::kChunkChars + 7, QLatin1Char('y')),
                                        QStringLiteral("b")}},
        {"a pair of surrogates at the cut", {LineWithPairAtTheCut(), QStringLiteral("next")}},
    };
    for (const LogCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TkdMemo memo;
        memo.setReadOnly(true);
        memo.resize(500, 300);
        memo.show();
        const long mask = memo.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
        TkdLogAppender log(&memo);
        QString expected;
        QStringList shown;
        // Batches as a program's output comes, each followed by the flush of a running job.
        for (qsizetype from = 0; from < c.Lines.size(); from += 1500) {
            const QStringList batch = c.Lines.mid(from, 1500);
            log.Add(batch);
            for (const QString &l : batch)
                expected += l + QLatin1Char('\n');
            EXPECT_EQ(log.Text(), expected);
            log.Flush(false);
            shown << memo.text();
            QTest::qWait(1);
        }
        int line = -1, index = -1;
        memo.getCursorPosition(&line, &index);
        EXPECT_EQ(line, 0) << "the caret stays put while the work runs";
        log.Flush(true);
        EXPECT_FALSE(log.HasPending());
        EXPECT_EQ(memo.text(), expected);
        EXPECT_EQ(log.Text(), expected);
        for (const QString &s : shown)
            EXPECT_TRUE(expected.startsWith(s)) << s.size();
        memo.getCursorPosition(&line, &index);
        EXPECT_EQ(line, memo.lines() - 1);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(memo.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK), mask);
    }
}

TEST(LogAppenderTest, ADueFlushShowsTextAndTheNextWaitsItsTurn)
{
    TkdMemo memo;
    memo.setReadOnly(true);
    TkdLogAppender log(&memo);
    log.Add({QStringLiteral("first")});
    log.Flush(false);
    EXPECT_EQ(memo.text(), QStringLiteral("first\n"));
    // Right after an append the next waits at least 100 ms, the text held meanwhile.
    log.Add({QStringLiteral("second")});
    log.Flush(false);
    EXPECT_EQ(memo.text(), QStringLiteral("first\n"));
    EXPECT_TRUE(log.HasPending());
    EXPECT_EQ(log.Text(), QStringLiteral("first\nsecond\n"));
    QTRY_VERIFY_WITH_TIMEOUT((log.Flush(false), !log.HasPending()), 30000);
    EXPECT_EQ(memo.text(), QStringLiteral("first\nsecond\n"));
    // Clear empties both, and the next append is due at once.
    log.Clear();
    EXPECT_EQ(log.Text(), QString());
    log.Add({QStringLiteral("again")});
    log.Flush(false);
    EXPECT_EQ(memo.text(), QStringLiteral("again\n"));
}

TEST(LogAppenderTest, TheEditorStillReportsChangesAfterAnAppend)
{
    // The notices are off only during the append: an edit afterwards is reported as before.
    TkdMemo memo;
    TkdLogAppender log(&memo);
    int changes = 0;
    QObject::connect(&memo, &QsciScintilla::textChanged, [&] { ++changes; });
    log.Add({QStringLiteral("line")});
    log.Flush(true);
    const int afterAppend = changes;
    memo.append(QStringLiteral("typed"));
    EXPECT_GT(changes, afterAppend);
}

} // namespace

// The script runner's layout: line breaks only between the lines, some lines marked. Every
// line shows once in order and each mark lands on its own line, however the chunks are cut
// (a marked line whose text comes in the next chunk, an empty marked line at a cut, a marked
// empty first line, a marked last line).
TEST(LogAppenderTest, LinesWithBreaksBetweenKeepTheirMarksWhereverTheChunksAreCut)
{
    constexpr int kSymbol = 1, kBackground = 2;
    constexpr unsigned kMarks = (1U << kSymbol) | (1U << kBackground);
    struct MarkCase {
        const char *Name;
        QStringList Lines;
        QList<int> Marked;
    };
    const QString chunkLong(TkdLogAppender::kChunkChars - 3, QLatin1Char('z'));
    QStringList many = ManyLines(6000);
    QList<int> everyHundredth;
    for (int i = 0; i < many.size(); i += 97)
        everyHundredth << i;
    const QList<MarkCase> cases = {
        {"a marked empty first line", {QString(), QStringLiteral("a"), QStringLiteral("b")}, {0}},
        {"a marked last line", {QStringLiteral("a"), QStringLiteral("《エラー》")}, {1}},
        {"a marked line right after a cut", {chunkLong, QStringLiteral("《エラー》"), QStringLiteral("next")}, {1}},
        {"an empty marked line at a cut", {chunkLong, QString(), QStringLiteral("after")}, {1}},
        {"a marked line longer than a chunk", {QStringLiteral("a"), QString(2 * TkdLogAppender::kChunkChars + 5, QLatin1Char('q')),
                                               QStringLiteral("b")}, {1}},
        {"marks over many chunks", many, everyHundredth},
    };
    for (const MarkCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TkdMemo memo;
        memo.setReadOnly(true);
        memo.markerDefine(QsciScintilla::Circle, kSymbol);
        memo.markerDefine(QsciScintilla::Background, kBackground);
        memo.resize(500, 300);
        memo.show();
        TkdLogAppender log(&memo, TkdLogAppender::TBreaks::Between);
        // One line an Add, as the runner logs, with a due flush after each batch of 700.
        for (int i = 0; i < c.Lines.size(); ++i) {
            log.Add({c.Lines.at(i)}, c.Marked.contains(i) ? kMarks : 0U);
            if (i % 700 == 699) {
                log.Flush(false);
                QTest::qWait(1);
            }
        }
        const QString expected = c.Lines.join(QLatin1Char('\n'));
        EXPECT_EQ(log.Text(), expected);
        log.Flush(true);
        EXPECT_EQ(memo.text(), expected);
        EXPECT_EQ(memo.lines(), c.Lines.size());
        for (int kind : {kSymbol, kBackground}) {
            QList<int> marked;
            for (int l = memo.markerFindNext(0, 1 << kind); l >= 0; l = memo.markerFindNext(l + 1, 1 << kind))
                marked << l;
            EXPECT_EQ(marked, c.Marked) << "marker " << kind;
        }
        int line = -1, index = -1;
        memo.getCursorPosition(&line, &index);
        EXPECT_EQ(line, c.Lines.size() - 1);
        EXPECT_EQ(index, 0);
        // Emptied, the log starts again without a break before its first line and without
        // the old marks.
        log.Clear();
        log.Add({QStringLiteral("again")});
        log.Flush(true);
        EXPECT_EQ(memo.text(), QStringLiteral("again"));
        EXPECT_EQ(memo.markerFindNext(0, int(kMarks)), -1);
    }
}

// While no assistive technology is active a log's accessible is Qt's plain widget one (the
// editor's own counts the characters up to the caret at every update of the view), also when
// one was made before the appender came (showing and focusing the editor make one); an
// ordinary editor keeps the editor's own. Assistive technology coming on drops the plain one.
TEST(LogAppenderTest, ALogHasThePlainAccessibleWhileNoAssistiveTechnologyIsActive)
{
    ASSERT_FALSE(QAccessible::isActive());
    TkdMemo memo, other;
    memo.show();
    memo.setFocus();
    other.show();
    QAccessibleInterface *before = QAccessible::queryAccessibleInterface(&memo);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(before->textInterface(), nullptr) << "the editor's own accessible reads the text";
    TkdLogAppender log(&memo);
    QAccessibleInterface *plain = QAccessible::queryAccessibleInterface(&memo);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->textInterface(), nullptr);
    EXPECT_EQ(plain->role(), QAccessible::EditableText);
    EXPECT_EQ(plain->object(), &memo);
    QAccessibleInterface *ordinary = QAccessible::queryAccessibleInterface(&other);
    ASSERT_NE(ordinary, nullptr);
    EXPECT_NE(ordinary->textInterface(), nullptr);

    // A long log, the caret at its end: the log works as before.
    log.Add(ManyLines(20000));
    log.Flush(true);
    EXPECT_EQ(memo.lines(), 20001);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&memo), plain);

    const QAccessible::Id id = QAccessible::uniqueId(plain);
    QAccessible::setActive(true);
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    QAccessible::setActive(false);
}
