#include "platform/db/dbsql.h"
#include "platform/db/dbsqllex.h"

#include <initializer_list>
#include <vector>

namespace db {

namespace {

enum class Tok { Word, QuotedIdent, Number, String, Param, Punct };

struct Token {
    Tok type;
    qsizetype start;
    qsizetype length;
    int depth;       // parenthesis depth at the token
    QString name;    // Param: the name; Word: upper-cased text
};

// The statement's tokens from the shared lexer, with colon parameters, comments left out and
// the parenthesis depth of each token.
std::vector<Token> tokenize(const QString &s, SqlLexOptions options)
{
    options.colonParams = true;
    std::vector<Token> out;
    SqlLexer lexer(s, options);
    SqlToken t;
    int depth = 0;
    while (lexer.next(t)) {
        Token k{Tok::Punct, t.FStart, t.FLength, depth, {}};
        switch (t.FKind) {
        case SqlTokenKind::LineComment:
        case SqlTokenKind::BlockComment:
            continue;
        case SqlTokenKind::Word:
            k.type = Tok::Word;
            k.name = s.mid(t.FStart, t.FLength).toUpper();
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
            k.name = s[t.FStart + 1] == u'"' ? s.mid(t.FStart + 2, t.FLength - 3) : s.mid(t.FStart + 1, t.FLength - 1);
            break;
        case SqlTokenKind::Operator:
        case SqlTokenKind::Punct:
            if (t.FLength == 1 && s[t.FStart] == u'(') {
                ++depth;
            } else if (t.FLength == 1 && s[t.FStart] == u')' && depth > 0) {
                --depth;
                k.depth = depth;
            }
            break;
        }
        out.push_back(std::move(k));
    }
    return out;
}

bool isPunct(const QString &s, const Token &t, char16_t c)
{
    return t.type == Tok::Punct && t.length == 1 && s[t.start] == QChar(c);
}

bool wordIn(const QString &word, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (word == QLatin1String(w))
            return true;
    return false;
}

// One statement of a text, the tokens [b, e): see mayChangeCatalog.
bool statementMayChangeCatalog(const QString &sql, const std::vector<Token> &tokens, std::size_t b, std::size_t e,
                                SqlLexOptions options)
{
    const std::size_t opening = b;
    while (b < e && isPunct(sql, tokens[b], u'('))
        ++b;
    if (b >= e || tokens[b].type != Tok::Word)
        return true; // nothing the layer can read as a statement
    const QString &keyword = tokens[b].name;
    const int base = tokens[b].depth;
    const QString next = b + 1 < e && tokens[b + 1].type == Tok::Word ? tokens[b + 1].name : QString();
    if (wordIn(keyword, {"SELECT", "VALUES", "TABLE", "WITH"})) {
        // SELECT … INTO creates a table, which classify tells apart.
        const qsizetype from = tokens[opening].start;
        const CommandKind kind = classify(sql.mid(from, tokens[e - 1].start + tokens[e - 1].length - from), options).kind;
        return kind != CommandKind::Select && kind != CommandKind::SelectForLock && kind != CommandKind::Insert
               && kind != CommandKind::Update && kind != CommandKind::Delete;
    }
    if (keyword == QLatin1String("EXPLAIN")) {
        // EXPLAIN (options) statement, or EXPLAIN [ANALYZE] [VERBOSE] statement.
        std::size_t k = b + 1;
        if (k < e && isPunct(sql, tokens[k], u'(')) {
            while (k < e && !(isPunct(sql, tokens[k], u')') && tokens[k].depth == base))
                ++k;
            ++k;
        }
        while (k < e && tokens[k].type == Tok::Word && wordIn(tokens[k].name, {"ANALYZE", "ANALYSE", "VERBOSE"}))
            ++k;
        return statementMayChangeCatalog(sql, tokens, k, e, options);
    }
    if (keyword == QLatin1String("SET") || keyword == QLatin1String("RESET")) {
        // The role decides which columns and objects the catalog views show.
        for (std::size_t k = b + 1; k < e; ++k)
            if (tokens[k].type == Tok::Word && wordIn(tokens[k].name, {"ROLE", "AUTHORIZATION", "ALL"}))
                return true;
        return false;
    }
    if (keyword == QLatin1String("PREPARE"))
        return next == QLatin1String("TRANSACTION"); // the block's changes leave this session
    if (keyword == QLatin1String("COMMIT"))
        return next == QLatin1String("PREPARED"); // another block's changes arrive
    return !wordIn(keyword, {"INSERT", "UPDATE", "DELETE", "MERGE", "COPY", "TRUNCATE", "BEGIN", "START", "END",
                             "SAVEPOINT", "RELEASE", "SHOW", "FETCH", "MOVE", "CLOSE", "DECLARE", "EXECUTE",
                             "DEALLOCATE", "LISTEN", "UNLISTEN", "NOTIFY", "LOCK", "VACUUM", "ANALYZE", "ANALYSE",
                             "CLUSTER", "REINDEX", "REFRESH", "CHECKPOINT"});
}

} // namespace

ParsedSql parseParams(const QString &sql, SqlLexOptions options)
{
    ParsedSql out;
    const std::vector<Token> tokens = tokenize(sql, options);
    QStringList keys; // upper-cased unquoted names, quoted names as written
    qsizetype copied = 0;
    for (const Token &t : tokens) {
        if (t.type != Tok::Param)
            continue;
        const bool quoted = sql[t.start + 1] == u'"';
        const QString key = quoted ? QStringLiteral("\"") + t.name : t.name.toUpper();
        qsizetype idx = keys.indexOf(key);
        if (idx < 0) {
            keys.append(key);
            out.names.append(t.name);
            idx = keys.size() - 1;
        }
        out.text += QStringView(sql).mid(copied, t.start - copied);
        const QString marker = QLatin1Char('$') + QString::number(idx + 1);
        out.markers.append({out.text.size(), marker.size(), t.start, t.length});
        out.text += marker;
        copied = t.start + t.length;
    }
    out.text += QStringView(sql).mid(copied);
    return out;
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

StatementInfo classify(const QString &sql, SqlLexOptions options)
{
    StatementInfo info;
    const std::vector<Token> tokens = tokenize(sql, options);
    // The first word, after any opening parentheses.
    std::size_t first = 0;
    while (first < tokens.size() && isPunct(sql, tokens[first], u'('))
        ++first;
    if (first >= tokens.size() || tokens[first].type != Tok::Word)
        return info;
    info.keyword = tokens[first].name;
    const int base = tokens[first].depth;

    // Statement end: the first ";" at the outer level; anything after it but more ";" makes
    // the text a list of statements.
    std::size_t end = tokens.size();
    bool single = true;
    for (std::size_t k = first; k < tokens.size(); ++k) {
        if (isPunct(sql, tokens[k], u';')) {
            if (end == tokens.size())
                end = k;
        } else if (end != tokens.size()) {
            single = false;
            break;
        }
    }

    for (std::size_t k = first + 1; k < end && !info.returning; ++k)
        info.returning = tokens[k].type == Tok::Word && tokens[k].name == QLatin1String("RETURNING");

    QString main = info.keyword;
    bool modifyingCte = false;
    if (main == QLatin1String("WITH")) {
        main.clear();
        for (std::size_t k = first + 1; k < end; ++k) {
            const Token &t = tokens[k];
            if (t.type != Tok::Word)
                continue;
            static const char *const verbs[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "MERGE", "VALUES", "TABLE"};
            bool verb = false;
            for (const char *v : verbs)
                verb = verb || t.name == QLatin1String(v);
            if (!verb)
                continue;
            if (t.depth == base) {
                if (main.isEmpty())
                    main = t.name;
            } else if (k > 0 && isPunct(sql, tokens[k - 1], u'(') && t.name != QLatin1String("SELECT")
                       && t.name != QLatin1String("VALUES") && t.name != QLatin1String("TABLE")) {
                modifyingCte = true;
            }
        }
    }

    auto outerWord = [&](std::size_t k, const char *w) {
        return tokens[k].type == Tok::Word && tokens[k].depth == base && tokens[k].name == QLatin1String(w);
    };
    if (main == QLatin1String("SELECT") || main == QLatin1String("VALUES") || main == QLatin1String("TABLE")) {
        info.kind = CommandKind::Select;
        for (std::size_t k = first + 1; k < end; ++k) {
            if (outerWord(k, "INTO") && main == QLatin1String("SELECT")) {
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
    } else if (main == QLatin1String("SHOW") || main == QLatin1String("EXPLAIN") || main == QLatin1String("FETCH")) {
        info.kind = CommandKind::Select;
    } else if (main == QLatin1String("INSERT")) {
        info.kind = CommandKind::Insert;
    } else if (main == QLatin1String("UPDATE")) {
        info.kind = CommandKind::Update;
    } else if (main == QLatin1String("DELETE")) {
        info.kind = CommandKind::Delete;
    } else if (main == QLatin1String("CREATE")) {
        info.kind = CommandKind::Create;
    } else if (main == QLatin1String("ALTER")) {
        info.kind = CommandKind::Alter;
    } else if (main == QLatin1String("DROP")) {
        info.kind = CommandKind::Drop;
    } else if (main == QLatin1String("COMMIT") || main == QLatin1String("END")) {
        info.kind = CommandKind::Commit;
    } else if (main == QLatin1String("ROLLBACK") || main == QLatin1String("ABORT")) {
        info.kind = CommandKind::Rollback;
    }

    const bool readQuery = main == QLatin1String("SELECT") || main == QLatin1String("VALUES")
                           || main == QLatin1String("TABLE");
    if (info.kind == CommandKind::Select && readQuery && single && !modifyingCte) {
        info.cursorable = true;
        const qsizetype stop = end < tokens.size() ? tokens[end].start : sql.size();
        info.cursorText = sql.left(stop);
    }
    return info;
}

bool mayChangeCatalog(const QString &sql, SqlLexOptions options)
{
    const std::vector<Token> tokens = tokenize(sql, options);
    std::size_t begin = 0;
    for (std::size_t k = 0; k <= tokens.size(); ++k) {
        if (k < tokens.size() && !(isPunct(sql, tokens[k], u';') && tokens[k].depth == 0))
            continue;
        if (k > begin && statementMayChangeCatalog(sql, tokens, begin, k, options))
            return true;
        begin = k + 1;
    }
    return false;
}

bool isTransactionControl(const QString &keyword)
{
    static const char *const words[] = {"BEGIN", "START", "COMMIT", "END", "ROLLBACK", "ABORT",
                                        "SAVEPOINT", "RELEASE"};
    for (const char *w : words)
        if (keyword == QLatin1String(w))
            return true;
    return false;
}

} // namespace db
