// The server's tokens of SQL text and the routine bodies the formatter lays out (see
// kdsqltoken.h). The tokens come from the data layer's lexer; this unit adds the grammar of
// routine bodies and the comparisons of the formatter.
#include "core/kdsqltoken.h"
#include "core/kdsub_text.h"

namespace kdsqltoken {

std::vector<TToken> Tokenize(QStringView Text, db::SqlLexOptions Options)
{
    return db::lexSql(Text, Options);
}

namespace {

bool WordIs(QStringView s, const TToken &t, QStringView w)
{
    return t.FKind == TTokenKind::Word && s.mid(t.FStart, t.FLength).compare(w, Qt::CaseInsensitive) == 0;
}

bool IsComment(const TToken &t)
{
    return t.FKind == TTokenKind::LineComment || t.FKind == TTokenKind::BlockComment;
}

// Indexes (into Tokens) of the dollar bodies of plpgsql and sql routines.
std::vector<size_t> RoutineBodies(QStringView s, const std::vector<TToken> &tokens)
{
    std::vector<size_t> bodies;
    size_t i = 0;
    const size_t n = tokens.size();
    while (i < n) {
        // One statement: from here to the next ";" outside parentheses.
        std::vector<size_t> words; // significant tokens of the statement
        int depth = 0;
        size_t e = i;
        for (; e < n; ++e) {
            const TToken &t = tokens[e];
            if (IsComment(t))
                continue;
            if (t.FKind == TTokenKind::Punct && t.FLength == 1) {
                const QChar c = s.at(t.FStart);
                if (c == u'(')
                    ++depth;
                else if (c == u')' && depth > 0)
                    --depth;
                else if (c == u';' && depth == 0)
                    break;
            }
            if (depth == 0 || t.FKind == TTokenKind::Dollar)
                words.push_back(e);
        }
        i = e + 1;
        if (words.empty())
            continue;
        size_t w = 0;
        const bool isDo = WordIs(s, tokens[words[0]], u"DO");
        bool routine = isDo;
        if (!isDo && WordIs(s, tokens[words[0]], u"CREATE")) {
            w = 1;
            if (w + 1 < words.size() && WordIs(s, tokens[words[w]], u"OR") && WordIs(s, tokens[words[w + 1]], u"REPLACE"))
                w += 2;
            routine = w < words.size()
                      && (WordIs(s, tokens[words[w]], u"FUNCTION") || WordIs(s, tokens[words[w]], u"PROCEDURE"));
        }
        if (!routine)
            continue;
        QString language = isDo ? QStringLiteral("plpgsql") : QString();
        qsizetype body = -1;
        for (size_t k = 1; k < words.size(); ++k) {
            const TToken &t = tokens[words[k]];
            if (WordIs(s, t, u"LANGUAGE") && k + 1 < words.size()) {
                const TToken &l = tokens[words[k + 1]];
                QString name = s.mid(l.FStart, l.FLength).toString();
                // The language's name as the server reads it: quoted or a literal exactly, bare
                // with A-Z folded.
                if (l.FKind == TTokenKind::String || l.FKind == TTokenKind::QuotedName)
                    name = name.size() >= 2 && name.front() == name.back() ? name.mid(1, name.size() - 2) : QString();
                else if (l.FKind != TTokenKind::Word)
                    name.clear();
                else
                    name = FoldBareName(name);
                language = name;
            } else if (t.FKind == TTokenKind::Dollar && body < 0
                       && (isDo || WordIs(s, tokens[words[k - 1]], u"AS"))) {
                body = qsizetype(words[k]);
            }
        }
        if (body >= 0 && (language == u"plpgsql" || language == u"sql"))
            bodies.push_back(size_t(body));
    }
    return bodies;
}

} // namespace

std::vector<TToken> TokenizeRoutines(QStringView s, db::SqlLexOptions Options)
{
    std::vector<TToken> flat = Tokenize(s, Options);
    const std::vector<size_t> bodies = RoutineBodies(s, flat);
    if (bodies.empty())
        return flat;
    // Each body becomes its tags around its content's tokens; the list is widened in place,
    // from the back, so a long script's tokens are moved once and not copied into a new list.
    std::vector<std::vector<TToken>> opened;
    opened.reserve(bodies.size());
    size_t extra = 0;
    for (size_t k : bodies) {
        const TToken &t = flat[k];
        const int tag = db::sqlDollarTagAt(s, t.FStart);
        const bool closed = t.FLength >= 2 * tag && s.mid(t.End() - tag, tag) == s.mid(t.FStart, tag);
        const qsizetype contentStart = t.FStart + tag;
        const qsizetype contentEnd = closed ? t.End() - tag : t.End();
        std::vector<TToken> part;
        part.push_back(TToken{TTokenKind::DollarTag, t.FStart, tag});
        for (TToken inner : Tokenize(s.mid(contentStart, contentEnd - contentStart), Options)) {
            inner.FStart += contentStart;
            part.push_back(inner);
        }
        if (closed)
            part.push_back(TToken{TTokenKind::DollarTag, contentEnd, tag});
        extra += part.size() - 1;
        opened.push_back(std::move(part));
    }
    size_t from = flat.size(), to = flat.size() + extra;
    flat.resize(to);
    for (size_t b = bodies.size(); b-- > 0;) {
        const size_t body = bodies[b];
        while (from > body + 1)
            flat[--to] = flat[--from];
        const std::vector<TToken> &part = opened[b];
        for (size_t k = part.size(); k-- > 0;)
            flat[--to] = part[k];
        --from; // the body token itself is replaced
    }
    return flat;
}

std::vector<qsizetype> RoutineBodyTags(QStringView s)
{
    std::vector<qsizetype> tags;
    for (const TToken &t : TokenizeRoutines(s))
        if (t.FKind == TTokenKind::DollarTag)
            tags.push_back(t.FStart);
    return tags;
}

QString TokenKey(QStringView s, const TToken &t)
{
    return db::sqlTokenKey(s, t);
}

QStringList TokenKeys(QStringView s)
{
    QStringList keys;
    for (const TToken &t : TokenizeRoutines(s))
        keys.append(TokenKey(s, t));
    return keys;
}

namespace {

// How many leading characters of the token's key are upper-cased (see db::sqlTokenKey).
qsizetype UpperPart(QStringView s, const TToken &t)
{
    switch (t.FKind) {
    case TTokenKind::Word:
    case TTokenKind::Number:
        return t.FLength;
    case TTokenKind::String:
        return qMax<qsizetype>(0, s.mid(t.FStart, t.FLength).indexOf(u'\''));
    case TTokenKind::QuotedName:
        return qMax<qsizetype>(0, s.mid(t.FStart, t.FLength).indexOf(u'"'));
    default:
        return 0;
    }
}

} // namespace

bool SameTokenKey(QStringView a, const TToken &ta, QStringView b, const TToken &tb)
{
    if (ta.FLength != tb.FLength)
        return false;
    const QChar *pa = a.data() + ta.FStart, *pb = b.data() + tb.FStart;
    const qsizetype ua = UpperPart(a, ta), ub = UpperPart(b, tb);
    for (qsizetype i = 0; i < ta.FLength; ++i) {
        char16_t x = pa[i].unicode(), y = pb[i].unicode();
        if (i < ua && x >= 'a' && x <= 'z')
            x = char16_t(x - 32);
        if (i < ub && y >= 'a' && y <= 'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

bool SameStatementText(QStringView a, QStringView b, db::SqlLexOptions Options)
{
    return SameStatementText(a, TokenizeRoutines(a, Options), b, Options);
}

bool SameStatementText(QStringView a, const std::vector<TToken> &ta, QStringView b, db::SqlLexOptions Options)
{
    // A literal continued over a line break is one token (its parts and the white space
    // between them compared as written), so continuations stand in the same places.
    const std::vector<TToken> tb = TokenizeRoutines(b, Options);
    if (ta.size() != tb.size())
        return false;
    for (size_t k = 0; k < ta.size(); ++k)
        if (ta[k].FKind != tb[k].FKind || !SameTokenKey(a, ta[k], b, tb[k]))
            return false;
    return true;
}

bool NeedBlankBetween(QStringView Left, QStringView Right, db::SqlLexOptions Options)
{
    if (Left.isEmpty() || Right.isEmpty())
        return false;
    // A number or parameter written against a word is refused by the server ("1AS").
    if (db::isSqlIdentChar(Left.back()) && db::isSqlIdentChar(Right.front()))
        return true;
    const QString joined = Left.toString() + Right.toString();
    const std::vector<TToken> t = Tokenize(joined, Options);
    return !(t.size() == 2 && t[0].FLength == Left.size());
}

} // namespace kdsqltoken
