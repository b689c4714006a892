#include "sqltools/script_split.h"

#include "core/kdsqltoken.h"
#include "platform/db/dbsql.h"
#include "sqltools/sqlsplit.h"

using kdsqltoken::TToken;
using kdsqltoken::TTokenKind;

namespace {

bool IsComment(const TToken &t)
{
    return t.FKind == TTokenKind::LineComment || t.FKind == TTokenKind::BlockComment;
}

bool IsPunct(QStringView text, const TToken &t, char16_t c)
{
    return t.FKind == TTokenKind::Punct && t.FLength == 1 && text.at(t.FStart) == QChar(c);
}

bool IsWord(QStringView text, const TToken &t, QLatin1StringView word)
{
    return t.FKind == TTokenKind::Word && text.mid(t.FStart, t.FLength).compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cutter

TScriptStatementCutter::TLine TScriptStatementCutter::AddLine(const QString &Line, const QString &Break)
{
    // A ";" line ends the statement, unless it stands inside a literal, a quoted name, a block
    // comment or a dollar-quoted body that an earlier line opened: there it is a line of that
    // token (a stored text, a routine's source, lines commented out), as the server reads it.
    if (!FOpen && IsStatementEnd(Line))
        return TLine::EndLine;
    const qsizetype lineStart = FText.size();
    FLineStart = lineStart;
    FText += Line;
    FStarts << lineStart;
    FEnds << FText.size();
    FText += Break;
    Scan(lineStart);
    if (FCommand)
        return TLine::Command;
    return FEndsLine ? TLine::Ends : TLine::Added;
}

void TScriptStatementCutter::Scan(qsizetype lineStart)
{
    FEndsLine = false;
    if (FOpen) {
        // Nothing to read again while the new text cannot hold the closer.
        const qsizetype from = qMax(FScanFrom + 1, FCheckedTo - FCloser.size() + 1);
        const bool mayClose = QStringView(FText).mid(from).contains(FCloser);
        FCheckedTo = FText.size();
        if (!mayClose)
            return;
    }
    const qsizetype base = FScanFrom;
    // A ";" behind a line break tells whether every token of the text is closed: an open
    // literal, name, comment or body swallows it.
    const QString seg = FText.mid(base) + QStringLiteral("\n;");
    // Every token before the last one is read here; the last is the sentinel (all closed) or
    // the token that swallowed it.
    const std::vector<TToken> tokens = db::lexSql(seg, FOptions);
    const bool closed = !tokens.empty() && tokens.back().FStart == seg.size() - 1 && IsPunct(seg, tokens.back(), u';');
    const size_t n = tokens.size() - 1;
    const TToken *lastSignificant = nullptr;
    // The statement is over: nothing of this text is read again.
    auto over = [&] {
        FOpen = false;
        FScanFrom = FText.size();
        FEndsLine = true;
    };
    for (size_t i = 0; i < n; ++i) {
        const TToken &t = tokens[i];
        if (IsComment(t))
            continue;
        if (IsPunct(seg, t, u'\\')) {
            // psql reads a command from here to the line's end.
            FHasTokens = true;
            FHasText = true;
            FCommand = true;
            over();
            return;
        }
        FHasTokens = true;
        if (!IsPunct(seg, t, u';'))
            FHasText = true;
        lastSignificant = &t;
        if (IsPunct(seg, t, u';') && FParens == 0 && FBegins == 0 && base + t.FStart >= lineStart) {
            // psql sends the statement here. The line is cut behind the ";" unless only blanks
            // and comments closed on the line follow (they stay with the statement).
            bool more = false;
            for (size_t j = i + 1; j < tokens.size() && !more; ++j) {
                if (j == n && closed)
                    break; // the sentinel
                more = !IsComment(tokens[j]) || (j == n && !closed);
            }
            if (more) {
                FCutAt = base + t.End();
                over();
                return;
            }
        }
        if (IsPunct(seg, t, u'('))
            ++FParens;
        else if (IsPunct(seg, t, u')'))
            FParens = qMax(0, FParens - 1);
        else if (t.FKind == TTokenKind::Word)
            Word(QStringView(seg).mid(t.FStart, t.FLength));
    }
    if (closed) {
        FOpen = false;
        FScanFrom = FText.size();
        FEndsLine = lastSignificant && IsPunct(seg, *lastSignificant, u';') && base + lastSignificant->FStart >= lineStart
                    && FParens == 0 && FBegins == 0;
        return;
    }
    const TToken &open = tokens.back();
    if (open.FKind != TTokenKind::LineComment && open.FKind != TTokenKind::BlockComment)
        FHasTokens = FHasText = true;
    FOpen = true;
    FScanFrom = base + open.FStart;
    FCheckedTo = FText.size();
    switch (open.FKind) {
    case TTokenKind::String: FCloser = QStringLiteral("'"); break;
    case TTokenKind::QuotedName: FCloser = QStringLiteral("\""); break;
    case TTokenKind::BlockComment: FCloser = QStringLiteral("*/"); break;
    case TTokenKind::Dollar: {
        const qsizetype end = seg.indexOf(u'$', open.FStart + 1);
        FCloser = seg.mid(open.FStart, end - open.FStart + 1);
        break;
    }
    default:
        // Any other token reaching the sentinel: read the text again with the next line.
        FCloser.clear();
        break;
    }
}

void TScriptStatementCutter::Word(QStringView word)
{
    // The body of CREATE [OR REPLACE] FUNCTION / PROCEDURE … BEGIN ATOMIC … END holds ";"
    // that end no statement: BEGIN opens such a body, CASE inside one nests, END closes.
    static const QLatin1StringView leading[] = {QLatin1StringView("create"), QLatin1StringView("or"),
                                                QLatin1StringView("replace"), QLatin1StringView("function"),
                                                QLatin1StringView("procedure")};
    if (FWords < 4) {
        char c = 0;
        for (QLatin1StringView w : leading)
            if (word.compare(w, Qt::CaseInsensitive) == 0)
                c = char(w.at(0).toLatin1());
        FFirst[FWords] = c;
    }
    ++FWords;
    const bool routine = FFirst[0] == 'c'
                         && (FFirst[1] == 'f' || FFirst[1] == 'p'
                             || (FFirst[1] == 'o' && FFirst[2] == 'r' && (FFirst[3] == 'f' || FFirst[3] == 'p')));
    if (!routine || FParens > 0)
        return;
    if (word.compare(QLatin1StringView("begin"), Qt::CaseInsensitive) == 0)
        ++FBegins;
    else if (word.compare(QLatin1StringView("case"), Qt::CaseInsensitive) == 0) {
        if (FBegins > 0)
            ++FBegins;
    } else if (word.compare(QLatin1StringView("end"), Qt::CaseInsensitive) == 0) {
        if (FBegins > 0)
            --FBegins;
    }
}

TScriptStatementLines TScriptStatementCutter::Take()
{
    const qsizetype cut = FCutAt;
    TScriptStatementLines st;
    // A comment left open goes to the server, which refuses it.
    st.Empty = !FHasText && !FOpen;
    st.Text = std::move(FText);
    st.Starts = std::move(FStarts);
    st.Ends = std::move(FEnds);
    Reset();
    if (!st.Ends.isEmpty()) {
        qsizetype &end = st.Ends.last();
        if (cut >= 0) {
            // The line up to its ";"; the rest, without the blanks before it, begins the next
            // statement with the line's break.
            FRest = st.Text.mid(cut, end - cut);
            FRestBreak = st.Text.mid(end);
            end = cut;
            qsizetype k = 0;
            while (k < FRest.size() && FRest.at(k).unicode() <= 32)
                ++k;
            FRest.remove(0, k);
            FHasRest = true;
        }
        // The last line's break is no part of the statement (nor the rest of a cut line).
        st.Text.truncate(end);
    }
    return st;
}

bool TScriptStatementCutter::TakeRest(QString &Line, QString &Break)
{
    if (!FHasRest)
        return false;
    FHasRest = false;
    Line = std::move(FRest);
    Break = std::move(FRestBreak);
    FRest.clear();
    FRestBreak.clear();
    return true;
}

void TScriptStatementCutter::Reset()
{
    FText.clear();
    FStarts.clear();
    FEnds.clear();
    FScanFrom = 0;
    FCheckedTo = 0;
    FLineStart = 0;
    FCutAt = -1;
    FCommand = false;
    FOpen = false;
    FCloser.clear();
    FHasTokens = false;
    FHasText = false;
    FEndsLine = false;
    FParens = 0;
    FBegins = 0;
    FWords = 0;
    for (char &c : FFirst)
        c = 0;
}

// ---------------------------------------------------------------------------------------------
// Statements

QStringList TScriptStatementLines::Lines() const
{
    QStringList lines;
    lines.reserve(LineCount());
    for (qsizetype i = 0; i < LineCount(); ++i)
        lines << Line(i).toString();
    return lines;
}

namespace {

// The lines of the statement between its blank and REM lines at both ends: [First, End).
TLineSpan StatementLineSpan(const TScriptStatementLines &Statement)
{
    return NonBlankLineSpan(Statement.LineCount(), [&Statement](qsizetype i) { return Statement.Line(i); });
}

// Where the text to send lies in the statement's text; false when nothing is sent.
bool StatementTextSpan(const TScriptStatementLines &Statement, qsizetype &From, qsizetype &To)
{
    if (Statement.Empty)
        return false;
    const TLineSpan lines = StatementLineSpan(Statement);
    if (lines.First == lines.End)
        return false;
    From = Statement.Starts[lines.First];
    To = Statement.Ends[lines.End - 1];
    // A ";" alone (the rest of "a;;") is an empty statement, as a ";" line is.
    QStringView text = QStringView(Statement.Text).mid(From, To - From);
    while (!text.isEmpty() && text.front().unicode() <= 32)
        text = text.mid(1);
    while (!text.isEmpty() && text.back().unicode() <= 32)
        text.chop(1);
    return !text.isEmpty() && text != u";";
}

} // namespace

QString ScriptStatementText(const TScriptStatementLines &Statement)
{
    qsizetype from = 0, to = 0;
    return StatementTextSpan(Statement, from, to) ? Statement.Text.mid(from, to - from) : QString();
}

QString TakeScriptStatementText(TScriptStatementLines &Statement)
{
    qsizetype from = 0, to = 0;
    const bool sent = StatementTextSpan(Statement, from, to);
    QString text = std::move(Statement.Text);
    Statement.Text.clear();
    Statement.Starts.clear();
    Statement.Ends.clear();
    if (!sent)
        return QString();
    text.truncate(to);
    text.remove(0, from);
    return text;
}

QStringList ShortenedStatementLines(const QStringList &Lines)
{
    if (Lines.size() <= 4)
        return Lines;
    return {Lines.at(0), Lines.at(1), Lines.at(2), QStringLiteral("  -- (中略) --"), Lines.last()};
}

QStringList ShortenedTextLines(QStringView Text)
{
    auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r'; };
    QStringList lines;
    qsizetype pos = 0;
    for (;;) {
        qsizetype end = pos;
        while (end < Text.size() && !isBreak(Text.at(end)))
            ++end;
        lines << Text.mid(pos, end - pos).toString();
        if (end == Text.size())
            return lines; // four lines or fewer: all of them
        pos = end + (Text.at(end) == u'\r' && end + 1 < Text.size() && Text.at(end + 1) == u'\n' ? 2 : 1);
        if (lines.size() == 4)
            break;
    }
    // A fifth line follows: the first three, the mark and the last line.
    qsizetype last = Text.size();
    while (last > pos && !isBreak(Text.at(last - 1)))
        --last;
    lines.resize(3);
    lines << QStringLiteral("  -- (中略) --") << Text.mid(last).toString();
    return lines;
}

QStringList ShownStatementLines(const TScriptStatementLines &Statement)
{
    const TLineSpan span = StatementLineSpan(Statement);
    if (span.First == span.End)
        return {};
    return ShortenedTextLines(QStringView(Statement.Text).mid(Statement.Starts[span.First],
                                                             Statement.Ends[span.End - 1] - Statement.Starts[span.First]));
}

TScriptStatementKind ClassifyScriptStatement(const QString &Text)
{
    const std::vector<TToken> tokens = kdsqltoken::Tokenize(Text);
    std::vector<TToken> words;
    words.reserve(tokens.size());
    for (const TToken &t : tokens)
        if (!IsComment(t))
            words.push_back(t);
    if (words.empty())
        return TScriptStatementKind::Command;
    // The words at the top level (outside parentheses).
    auto topLevel = [&](const std::function<bool(size_t)> &match) {
        int depth = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            if (IsPunct(Text, words[i], u'('))
                ++depth;
            else if (IsPunct(Text, words[i], u')'))
                depth = qMax(0, depth - 1);
            else if (depth == 0 && match(i))
                return true;
        }
        return false;
    };
    if (IsWord(Text, words.front(), QLatin1StringView("COPY"))) {
        auto followedBy = [&](QLatin1StringView first, QLatin1StringView second) {
            return topLevel([&](size_t i) {
                return i + 1 < words.size() && IsWord(Text, words[i], first) && IsWord(Text, words[i + 1], second);
            });
        };
        // The server takes STDIN and STDOUT alike for the client: COPY … FROM STDOUT reads
        // the client's data as FROM STDIN does, and COPY … TO STDIN writes to the client.
        if (followedBy(QLatin1StringView("FROM"), QLatin1StringView("STDIN"))
            || followedBy(QLatin1StringView("FROM"), QLatin1StringView("STDOUT")))
            return TScriptStatementKind::CopyFromStdin;
        // COPY … TO STDOUT returns its rows to the client, as a query does.
        if (followedBy(QLatin1StringView("TO"), QLatin1StringView("STDOUT"))
            || followedBy(QLatin1StringView("TO"), QLatin1StringView("STDIN")))
            return TScriptStatementKind::CopyToStdout;
        return TScriptStatementKind::Command;
    }
    const db::StatementInfo info = db::classify(Text);
    if (info.kind != db::CommandKind::Select && info.kind != db::CommandKind::SelectForLock)
        return TScriptStatementKind::Command;
    if (info.keyword == QLatin1String("SELECT")
        && !topLevel([&](size_t i) { return IsWord(Text, words[i], QLatin1StringView("FROM")); }))
        return TScriptStatementKind::Call;
    return TScriptStatementKind::RowsRefused;
}

TScriptStatementKind ClassifyScriptStatement(const QString &Text, const db::StatementInfo &Info)
{
    if (Info.keyword == QLatin1String("COPY") || Info.kind == db::CommandKind::Select
        || Info.kind == db::CommandKind::SelectForLock)
        return ClassifyScriptStatement(Text);
    return TScriptStatementKind::Command;
}

bool IsBackslashLine(const QString &Line)
{
    return TrimControl(Line).startsWith(u'\\');
}

bool IsSkippedBackslashLine(const QString &Line)
{
    const QString t = TrimControl(Line);
    const QString command = t.section(u' ', 0, 0).section(u'\t', 0, 0);
    return command == QLatin1String("\\restrict") || command == QLatin1String("\\unrestrict");
}

bool IsCopyDataEnd(const QString &Line)
{
    return Line == QLatin1String("\\.");
}
