// Appends to a read-only log editor: every line shows once, whole and in order, however the
// held text is cut into chunks (long lines, characters outside the basic plane at a cut),
// what shows while work runs is always the start of the final log, the caret goes to the
// last line only with the forced flush, and the editor's notices are back after an append.
#include "controls/kdmemo.h"
#include "controls/log_appender.h"
#include "support/qstring_printer.h"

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
    QTRY_VERIFY_WITH_TIMEOUT((log.Flush(false), !log.HasPending()), 5000);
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
