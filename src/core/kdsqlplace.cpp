// Writing a value into SQL text by the token it stands in (see kdsqlplace.h).
#include "core/kdsqlplace.h"

#include "core/kdsub_text.h"

namespace {

using db::SqlToken;
using db::SqlTokenKind;

bool IsControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

QString Escaped(QChar c)
{
    return QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
}

// "/*" or "*/": two characters that open or close a block comment.
bool CommentPair(QChar a, QChar b)
{
    return (a == u'/' && b == u'*') || (a == u'*' && b == u'/');
}

// Inside a comment: control characters and the "/" or "*" of a pair as \xNN.
QString CommentContent(const QString &Value, const QString &Before, const QString &After)
{
    // Most values hold nothing to escape: they are passed on as they are (a script output
    // writes thousands of names into comment lines).
    {
        QChar prev = Before.isEmpty() ? QChar() : Before.back();
        bool plain = true;
        for (const QChar c : Value) {
            if (IsControl(c) || CommentPair(prev, c)) {
                plain = false;
                break;
            }
            prev = c;
        }
        if (plain && (Value.isEmpty() || After.isEmpty() || !CommentPair(Value.back(), After.front())))
            return Value;
    }
    QString out;
    out.reserve(Value.size());
    QChar prev = Before.isEmpty() ? QChar() : Before.back();
    qsizetype lastPlain = -1; // where the last character written as itself stands in out
    for (const QChar c : Value) {
        if (IsControl(c) || CommentPair(prev, c)) {
            out += Escaped(c);
            prev = out.back();
            lastPlain = -1;
            continue;
        }
        lastPlain = out.size();
        out += c;
        prev = c;
    }
    // The last character and the text after the value.
    if (lastPlain >= 0 && !After.isEmpty() && CommentPair(out.at(lastPlain), After.front())) {
        const QChar c = out.at(lastPlain);
        out.replace(lastPlain, 1, Escaped(c));
    }
    return out;
}

// The token of Joined that runs across the index At; nothing when none does.
std::optional<SqlToken> TokenAcross(QStringView Joined, qsizetype At)
{
    db::SqlLexer lexer(Joined);
    SqlToken t;
    while (lexer.next(t)) {
        if (t.FStart >= At)
            return std::nullopt;
        if (t.End() > At)
            return t;
    }
    return std::nullopt;
}

// True when no token of Joined runs across the index At.
bool BoundaryAt(QStringView Joined, qsizetype At)
{
    return !TokenAcross(Joined, At);
}

// True when a literal of Joined runs across the index At: one the server continues over a
// line break, which no blank parts.
bool LiteralAcross(QStringView Joined, qsizetype At)
{
    const std::optional<SqlToken> t = TokenAcross(Joined, At);
    return t && t->FKind == SqlTokenKind::String;
}

// A text that reads as whole tokens: no ";", no unclosed literal, name, body or comment, and
// parentheses and brackets that it closes itself; unless it is SQL the user wrote, no comment
// and no control character but TAB either.
bool ReadsAsWholeTokens(const QString &Text, bool Sql)
{
    if (!Sql)
        for (const QChar c : Text)
            if (IsControl(c) && c != u'\t')
                return false;
    int round = 0, square = 0;
    for (const SqlToken &t : db::lexSql(Text)) {
        if (t.FOpen)
            return false;
        if (t.FKind == SqlTokenKind::LineComment || t.FKind == SqlTokenKind::BlockComment) {
            if (!Sql)
                return false;
            continue;
        }
        if (t.FKind != SqlTokenKind::Punct)
            continue;
        switch (Text.at(t.FStart).unicode()) {
        case ';': return false;
        case '(': ++round; break;
        case ')': if (--round < 0) return false; break;
        case '[': ++square; break;
        case ']': if (--square < 0) return false; break;
        default: break;
        }
    }
    return round == 0 && square == 0;
}

std::optional<QString> CodeText(const QString &Value, TSqlValueKind Kind, const TSqlPlace &Place)
{
    const bool gluedLeft = !Place.Before.isEmpty() && db::isSqlIdentChar(Place.Before.back());
    if (InWord(Place)) {
        // Part of a word the text makes up: letters, digits and "_" only, so the word stays one
        // word ("$" would open a parameter or a body where a word begins).
        for (const QChar c : Value)
            if (!db::isSqlIdentStart(c) && !(c.unicode() >= '0' && c.unicode() <= '9'))
                return std::nullopt;
        if (!gluedLeft && !Value.isEmpty() && !db::isSqlIdentStart(Value.front()))
            return std::nullopt;
        return Value;
    }
    QString text = Kind == TSqlValueKind::Name ? QuoteIdentifier(Value) : Value;
    if (Kind != TSqlValueKind::Name && !ReadsAsWholeTokens(text, Kind == TSqlValueKind::Sql))
        return std::nullopt;
    if (text.isEmpty())
        return text;
    if (Kind == TSqlValueKind::Sql) {
        const std::vector<SqlToken> tokens = db::lexSql(text);
        if (!tokens.empty() && tokens.back().FKind == SqlTokenKind::LineComment)
            text += u'\n';
    }
    // A blank where the value would run together with the text beside it ("-" and "-" into a
    // comment, a quote into a longer quoted name, "U&" into an escaped name).
    if (!Place.Before.isEmpty() && !BoundaryAt(Place.Before + text, Place.Before.size()))
        text.prepend(u' ');
    if (!Place.After.isEmpty() && !BoundaryAt(text + Place.After, text.size()))
        text.append(u' ');
    // A literal the server joins over a line break with a literal beside it takes the other's
    // reading (E'…' ⏎ '…'); no blank parts them, so such a value cannot stand there.
    if ((!Place.Before.isEmpty() && LiteralAcross(Place.Before + text, Place.Before.size()))
        || (!Place.After.isEmpty() && LiteralAcross(text + Place.After, text.size())))
        return std::nullopt;
    return text;
}

// The escape character of the UESCAPE clause after the token that ends at End; "\" without one.
QChar UnicodeEscapeAfter(QStringView Text, qsizetype End, db::SqlLexOptions Options)
{
    db::SqlLexer lexer(Text, End, Options);
    SqlToken t;
    bool clause = false;
    while (lexer.next(t)) {
        if (t.FKind == SqlTokenKind::LineComment || t.FKind == SqlTokenKind::BlockComment)
            continue;
        const QStringView w = Text.mid(t.FStart, t.FLength);
        if (!clause) {
            if (t.FKind == SqlTokenKind::Word && w.compare(u"UESCAPE", Qt::CaseInsensitive) == 0) {
                clause = true;
                continue;
            }
            break;
        }
        const QChar first = w.front();
        if (t.FKind == SqlTokenKind::String && (first == u'\'' || first == u'e' || first == u'E')) {
            const std::optional<QString> c = db::sqlStringValue(Text, t, Options);
            if (c && c->size() == 1)
                return c->front();
        }
        break;
    }
    return u'\\';
}

// The place of Text[At] inside the token that holds it; nothing when no token holds it inside.
std::optional<TSqlPlace> PlaceInside(QStringView Text, qsizetype At, db::SqlLexOptions Options)
{
    db::SqlLexer lexer(Text, Options);
    SqlToken k;
    while (lexer.next(k)) {
        if (k.FStart >= At)
            break;
        if (k.End() <= At)
            continue;
        const QStringView text = Text.mid(k.FStart, k.FLength);
        TSqlPlace place;
        switch (k.FKind) {
        case SqlTokenKind::Dollar: {
            // A body is read as the SQL it holds (a routine's, or a text that EXECUTE runs).
            const qsizetype tag = text.indexOf(u'$', 1) + 1;
            if (tag <= 0 || At < k.FStart + tag)
                return place;
            const qsizetype bodyEnd = k.FOpen ? text.size() : text.size() - tag;
            if (At >= k.FStart + bodyEnd)
                return place;
            if (std::optional<TSqlPlace> inner = PlaceInside(text.mid(tag, bodyEnd - tag), At - k.FStart - tag, Options))
                return inner;
            return place;
        }
        case SqlTokenKind::QuotedName:
            place.Slot = TSqlSlot::QuotedName;
            if (text.front() != u'"')
                place.UnicodeEscape = UnicodeEscapeAfter(Text, k.End(), Options);
            return place;
        case SqlTokenKind::String: {
            // A literal continued over line breaks: a "--" comment between its parts is a
            // comment, the parts are read as the first one is, and the white space between
            // them is no part (Code).
            bool inPart = false;
            for (const SqlToken &p : db::sqlStringPieces(Text, k, Options)) {
                if (p.FStart >= At || p.End() <= At)
                    continue;
                if (p.FKind == SqlTokenKind::LineComment) {
                    place.Slot = TSqlSlot::LineComment;
                    return place;
                }
                inPart = true;
            }
            if (!inPart)
                return place;
            place.Slot = TSqlSlot::String;
            const char16_t p = text.front().unicode();
            if (p == 'U' || p == 'u')
                place.UnicodeEscape = UnicodeEscapeAfter(Text, k.End(), Options);
            else if (p == 'E' || p == 'e')
                place.Backslash = true;
            else if (p == '\'' || p == 'N' || p == 'n')
                place.Backslash = !Options.standardStrings;
            return place;
        }
        case SqlTokenKind::LineComment:
            place.Slot = TSqlSlot::LineComment;
            return place;
        case SqlTokenKind::BlockComment:
            place.Slot = TSqlSlot::BlockComment;
            return place;
        default:
            return place;
        }
    }
    return std::nullopt;
}

} // namespace

bool InWord(const TSqlPlace &Place)
{
    return (!Place.Before.isEmpty() && db::isSqlIdentChar(Place.Before.back()))
           || (!Place.After.isEmpty() && db::isSqlIdentChar(Place.After.front()));
}

std::optional<QString> PlaceSqlValue(const QString &Value, TSqlValueKind Kind, const TSqlPlace &Place)
{
    switch (Place.Slot) {
    case TSqlSlot::QuotedName:
    case TSqlSlot::String: {
        QString doubled(1, Place.Slot == TSqlSlot::QuotedName ? u'"' : u'\'');
        if (!Place.UnicodeEscape.isNull())
            doubled += Place.UnicodeEscape;
        else if (Place.Backslash)
            doubled += u'\\';
        return SqlDoubled(Value, doubled);
    }
    case TSqlSlot::LineComment:
    case TSqlSlot::BlockComment:
        return CommentContent(Value, Place.Before, Place.After);
    case TSqlSlot::Code:
        break;
    }
    return CodeText(Value, Kind, Place);
}

TSqlPlace SqlPlaceAt(QStringView Text, qsizetype At, db::SqlLexOptions Options)
{
    return PlaceInside(Text, At, Options).value_or(TSqlPlace{});
}

QString DollarQuoted(const QString &Body, const QString &Tag)
{
    auto closesAtEnd = [&](const QString &t) { return (Body + t).indexOf(t) == Body.size(); };
    if (closesAtEnd(Tag))
        return Tag + Body + Tag;
    const QString name = Tag.size() > 2 ? Tag.mid(1, Tag.size() - 2) : QStringLiteral("q");
    for (int n = Tag.size() > 2 ? 1 : 0;; ++n) {
        const QString t = u'$' + name + (n > 0 ? QString::number(n) : QString()) + u'$';
        if (closesAtEnd(t))
            return t + Body + t;
    }
}

QString SqlCommentText(const QString &Value)
{
    return CommentContent(Value, QString(), QString());
}
