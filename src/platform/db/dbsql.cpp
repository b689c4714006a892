#include "platform/db/dbsql.h"
#include "platform/db/dbsqllex.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace db {

namespace {

enum class Tok : quint8 { Word, QuotedIdent, Number, String, Param, Punct };

// 16 bytes: a statement of 15 MB reads into over a million of them. A token's length fits 31
// bits (the server takes no statement of 1 GB), and a depth of parentheses beyond 32,767 (which
// the server's parser refuses long before) is kept at that.
struct Token {
    qsizetype start;
    qint32 length;
    qint16 depth; // parenthesis depth at the token
    Tok type;
};
static_assert(sizeof(Token) == 16);

qint16 depthOf(int depth)
{
    return qint16(std::min(depth, 32767));
}

// The statement's tokens from the shared lexer, with colon parameters, comments left out and
// the parenthesis depth of each token. No text is copied: words are compared in place.
struct Lexed {
    std::vector<Token> tokens;
    qsizetype trailingSemicolon = -1; // see StatementInfo::trailingSemicolon
};

// Takes the lexer's tokens one by one into a Lexed: the parenthesis depth, comments left out,
// the last ";" noted.
class LexedBuilder {
public:
    LexedBuilder(const QString &s, std::size_t room) : S(s) { out.tokens.reserve(room); }
    void take(const SqlToken &t)
    {
        lastSemicolon = -1;
        Token k{t.FStart, qint32(std::min<qsizetype>(t.FLength, 0x7fffffff)), depthOf(depth), Tok::Punct};
        switch (t.FKind) {
        case SqlTokenKind::LineComment:
        case SqlTokenKind::BlockComment:
            return;
        case SqlTokenKind::Word:
            k.type = Tok::Word;
            break;
        case SqlTokenKind::QuotedName:
            k.type = Tok::QuotedIdent;
            break;
        case SqlTokenKind::Number:
        case SqlTokenKind::Param:
            k.type = Tok::Number;
            break;
        case SqlTokenKind::String:
        case SqlTokenKind::Dollar:
        case SqlTokenKind::DollarTag:
            k.type = Tok::String;
            break;
        case SqlTokenKind::NamedParam:
            k.type = Tok::Param;
            break;
        case SqlTokenKind::Operator:
        case SqlTokenKind::Punct:
            if (t.FLength == 1 && S[t.FStart] == u'(') {
                ++depth;
            } else if (t.FLength == 1 && S[t.FStart] == u')' && depth > 0) {
                --depth;
                k.depth = depthOf(depth);
            } else if (t.FLength == 1 && S[t.FStart] == u';') {
                lastSemicolon = t.FStart;
            }
            break;
        }
        out.tokens.push_back(k);
    }
    Lexed done()
    {
        out.trailingSemicolon = lastSemicolon;
        return std::move(out);
    }

private:
    const QString &S;
    Lexed out;
    int depth = 0;
    qsizetype lastSemicolon = -1; // the last token taken (comments included) is a ";" there
};

Lexed tokenize(const QString &s, SqlLexOptions options)
{
    options.colonParams = true;
    LexedBuilder b(s, std::size_t(s.size() / 4 + 4));
    SqlLexer lexer(s, options);
    SqlToken t;
    while (lexer.next(t))
        b.take(t);
    return b.done();
}

// The same from tokens read with colonParams off, each at `shift` from its place in s; nothing
// when one of them is a lone ":", which the reading with colonParams on may read otherwise (a
// parameter, and what follows it). Every other token that reading reads alike: the lexer
// takes another way only at such a ":".
std::optional<Lexed> tokenized(const QString &s, const SqlToken *tokens, std::size_t count, qsizetype shift)
{
    LexedBuilder b(s, count);
    for (std::size_t i = 0; i < count; ++i) {
        SqlToken t = tokens[i];
        t.FStart += shift;
        if (t.FKind == SqlTokenKind::Punct && t.FLength == 1 && s[t.FStart] == u':')
            return std::nullopt;
        b.take(t);
    }
    return b.done();
}

bool isPunct(const QString &s, const Token &t, char16_t c)
{
    return t.type == Tok::Punct && t.length == 1 && s[t.start] == QChar(c);
}

// Whether the token is the word `upper` (written in capitals), compared as the server compares
// keywords: ASCII letters without regard to case, every other character as it is.
bool isWord(const QString &s, const Token &t, QLatin1StringView upper)
{
    if (t.type != Tok::Word || t.length != upper.size())
        return false;
    const QChar *p = s.constData() + t.start;
    for (qsizetype i = 0; i < t.length; ++i) {
        char16_t c = p[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        if (c != char16_t(uchar(upper.data()[i])))
            return false;
    }
    return true;
}

bool wordIn(const QString &s, const Token &t, std::initializer_list<const char *> words)
{
    if (t.type != Tok::Word || t.length == 0)
        return false;
    // The first letter is compared before a word's length is counted: most words of a list
    // begin with another.
    char16_t first = s[t.start].unicode();
    if (first >= u'a' && first <= u'z')
        first = char16_t(first - 32);
    for (const char *w : words)
        if (char16_t(uchar(w[0])) == first && isWord(s, t, QLatin1StringView(w)))
            return true;
    return false;
}

// The name of a colon parameter token, without its colon and quotes.
QString paramName(const QString &s, const Token &t)
{
    return s[t.start + 1] == u'"' ? s.mid(t.start + 2, t.length - 3) : s.mid(t.start + 1, t.length - 1);
}

// Whether a name among the tokens [b, e) is followed by "(" where no syntax of the language
// stands: a call of a routine, which may write even under a SELECT. A word of the language
// that takes parentheses, an aggregate of the standard, a type's modifier after "::" and a
// name of a column list after a table ("INSERT INTO t (a)", "AS x (a)") are no call; what
// cannot be told counts as one.
bool callsRoutine(const QString &sql, const std::vector<Token> &tokens, std::size_t b, std::size_t e)
{
    static const std::initializer_list<const char *> syntax = {
        "IN", "EXISTS", "ANY", "ALL", "SOME", "VALUES", "ROW", "ARRAY", "AS", "FROM", "JOIN", "ON", "USING",
        "OVER", "FILTER", "WITHIN", "WHERE", "SELECT", "AND", "OR", "NOT", "WHEN", "THEN", "ELSE", "LATERAL",
        "BY", "HAVING", "UNION", "INTERSECT", "EXCEPT", "INTO", "WITH", "RECURSIVE", "CASE", "IS", "LIKE",
        "ILIKE", "BETWEEN", "DISTINCT", "TABLE", "MATERIALIZED", "PARTITION", "WINDOW", "ROWS", "RANGE",
        "GROUPS", "LIMIT", "OFFSET", "RETURNING", "SET", "UPDATE", "INSERT", "DELETE", "MERGE", "ONLY",
        "CAST", "COALESCE", "NULLIF", "GREATEST", "LEAST", "EXTRACT", "POSITION", "SUBSTRING", "TRIM",
        "OVERLAY", "GROUPING", "COUNT", "SUM", "AVG", "MIN", "MAX", "SHOW", "EXPLAIN", "ANALYZE", "VERBOSE",
        "FETCH", "TO", "DO", "CALL"};
    for (std::size_t k = b; k + 1 < e; ++k) {
        const Token &t = tokens[k];
        if ((t.type != Tok::Word && t.type != Tok::QuotedIdent) || !isPunct(sql, tokens[k + 1], u'('))
            continue;
        if (t.type == Tok::Word && wordIn(sql, t, syntax))
            continue;
        if (k > b) {
            const Token &before = tokens[k - 1];
            // A type's modifier: "::numeric(10, 2)".
            if (before.type == Tok::Punct && before.length == 2 && sql[before.start] == u':'
                && sql[before.start + 1] == u':')
                continue;
            // The columns after a table being written or an alias.
            if (before.type == Tok::Word && wordIn(sql, before, {"INTO", "AS", "TABLE", "UPDATE"}))
                continue;
        }
        return true;
    }
    return false;
}

// What classify reads of one statement, the tokens [b, e) of the text, without the cursor text.
StatementInfo classifyTokens(const QString &sql, const std::vector<Token> &tokens, std::size_t b, std::size_t e,
                             std::size_t &statementEnd, bool &single)
{
    StatementInfo info;
    statementEnd = e;
    single = true;
    // The first word, after any opening parentheses.
    std::size_t first = b;
    while (first < e && isPunct(sql, tokens[first], u'('))
        ++first;
    if (first >= e || tokens[first].type != Tok::Word)
        return info;
    const Token &firstWord = tokens[first];
    info.keyword = sqlTokenKey(sql, SqlToken{SqlTokenKind::Word, firstWord.start, firstWord.length});
    const int base = firstWord.depth;

    // Statement end: the first ";" at the outer level; anything after it but more ";" makes
    // the text a list of statements.
    std::size_t end = e;
    for (std::size_t k = first; k < e; ++k) {
        if (isPunct(sql, tokens[k], u';')) {
            if (end == e)
                end = k;
        } else if (end != e) {
            single = false;
            break;
        }
    }
    statementEnd = end;

    for (std::size_t k = first + 1; k < end && !info.returning; ++k)
        info.returning = isWord(sql, tokens[k], QLatin1StringView("RETURNING"));

    // The main verb: the first word, or for WITH the first verb at the outer level.
    const Token *verb = &firstWord;
    bool modifyingCte = false;
    if (isWord(sql, firstWord, QLatin1StringView("WITH"))) {
        verb = nullptr;
        for (std::size_t k = first + 1; k < end; ++k) {
            const Token &t = tokens[k];
            if (!wordIn(sql, t, {"SELECT", "INSERT", "UPDATE", "DELETE", "MERGE", "VALUES", "TABLE"}))
                continue;
            if (t.depth == base) {
                if (!verb)
                    verb = &t;
            } else if (k > 0 && isPunct(sql, tokens[k - 1], u'(') && !wordIn(sql, t, {"SELECT", "VALUES", "TABLE"})) {
                modifyingCte = true;
            }
        }
    }
    auto mainIs = [&](const char *w) { return verb && isWord(sql, *verb, QLatin1StringView(w)); };
    info.modifyingWith = modifyingCte;
    info.callsRoutine = callsRoutine(sql, tokens, first, end);

    auto outerWord = [&](std::size_t k, const char *w) {
        return tokens[k].depth == base && isWord(sql, tokens[k], QLatin1StringView(w));
    };
    const bool readQuery = mainIs("SELECT") || mainIs("VALUES") || mainIs("TABLE");
    if (readQuery) {
        info.kind = CommandKind::Select;
        for (std::size_t k = first + 1; k < end; ++k) {
            if (outerWord(k, "INTO") && mainIs("SELECT")) {
                info.kind = CommandKind::Other; // SELECT … INTO creates a table
                break;
            }
            if (outerWord(k, "FOR") && k + 1 < end
                && (outerWord(k + 1, "UPDATE") || outerWord(k + 1, "SHARE") || outerWord(k + 1, "NO")
                    || outerWord(k + 1, "KEY"))) {
                info.kind = CommandKind::SelectForLock;
                break;
            }
        }
    } else {
        // Every other statement by its main verb; a verb not listed stays Other.
        static constexpr std::pair<const char *, CommandKind> verbs[] = {
            {"SHOW", CommandKind::Select},   {"EXPLAIN", CommandKind::Select}, {"FETCH", CommandKind::Select},
            {"INSERT", CommandKind::Insert}, {"UPDATE", CommandKind::Update},  {"DELETE", CommandKind::Delete},
            {"CREATE", CommandKind::Create}, {"ALTER", CommandKind::Alter},    {"DROP", CommandKind::Drop},
            {"COMMIT", CommandKind::Commit}, {"END", CommandKind::Commit},     {"ROLLBACK", CommandKind::Rollback},
            {"ABORT", CommandKind::Rollback}};
        for (const auto &[word, kind] : verbs)
            if (mainIs(word)) {
                info.kind = kind;
                break;
            }
    }
    info.cursorable = info.kind == CommandKind::Select && readQuery && single && !modifyingCte;
    return info;
}

// One statement of a text, the tokens [b, e): see mayChangeCatalog.
bool statementMayChangeCatalog(const QString &sql, const std::vector<Token> &tokens, std::size_t b, std::size_t e)
{
    const std::size_t opening = b;
    while (b < e && isPunct(sql, tokens[b], u'('))
        ++b;
    if (b >= e || tokens[b].type != Tok::Word)
        return true; // nothing the layer can read as a statement
    const Token &keyword = tokens[b];
    const int base = keyword.depth;
    auto nextIs = [&](const char *w) { return b + 1 < e && isWord(sql, tokens[b + 1], QLatin1StringView(w)); };
    if (wordIn(sql, keyword, {"SELECT", "VALUES", "TABLE", "WITH"})) {
        // SELECT … INTO creates a table, which classify tells apart.
        std::size_t end = e;
        bool single = true;
        const CommandKind kind = classifyTokens(sql, tokens, opening, e, end, single).kind;
        return kind != CommandKind::Select && kind != CommandKind::SelectForLock && kind != CommandKind::Insert
               && kind != CommandKind::Update && kind != CommandKind::Delete;
    }
    if (isWord(sql, keyword, QLatin1StringView("EXPLAIN"))) {
        // EXPLAIN (options) statement, or EXPLAIN [ANALYZE] [VERBOSE] statement.
        std::size_t k = b + 1;
        if (k < e && isPunct(sql, tokens[k], u'(')) {
            while (k < e && !(isPunct(sql, tokens[k], u')') && tokens[k].depth == base))
                ++k;
            ++k;
        }
        while (k < e && wordIn(sql, tokens[k], {"ANALYZE", "ANALYSE", "VERBOSE"}))
            ++k;
        return statementMayChangeCatalog(sql, tokens, k, e);
    }
    if (wordIn(sql, keyword, {"SET", "RESET"})) {
        // The role decides which columns and objects the catalog views show.
        for (std::size_t k = b + 1; k < e; ++k)
            if (wordIn(sql, tokens[k], {"ROLE", "AUTHORIZATION", "ALL"}))
                return true;
        return false;
    }
    if (isWord(sql, keyword, QLatin1StringView("PREPARE")))
        return nextIs("TRANSACTION"); // the block's changes leave this session
    if (isWord(sql, keyword, QLatin1StringView("COMMIT")))
        return nextIs("PREPARED"); // another block's changes arrive
    return !wordIn(sql, keyword,
                   {"INSERT", "UPDATE", "DELETE", "MERGE", "COPY", "TRUNCATE", "BEGIN", "START", "END", "SAVEPOINT",
                    "RELEASE", "SHOW", "FETCH", "MOVE", "CLOSE", "DECLARE", "EXECUTE", "DEALLOCATE", "LISTEN",
                    "UNLISTEN", "NOTIFY", "LOCK", "VACUUM", "ANALYZE", "ANALYSE", "CLUSTER", "REINDEX", "REFRESH",
                    "CHECKPOINT"});
}

// Whether the statement that begins at token b defines a routine with a body of SQL statements
// (CREATE [OR REPLACE] FUNCTION | PROCEDURE … BEGIN ATOMIC … END), whose ";" end no statement.
bool definesRoutine(const QString &sql, const std::vector<Token> &tokens, std::size_t b)
{
    auto wordAt = [&](std::size_t i, const char *w) {
        return i < tokens.size() && isWord(sql, tokens[i], QLatin1StringView(w));
    };
    if (!wordAt(b, "CREATE"))
        return false;
    std::size_t k = b + 1;
    if (wordAt(k, "OR") && wordAt(k + 1, "REPLACE"))
        k += 2;
    return wordAt(k, "FUNCTION") || wordAt(k, "PROCEDURE");
}

// Calls visit(b, e) for the tokens [b, e) of each statement of the text (split at each ";"
// outside parentheses and outside the BEGIN ATOMIC … END body of a routine being defined, as
// psql reads it; empty statements are passed over) until it returns true; returns whether one
// did.
template <typename Visit>
bool anyStatement(const QString &sql, const std::vector<Token> &tokens, Visit visit)
{
    std::size_t begin = 0;
    bool routine = definesRoutine(sql, tokens, 0);
    int body = 0; // BEGIN … END (and CASE … END inside them) open in a routine's definition
    for (std::size_t k = 0; k <= tokens.size(); ++k) {
        if (k < tokens.size()) {
            const Token &t = tokens[k];
            if (routine && t.depth == 0 && t.type == Tok::Word) {
                if (isWord(sql, t, QLatin1StringView("BEGIN")) || (body > 0 && isWord(sql, t, QLatin1StringView("CASE"))))
                    ++body;
                else if (body > 0 && isWord(sql, t, QLatin1StringView("END")))
                    --body;
            }
            if (!(isPunct(sql, t, u';') && t.depth == 0) || body > 0)
                continue;
        }
        if (k > begin && visit(begin, k))
            return true;
        begin = k + 1;
        routine = definesRoutine(sql, tokens, begin);
        body = 0;
    }
    return false;
}

bool tokensMayChangeCatalog(const QString &sql, const std::vector<Token> &tokens)
{
    return anyStatement(sql, tokens,
                        [&](std::size_t b, std::size_t e) { return statementMayChangeCatalog(sql, tokens, b, e); });
}

// Whether a setting's name is one of the output settings a connection holds (names compare
// without regard to case). IntervalStyle is not: it also decides how typed intervals are read,
// and the session keeps its own.
bool isOutputSettingName(QStringView name)
{
    if (name.compare(QLatin1StringView("DateStyle"), Qt::CaseInsensitive) == 0)
        return true;
    for (const HeldSetting &s : kHeldOutputSettings)
        if (name.compare(QLatin1StringView(s.name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether the word or quoted name at token t names one of the output settings a connection
// holds (setting names compare without regard to case, also quoted ones).
bool namesOutputSetting(const QString &sql, const Token &t)
{
    if (t.type != Tok::Word && t.type != Tok::QuotedIdent)
        return false;
    const std::optional<QString> name = sqlNameOfToken(
        sql, SqlToken{t.type == Tok::Word ? SqlTokenKind::Word : SqlTokenKind::QuotedName, t.start, t.length});
    if (!name)
        return true; // a name the layer cannot read: it may be one of them
    return isOutputSettingName(*name);
}

// isWord with a keyword whose length the compiler knows.
template <std::size_t N>
bool isKeyword(const QString &sql, const Token &t, const char (&word)[N])
{
    return t.length == qsizetype(N - 1) && isWord(sql, t, QLatin1StringView(word, qsizetype(N - 1)));
}

// The statement that begins with the word at token b: see mayChangeOutputSettings.
bool keywordMayChangeOutputSettings(const QString &sql, const std::vector<Token> &tokens, std::size_t b)
{
    const Token &t = tokens[b];
    const std::size_t e = tokens.size();
    auto nameAt = [&](std::size_t i) { return i < e && namesOutputSetting(sql, tokens[i]); };
    switch (t.length) {
    case 2:
        return isKeyword(sql, t, "DO");
    case 3:
        if (!isKeyword(sql, t, "SET"))
            return false;
        if (b + 1 < e && (isKeyword(sql, tokens[b + 1], "SESSION") || isKeyword(sql, tokens[b + 1], "LOCAL")))
            return nameAt(b + 2);
        return nameAt(b + 1);
    case 4:
        return isKeyword(sql, t, "CALL") || isKeyword(sql, t, "MOVE");
    case 5:
        if (isKeyword(sql, t, "RESET"))
            return (b + 1 < e && isKeyword(sql, tokens[b + 1], "ALL")) || nameAt(b + 1);
        return isKeyword(sql, t, "ABORT") || isKeyword(sql, t, "FETCH");
    case 7:
        if (isKeyword(sql, t, "DISCARD"))
            return b + 1 < e && isKeyword(sql, tokens[b + 1], "ALL");
        return isKeyword(sql, t, "EXECUTE");
    case 8:
        return isKeyword(sql, t, "ROLLBACK");
    default:
        return false;
    }
}

// set_config( at token k, unless its first argument is a plain literal naming another setting.
bool setConfigMayChangeOutputSettings(const QString &sql, const std::vector<Token> &tokens, std::size_t k)
{
    const Token &t = tokens[k];
    // "set_config" is ten characters, twelve in quotes; U&"…" may spell it otherwise.
    const bool maybe = (t.type == Tok::Word && t.length == 10)
                       || (t.type == Tok::QuotedIdent && (t.length == 12 || sql[t.start] != u'"'));
    if (!maybe || k + 1 >= tokens.size() || !isPunct(sql, tokens[k + 1], u'('))
        return false;
    const std::optional<QString> name = sqlNameOfToken(
        sql, SqlToken{t.type == Tok::Word ? SqlTokenKind::Word : SqlTokenKind::QuotedName, t.start, t.length});
    if (!name || *name != QLatin1StringView("set_config"))
        return false;
    const std::size_t arg = k + 2;
    const bool plainLiteral = arg + 1 < tokens.size() && tokens[arg].type == Tok::String && sql[tokens[arg].start] == u'\''
                              && tokens[arg].length >= 2 && isPunct(sql, tokens[arg + 1], u',');
    if (!plainLiteral)
        return true;
    const Token &setting = tokens[arg];
    const QString value = sql.mid(setting.start + 1, setting.length - 2).replace(QStringLiteral("''"), QStringLiteral("'")).trimmed();
    return isOutputSettingName(value);
}

// See mayChangeOutputSettings. One pass over the tokens: a statement begins at the text's start
// and after each ";" (one inside a routine's body counts too, which can only add a setting
// that was not needed).
bool tokensMayChangeOutputSettings(const QString &sql, const std::vector<Token> &tokens)
{
    bool start = true;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens[k];
        if (t.type == Tok::Punct) {
            if (isPunct(sql, t, u';'))
                start = true;
            continue; // "(SELECT …)" begins with its parenthesis
        }
        if (start) {
            start = false;
            if (t.type == Tok::Word && keywordMayChangeOutputSettings(sql, tokens, k))
                return true;
        }
        if (setConfigMayChangeOutputSettings(sql, tokens, k))
            return true;
    }
    return false;
}

// The colon parameters of the text: see parseParams.
ParsedSql paramsOf(const QString &sql, const std::vector<Token> &tokens)
{
    ParsedSql out;
    QStringList keys; // upper-cased unquoted names, quoted names as written
    qsizetype copied = 0;
    for (const Token &t : tokens) {
        if (t.type != Tok::Param)
            continue;
        const bool quoted = sql[t.start + 1] == u'"';
        const QString name = paramName(sql, t);
        const QString key = quoted ? QStringLiteral("\"") + name : name.toUpper();
        qsizetype idx = keys.indexOf(key);
        if (idx < 0) {
            keys.append(key);
            out.names.append(name);
            idx = keys.size() - 1;
        }
        out.text += QStringView(sql).mid(copied, t.start - copied);
        const QString marker = QLatin1Char('$') + QString::number(idx + 1);
        out.markers.append({out.text.size(), marker.size(), t.start, t.length});
        out.text += marker;
        copied = t.start + t.length;
    }
    if (copied == 0)
        out.text = sql; // no marker: the text itself, shared
    else
        out.text += QStringView(sql).mid(copied);
    return out;
}

// classify and mayChangeCatalog on tokens already read.
StatementInfo classifyLexed(const QString &sql, const Lexed &lexed)
{
    std::size_t end = lexed.tokens.size();
    bool single = true;
    StatementInfo info = classifyTokens(sql, lexed.tokens, 0, lexed.tokens.size(), end, single);
    info.changesCatalog = tokensMayChangeCatalog(sql, lexed.tokens);
    // One statement that calls no routine (set_config is one) and begins with none of the
    // keywords that may change a setting is read no further: most statements are such.
    static const QStringList keywords = {QStringLiteral("SET"),     QStringLiteral("RESET"),   QStringLiteral("DISCARD"),
                                         QStringLiteral("DO"),      QStringLiteral("CALL"),    QStringLiteral("EXECUTE"),
                                         QStringLiteral("FETCH"),   QStringLiteral("MOVE"),    QStringLiteral("ROLLBACK"),
                                         QStringLiteral("ABORT")};
    info.changesSettings = (!single || info.callsRoutine || keywords.contains(info.keyword))
                           && tokensMayChangeOutputSettings(sql, lexed.tokens);
    info.trailingSemicolon = lexed.trailingSemicolon;
    if (info.cursorable) {
        const qsizetype stop = end < lexed.tokens.size() ? lexed.tokens[end].start : sql.size();
        info.cursorText = sql.left(stop);
    }
    return info;
}

} // namespace

ParsedSql parseParams(const QString &sql, SqlLexOptions options)
{
    return paramsOf(sql, tokenize(sql, options).tokens);
}

qsizetype ParsedSql::sqlOffset(qsizetype textOffset) const
{
    qsizetype shift = 0; // original minus text, before the marker being looked at
    for (const Marker &m : markers) {
        if (textOffset < m.textStart)
            break;
        if (textOffset < m.textStart + m.textLength)
            return m.sqlStart;
        shift = m.sqlStart + m.sqlLength - (m.textStart + m.textLength);
    }
    return textOffset + shift;
}

qsizetype ParsedSql::textOffset(qsizetype sqlOffset) const
{
    qsizetype shift = 0; // text minus original, before the place looked at
    for (const Marker &m : markers) {
        if (sqlOffset < m.sqlStart + m.sqlLength)
            return sqlOffset < m.sqlStart ? sqlOffset + shift : m.textStart;
        shift = m.textStart + m.textLength - (m.sqlStart + m.sqlLength);
    }
    return sqlOffset + shift;
}

StatementInfo classify(const QString &sql, SqlLexOptions options)
{
    return classifyLexed(sql, tokenize(sql, options));
}

namespace {

AnalyzedSql analyzeLexed(const QString &sql, const Lexed &lexed, SqlLexOptions options, bool params)
{
    AnalyzedSql a;
    a.options = options;
    a.paramsRead = params;
    a.info = classifyLexed(sql, lexed);
    if (params) {
        a.params = paramsOf(sql, lexed.tokens);
        // The text sent is the one with "$n": the cursor text is cut from it at the same place.
        if (a.withParams() && a.info.cursorable)
            a.info.cursorText = a.params.text.left(a.params.textOffset(a.info.cursorText.size()));
    }
    return a;
}

} // namespace

AnalyzedSql analyzeSql(const QString &sql, SqlLexOptions options, bool params)
{
    return analyzeLexed(sql, tokenize(sql, options), options, params);
}

std::optional<AnalyzedSql> analyzeSqlTokens(const QString &sql, const SqlToken *tokens, std::size_t count,
                                            qsizetype shift, SqlLexOptions options, bool params)
{
    const std::optional<Lexed> lexed = tokenized(sql, tokens, count, shift);
    if (!lexed)
        return std::nullopt;
    return analyzeLexed(sql, *lexed, options, params);
}

AnalyzedSql AnalyzedSql::part(const QString &sql, qsizetype from, qsizetype to) const
{
    QString piece = sql;
    AnalyzedSql whole = *this;
    return whole.cutTo(piece, from, to);
}

AnalyzedSql AnalyzedSql::cutTo(QString &sql, qsizetype from, qsizetype to)
{
    AnalyzedSql a;
    a.options = options;
    a.paramsRead = paramsRead;
    a.info = info;
    a.info.trailingSemicolon = -1;
    // A text with "$n" markers is a text of its own, cut at the same places.
    QString sent;
    const bool markers = paramsRead && !params.markers.isEmpty();
    if (paramsRead) {
        const qsizetype sentFrom = params.textOffset(from);
        const qsizetype sentTo = params.textOffset(to);
        if (markers)
            sent = params.text.mid(sentFrom, sentTo - sentFrom);
        a.params.names = params.names;
        for (ParsedSql::Marker m : params.markers) {
            m.textStart -= sentFrom;
            m.sqlStart -= from;
            a.params.markers.append(m);
        }
    }
    // The texts that share sql's buffer go before it is cut, so that the cut needs no copy.
    params.text.clear();
    info.cursorText.clear();
    a.info.cursorText.clear();
    sql.truncate(to);
    sql.remove(0, from);
    if (paramsRead)
        a.params.text = markers ? sent : sql;
    // The statement ended at the ";" cut off: what is left is the whole cursor text.
    if (a.info.cursorable)
        a.info.cursorText = a.withParams() ? a.params.text : sql;
    return a;
}

bool mayChangeCatalog(const QString &sql, SqlLexOptions options)
{
    return tokensMayChangeCatalog(sql, tokenize(sql, options).tokens);
}

bool mayChangeOutputSettings(const QString &sql, SqlLexOptions options)
{
    return tokensMayChangeOutputSettings(sql, tokenize(sql, options).tokens);
}

StatementEffects statementEffects(const QString &sql, SqlLexOptions options)
{
    const std::vector<Token> tokens = tokenize(sql, options).tokens;
    return {tokensMayChangeCatalog(sql, tokens), tokensMayChangeOutputSettings(sql, tokens)};
}

std::vector<TransactionCommand> transactionCommands(const QString &sql, SqlLexOptions options)
{
    using Kind = TransactionCommand::Kind;
    const std::vector<Token> tokens = tokenize(sql, options).tokens;
    std::vector<TransactionCommand> out;
    anyStatement(sql, tokens, [&](std::size_t b, std::size_t e) {
        auto wordAt = [&](std::size_t i, std::initializer_list<const char *> words) {
            return i < e && wordIn(sql, tokens[i], words);
        };
        // The savepoint name at token i, the last of the statement but for a UESCAPE clause.
        auto nameAt = [&](std::size_t i) {
            if (i >= e || (tokens[i].type != Tok::Word && tokens[i].type != Tok::QuotedIdent))
                return QString();
            QChar escape = u'\\';
            std::size_t last = i;
            if (wordAt(i + 1, {"UESCAPE"}) && i + 2 < e && tokens[i + 2].type == Tok::String
                && tokens[i + 2].length == 3 && sql[tokens[i + 2].start] == u'\'') {
                escape = sql[tokens[i + 2].start + 1];
                last = i + 2;
            }
            if (last + 1 != e)
                return QString(); // the server refuses the statement
            const SqlToken token{tokens[i].type == Tok::Word ? SqlTokenKind::Word : SqlTokenKind::QuotedName,
                                 tokens[i].start, tokens[i].length};
            return sqlNameOfToken(sql, token, escape).value_or(QString());
        };
        // "SAVEPOINT" is a keyword the server also takes as a name: RELEASE savepoint.
        auto afterSavepointWord = [&](std::size_t i) { return wordAt(i, {"SAVEPOINT"}) && i + 1 < e ? i + 1 : i; };
        if (wordAt(b, {"COMMIT", "END"})) {
            if (!wordAt(b + 1, {"PREPARED"})) // COMMIT PREPARED has a tag of its own
                out.push_back({Kind::Commit, {}});
        } else if (wordAt(b, {"PREPARE"})) {
            if (wordAt(b + 1, {"TRANSACTION"}))
                out.push_back({Kind::Commit, {}});
        } else if (wordAt(b, {"ROLLBACK", "ABORT"}) && !wordAt(b + 1, {"PREPARED"})) { // ROLLBACK PREPARED: its own tag
            const std::size_t next = wordAt(b + 1, {"WORK", "TRANSACTION"}) ? b + 2 : b + 1;
            if (wordAt(next, {"TO"}))
                out.push_back({Kind::RollbackTo, nameAt(afterSavepointWord(next + 1))});
            else
                out.push_back({Kind::Rollback, {}});
        } else if (wordAt(b, {"SAVEPOINT"})) {
            out.push_back({Kind::Savepoint, nameAt(b + 1)});
        } else if (wordAt(b, {"RELEASE"})) {
            out.push_back({Kind::Release, nameAt(afterSavepointWord(b + 1))});
        }
        return false;
    });
    return out;
}

bool mayStoreOutsideBlock(const QString &sql, SqlLexOptions options)
{
    const std::vector<Token> tokens = tokenize(sql, options).tokens;
    return anyStatement(sql, tokens, [&](std::size_t b, std::size_t e) {
        std::size_t first = b;
        while (first < e && isPunct(sql, tokens[first], u'('))
            ++first;
        if (first >= e || tokens[first].type != Tok::Word)
            return true; // nothing the layer can read as a statement
        const Token &keyword = tokens[first];
        const bool prepared = first + 1 < e && isWord(sql, tokens[first + 1], QLatin1StringView("PREPARED"));
        // Transaction control outside a block ends nothing, but COMMIT PREPARED and ROLLBACK
        // PREPARED end a prepared block; session commands store nothing.
        if (wordIn(sql, keyword, {"COMMIT", "END", "ROLLBACK", "ABORT"}))
            return prepared;
        if (wordIn(sql, keyword, {"BEGIN", "START", "SAVEPOINT", "RELEASE", "PREPARE", "SET", "RESET", "CLOSE",
                                  "MOVE", "DEALLOCATE", "LISTEN", "UNLISTEN", "DISCARD"}))
            return false;
        // A query stores nothing unless it changes data in a WITH, calls a routine (which may
        // write), creates a table (SELECT … INTO) or is run by EXPLAIN ANALYZE.
        std::size_t end = e;
        bool single = true;
        const StatementInfo info = classifyTokens(sql, tokens, b, e, end, single);
        const bool query = info.kind == CommandKind::Select || info.kind == CommandKind::SelectForLock;
        return !query || info.keyword == QLatin1String("EXPLAIN") || info.modifyingWith || info.callsRoutine;
    });
}

bool atMostOneStatement(QStringView text)
{
    const qsizetype semicolon = text.indexOf(u';');
    if (semicolon < 0)
        return true;
    for (qsizetype i = semicolon + 1; i < text.size(); ++i)
        if (!isSqlSpace(text.at(i)))
            return false;
    return true;
}

} // namespace db
