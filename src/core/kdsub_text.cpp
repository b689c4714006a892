// Text, identifier and value helpers of the shared unit.
#include "core/kdsub_text.h"
#include "core/kdcallwait.h"
#include "core/kdsub_options.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbsqllex.h"
#include "platform/textcodec.h"
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Keywords that a bare name may not be when no server has told its own: every keyword of
// PostgreSQL 15 that is not in the "unreserved" category (reserved, column-name and
// type-or-function-name keywords), the words its quote_ident() quotes. Sorted for binary
// search.
constexpr char16_t const *BuiltInKeywords[] = {
    u"all", u"analyse", u"analyze", u"and", u"any", u"array", u"as", u"asc", u"asymmetric",
    u"authorization", u"between", u"bigint", u"binary", u"bit", u"boolean", u"both", u"case",
    u"cast", u"char", u"character", u"check", u"coalesce", u"collate", u"collation", u"column",
    u"concurrently", u"constraint", u"create", u"cross", u"current_catalog", u"current_date",
    u"current_role", u"current_schema", u"current_time", u"current_timestamp", u"current_user",
    u"dec", u"decimal", u"default", u"deferrable", u"desc", u"distinct", u"do", u"else", u"end",
    u"except", u"exists", u"extract", u"false", u"fetch", u"float", u"for", u"foreign", u"freeze",
    u"from", u"full", u"grant", u"greatest", u"group", u"grouping", u"having", u"ilike", u"in",
    u"initially", u"inner", u"inout", u"int", u"integer", u"intersect", u"interval", u"into",
    u"is", u"isnull", u"join", u"lateral", u"leading", u"least", u"left", u"like", u"limit",
    u"localtime", u"localtimestamp", u"national", u"natural", u"nchar", u"none", u"normalize",
    u"not", u"notnull", u"null", u"nullif", u"numeric", u"offset", u"on", u"only", u"or", u"order",
    u"out", u"outer", u"overlaps", u"overlay", u"placing", u"position", u"precision", u"primary",
    u"real", u"references", u"returning", u"right", u"row", u"select", u"session_user", u"setof",
    u"similar", u"smallint", u"some", u"substring", u"symmetric", u"table", u"tablesample",
    u"then", u"time", u"timestamp", u"to", u"trailing", u"treat", u"trim", u"true", u"union",
    u"unique", u"user", u"using", u"values", u"varchar", u"variadic", u"verbose", u"when",
    u"where", u"window", u"with", u"xmlattributes", u"xmlconcat", u"xmlelement", u"xmlexists",
    u"xmlforest", u"xmlnamespaces", u"xmlparse", u"xmlpi", u"xmlroot", u"xmlserialize", u"xmltable"
};

// Keywords that may stand as a column label only after AS when no server has told its own:
// the keywords of PostgreSQL 15 that pg_get_keywords() marks as no bare label
// ("SELECT 1 AS year" runs, "SELECT 1 year" is a syntax error). Sorted.
constexpr char16_t const *BuiltInAsLabelKeywords[] = {
    u"array", u"as", u"char", u"character", u"create", u"day", u"except", u"fetch", u"filter",
    u"for", u"from", u"grant", u"group", u"having", u"hour", u"intersect", u"into", u"isnull",
    u"limit", u"minute", u"month", u"notnull", u"offset", u"on", u"order", u"over", u"overlaps",
    u"precision", u"returning", u"second", u"to", u"union", u"varying", u"where", u"window",
    u"with", u"within", u"without", u"year"
};

// Binary search by UTF-16 code unit, so a new entry must go in at its sorted place or lookups can
// miss it. lower_bound gives the first entry not below the word, hence the final test for
// equality: "an" lands on "analyse" and is refused. Case counts, so the caller passes lower-case
// words.
template <std::size_t N>
bool inSortedList(const char16_t *const (&list)[N], const QString &word)
{
    const auto less = [](const char16_t *a, const QString &b) { return QStringView(a) < b; };
    const auto *end = std::end(list);
    const auto *it = std::lower_bound(std::begin(list), end, word, less);
    return it != end && QStringView(*it) == word;
}

// The keyword lists the open connections registered, and their unions, which quoting and
// the writing of labels read.
struct TServerKeywords {
    // Guards the four members below. Readers hold it just long enough to copy a union's pointer,
    // not while they search the set.
    std::mutex Lock;
    // The key is the connection's address, used for identity and not followed. An entry stays
    // until DropServerKeywords is called with the same pointer.
    QHash<const void *, QStringList> ByConnection;
    // A connection that gave no label words has no entry here though it has one in ByConnection,
    // so the two maps can differ in size.
    QHash<const void *, QStringList> LabelsByConnection;
    std::shared_ptr<const QSet<QString>> Union; // null: no connection has registered
    std::shared_ptr<const QSet<QString>> LabelUnion; // null: no connection has registered
};

// A function-local static is built on first use, under the language's own guard against two
// threads building it at once, so no start-up order is needed.
TServerKeywords &serverKeywords()
{
    static TServerKeywords k;
    return k;
}

// Null and an empty set mean different things to the callers: null sends them to the built-in
// list, while an empty set (connections registered, but with no words) makes no word a keyword.
std::shared_ptr<const QSet<QString>> unionOf(const QHash<const void *, QStringList> &lists)
{
    if (lists.isEmpty())
        return nullptr;
    auto all = std::make_shared<QSet<QString>>();
    for (const QStringList &words : lists)
        for (const QString &w : words)
            all->insert(w);
    return all;
}

// The unions of the registered lists, made again after each change (under the lock).
void rebuildUnion(TServerKeywords &k)
{
    k.Union = unionOf(k.ByConnection);
    k.LabelUnion = unionOf(k.LabelsByConnection);
}

// The shared pointer is copied under the lock and the set read after it. That works because
// rebuildUnion puts a new set in place and does not change the old one, which lives on until its
// last reader lets go.
std::shared_ptr<const QSet<QString>> registeredKeywords()
{
    TServerKeywords &k = serverKeywords();
    std::lock_guard<std::mutex> guard(k.Lock);
    return k.Union;
}

std::shared_ptr<const QSet<QString>> registeredLabelKeywords()
{
    TServerKeywords &k = serverKeywords();
    std::lock_guard<std::mutex> guard(k.Lock);
    return k.LabelUnion;
}

// Lookups compare exactly, and the names they test are in lower case by then, so the registered
// words are brought to the same form.
QStringList lowerCased(const QStringList &words)
{
    QStringList lower;
    lower.reserve(words.size());
    for (const QString &w : words)
        lower << w.toLower();
    return lower;
}

bool isAsciiLower(QChar c) { return c >= u'a' && c <= u'z'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Characters that always ask for quotes (the design quotes them although the server
// would read most of them bare; quoting them never changes what a name names).
bool hasForcingCharacter(const QString &name)
{
    for (QChar c : name) {
        switch (c.unicode()) {
        // The two hexadecimal values are the full-width parentheses. BlankPlaceholder is what
        // QuoteNameList puts in place of blanks before it splits a list; without it here, a name
        // with a blank inside would come out of that method bare.
        case u'(': case u')': case 0xFF08: case 0xFF09: case u' ': case u'@': case u'=':
        case BlankPlaceholder:
            return true;
        default:
            break;
        }
    }
    return false;
}

// True when the server reads `name` unquoted as exactly this name: it starts with a
// lower-case letter or "_", goes on with lower-case letters, digits, "_" or "$", and is no
// keyword. Characters beyond ASCII are identifier characters to the server's scanner and
// are never folded in UTF-8, so they pass, except blanks and the characters of
// hasForcingCharacter, and except letters that have a lower-case form.
bool survivesUnquoted(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.unicode() >= 0x80) {
            // The test against toLower() catches capitals beyond ASCII: "É" asks for quotes, "é"
            // and kanji do not.
            if (c.isSpace() || c.category() == QChar::Other_Control || c.toLower() != c)
                return false;
            continue;
        }
        if (isAsciiLower(c) || c == u'_')
            continue;
        // Digits and "$" may not come first: "a1" stays bare, "1a" gets quotes.
        if (i > 0 && (isAsciiDigit(c) || c == u'$'))
            continue;
        return false;
    }
    // Names with capital letters have been turned away above, so the exact, lower-case keyword
    // lookup is enough here.
    return !IsReservedIdentifier(name);
}

QString doubleQuoted(const QString &name)
{
    return SqlDoubled(name, u"\"", u"\"", u"\"");
}

// The non-strict delimited-text reader: blanks and control characters around items are
// skipped, a double-quoted part runs to its closing quote (doubled quotes stand for one,
// the quotes are dropped), a delimiter at the end adds an empty item.
QStringList splitDelimited(const QString &text, QChar delimiter)
{
    // With "," as the delimiter, the text a, "b,c", gives three items: a, then b,c (the comma
    // inside the quotes does not split), then an empty one for the delimiter at the end. An empty
    // text gives no items at all, not one empty item.
    QStringList items;
    if (text.isEmpty())
        return items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] { while (i < n && text.at(i).unicode() <= 0x20) ++i; };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text.at(i) == u'"') {
            // ReadQuotedText moves i behind the closing quote, so the scan goes on from there.
            item = ReadQuotedText(text, i);
        } else {
            // A blank ends a bare item just as the delimiter does: "a b" is read as two items.
            // QuoteNameList hides its blanks beforehand for this reason. At a delimiter the loop
            // takes nothing, which is how "a,,b" gets its empty middle item.
            while (i < n && text.at(i) != delimiter && text.at(i).unicode() > 0x20)
                item += text.at(i++);
        }
        items << item;
        skipBlanks();
        if (i < n && text.at(i) == delimiter) {
            ++i;
            skipBlanks();
            if (i >= n)
                items << QString();
        }
    }
    return items;
}

} // namespace

// The word must be given in lower case, since nothing here folds it. Once a connection has
// registered its words, their union replaces the built-in list and is not added to it.
bool IsReservedIdentifier(const QString &word)
{
    if (const std::shared_ptr<const QSet<QString>> words = registeredKeywords())
        return words->contains(word);
    return inSortedList(BuiltInKeywords, word);
}

// Folds the word itself, unlike IsReservedIdentifier. The label words have their own fallback:
// when connections have registered names but none gave label words, the built-in label list still
// decides.
bool NeedsAsBeforeLabel(const QString &word)
{
    const QString lower = word.toLower();
    if (const std::shared_ptr<const QSet<QString>> words = registeredLabelKeywords())
        return words->contains(lower);
    return inSortedList(BuiltInAsLabelKeywords, lower);
}

// A second call for the same connection replaces its words. The unions are made again before the
// lock is released, so a reader sees either the state before the call or the one after it.
void SetServerKeywords(const void *Connection, const QStringList &Words, const QStringList &LabelWords)
{
    TServerKeywords &k = serverKeywords();
    std::lock_guard<std::mutex> guard(k.Lock);
    k.ByConnection.insert(Connection, lowerCased(Words));
    // An empty list counts as "not told". Dropping the entry takes away an earlier list of this
    // connection and lets the built-in label words apply again if no other connection has any.
    if (LabelWords.isEmpty())
        k.LabelsByConnection.remove(Connection);
    else
        k.LabelsByConnection.insert(Connection, lowerCased(LabelWords));
    rebuildUnion(k);
}

void DropServerKeywords(const void *Connection)
{
    TServerKeywords &k = serverKeywords();
    std::lock_guard<std::mutex> guard(k.Lock);
    // Both removals stand in statements of their own: joined by || in the condition, the second
    // would be skipped whenever the first had found something.
    const bool names = k.ByConnection.remove(Connection);
    const bool labels = k.LabelsByConnection.remove(Connection);
    if (names || labels)
        rebuildUnion(k);
}

QStringList QuotingKeywords()
{
    QStringList words;
    if (const std::shared_ptr<const QSet<QString>> registered = registeredKeywords()) {
        words = QStringList(registered->begin(), registered->end());
    } else {
        for (const char16_t *w : BuiltInKeywords)
            words << QString::fromUtf16(w);
    }
    // A QSet has no fixed order, so the sort is what gives callers the same list on each call.
    words.sort();
    return words;
}

// With useLowerName each name is quoted, even an empty one, which gives two quotes. Without it,
// quotes come only where needed: orders stays bare, while Orders, order (a keyword) and my name
// are quoted. The name is taken as stored, so quotes already in it are doubled.
QString QuoteIdentifier(const QString &Name, bool useLowerName)
{
    if (useLowerName)
        return doubleQuoted(Name);
    if (Name.isEmpty())
        return Name;
    if (!survivesUnquoted(Name) || hasForcingCharacter(Name))
        return doubleQuoted(Name);
    return Name;
}

QString QuoteIdentifier(const QString &Name)
{
    return QuoteIdentifier(Name, TkdOption::Global().UseLowerName);
}

namespace {

// True when S is exactly one double-quoted name: a quote at each end, and every quote
// between them doubled.
bool isOneQuotedName(const QString &S)
{
    if (S.size() < 2 || S.front() != u'"' || S.back() != u'"')
        return false;
    // Looks at the characters between the outer quotes. The bound i + 2 keeps the closing quote
    // from being taken as the second half of a pair: "a""b" passes, while "a"."b" fails at the
    // quote before the dot and "a"" fails for its unpaired quote.
    for (qsizetype i = 1; i + 1 < S.size(); ++i) {
        if (S.at(i) != u'"')
            continue;
        if (i + 2 < S.size() && S.at(i + 1) == u'"')
            ++i;
        else
            return false;
    }
    return true;
}

} // namespace

// A text that is already one quoted name is passed on without the blanks around it, so its quotes
// are not doubled a second time. Other text goes to QuoteIdentifier just as it was typed.
QString QuoteTypedName(const QString &Text, bool useLowerName)
{
    const QString t = TrimControl(Text);
    if (isOneQuotedName(t))
        return t;
    return QuoteIdentifier(Text, useLowerName);
}

QString QuoteTypedName(const QString &Text)
{
    return QuoteTypedName(Text, TkdOption::Global().UseLowerName);
}


QString QuoteNameList(const QString &Names, bool CommaList, const QString &Delimiter)
{
    return QuoteNameList(Names, CommaList, Delimiter, TkdOption::Global().UseLowerName);
}

// Splits the text, quotes each item by itself and joins them again. For a comma list without
// useLowerName, my table,Id,no becomes "my table","Id",no. Items that come in quoted lose their
// quotes in the split and get them back if QuoteIdentifier finds them needed.
QString QuoteNameList(const QString &Names, bool CommaList, const QString &Delimiter,
                      bool useLowerName)
{
    QString text = Names;
    // Keeps names with blanks in one piece through splitDelimited, which would end a bare item at
    // a blank. The blanks are put back at the very end, after quoting.
    text.replace(u' ', QChar(BlankPlaceholder));
    QString result;
    if (CommaList) {
        QStringList parts = splitDelimited(text, u',');
        for (QString &p : parts)
            p = QuoteIdentifier(p, useLowerName);
        result = parts.join(u',');
    } else if (Delimiter.isEmpty() || !text.contains(Delimiter)) {
        // A text in which the delimiter does not occur is handed back as it came, with no quoting.
        result = text;
    } else {
        QStringList parts = splitDelimited(text, Delimiter.at(0));
        for (QString &p : parts)
            p = QuoteIdentifier(p, useLowerName);
        result = parts.join(Delimiter);
    }
    result.replace(QChar(BlankPlaceholder), u' ');
    return result;
}

bool NameTooLong(const QString &Name, const TNameLength &Length)
{
    return Length.TooLong(Name);
}

QString NameTooLongMessage()
{
    return QStringLiteral("名前が長すぎます。%1バイト以内で入力して下さい。").arg(kMaxNameBytes);
}

// Writes Open, the value with each character of Doubled written twice, then Close. Open and Close
// are copied untouched, so a caller can pass a prefix such as E'.
QString SqlDoubled(QStringView Value, QStringView Doubled, QStringView Open, QStringView Close)
{
    // The characters to double are one or two: compared directly (a search of Doubled per
    // character was a tenth of a script output's processor time).
    const auto doubled = [Doubled](QChar c) {
        for (const QChar d : Doubled)
            if (d == c)
                return true;
        return false;
    };
    // One character to double (a name's quote, a literal's) is counted by Qt's search, and a
    // value without it (nearly every name) copied whole: the text is built once either way.
    qsizetype extra = 0;
    if (Doubled.size() == 1) {
        extra = Value.count(Doubled.front());
    } else {
        for (const QChar c : Value)
            extra += doubled(c) ? 1 : 0;
    }
    // The buffer is allocated uninitialized at its exact final size, so the copying below must
    // double just the characters counted above. For a"b as a quoted name that is 1 + 3 + 1 + 1 = 6
    // characters.
    QString r(Open.size() + Value.size() + extra + Close.size(), Qt::Uninitialized);
    QChar *out = std::copy(Open.begin(), Open.end(), r.data());
    if (extra == 0) {
        out = std::copy(Value.begin(), Value.end(), out);
    } else {
        for (const QChar c : Value) {
            *out++ = c;
            if (doubled(c))
                *out++ = c;
        }
    }
    std::copy(Close.begin(), Close.end(), out);
    return r;
}


// A value with a backslash is written as an escape string, where both quotes and backslashes are
// doubled, so the server reads it alike whatever standard_conforming_strings says: a\b becomes
// E'a\\b'. Without a backslash the plain form is enough: it's becomes 'it''s'.
QString QuoteLiteral(const QString &S)
{
    if (S.contains(u'\\'))
        return SqlDoubled(S, u"'\\", u"E'", u"'");
    return SqlDoubled(S, u"'", u"'", u"'");
}

// Gives the text form of a PostgreSQL array, not an SQL literal: put into a statement it still has
// to go through QuoteLiteral. Each item is quoted, so an empty item or the word NULL stays a text
// and is not read as a null or a syntax error. The items a and b"c give {"a","b\"c"}.
QString TextArrayLiteral(const QStringList &Items)
{
    // One pass into one buffer: a script output passes thousands of names at a time.
    qsizetype size = 2;
    // Three more per item for its two quotes and the comma. Backslashes added below are not
    // counted; the few spare characters take some of them, and beyond that the string simply
    // grows.
    for (const QString &n : Items)
        size += n.size() + 3;
    QString out;
    out.reserve(size + 16);
    out += u'{';
    for (qsizetype i = 0; i < Items.size(); ++i) {
        const QString &n = Items.at(i);
        if (i > 0)
            out += u',';
        out += u'"';
        if (!n.contains(u'\\') && !n.contains(u'"')) {
            out += n;
        } else {
            for (const QChar c : n) {
                if (c == u'\\' || c == u'"')
                    out += u'\\';
                out += c;
            }
        }
        out += u'"';
    }
    out += u'}';
    return out;
}

// Text behind the closing quote is dropped: "a""b".c gives a"b. Use ReadSqlName where the other
// parts of a name matter.
QString UnquoteIdentifier(const QString &S)
{
    if (!S.startsWith(u'"'))
        return S;
    qsizetype pos = 0;
    return ReadQuotedText(S, pos);
}

// Folds A to Z only, where toLower() would also change letters such as "É" that the server leaves
// alone in UTF-8. The result therefore matches the name the server stores.
QString FoldBareName(QStringView S)
{
    QString r = S.toString();
    for (QChar &c : r)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return r;
}

QString RaiseBareName(QStringView S)
{
    QString r = S.toString();
    for (QChar &c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return r;
}

// Quoted text keeps its case and bare text is folded, so "Abc" in quotes gives Abc and Abc without
// them gives abc.
QString IdentifierAsStored(const QString &S)
{
    if (S.startsWith(u'"'))
        return UnquoteIdentifier(S);
    return FoldBareName(S);
}

namespace {

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

// Drops the comments, then walks the tokens with wantName switching between "a name must come" and
// "a dot must come". Sch."My ""T""" gives the parts sch and My "T". Two names without a dot
// between them, a leading or trailing dot, or any other kind of token make the text malformed.
TSqlName ReadSqlName(QStringView Text, const TNameLength &Length)
{
    TSqlName r;
    std::vector<db::SqlToken> tokens;
    for (const db::SqlToken &t : db::lexSql(Text))
        if (t.FKind != db::SqlTokenKind::LineComment && t.FKind != db::SqlTokenKind::BlockComment)
            tokens.push_back(t);
    if (tokens.empty())
        return r; // Empty
    auto text = [&](const db::SqlToken &t) { return Text.mid(t.FStart, t.FLength); };
    // Clears the parts read so far, so a failed result carries none. QualifiedNameParts depends on
    // this, since it hands on the parts without the status.
    auto fail = [&](TSqlNameStatus s) {
        r.Status = s;
        r.Parts.clear();
        return r;
    };
    bool wantName = true;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const db::SqlToken &t = tokens[k];
        const QStringView s = text(t);
        if (!wantName) {
            if (t.FKind != db::SqlTokenKind::Punct || s != u".")
                return fail(TSqlNameStatus::Malformed);
            wantName = true;
            continue;
        }
        QString part;
        if (t.FKind == db::SqlTokenKind::Word) {
            part = FoldBareName(s);
        } else if (t.FKind == db::SqlTokenKind::QuotedName) {
            // Has to come before ReadQuotedText, which takes an unclosed quote as running to the
            // end of the text and reports nothing.
            if (t.FOpen)
                return fail(TSqlNameStatus::UnclosedQuote);
            // A quoted name that does not begin with its quote is the U&"…" form; position 2 is
            // then the opening quote, where ReadQuotedText has to start.
            const bool unicode = !s.startsWith(u'"');
            qsizetype pos = unicode ? 2 : 0;
            const QString whole = s.toString();
            part = ReadQuotedText(whole, pos);
            if (unicode) {
                QChar escape = u'\\';
                // U&"…" UESCAPE 'c': one character that is no hex digit, "+", quote or blank.
                if (k + 2 < tokens.size() && tokens[k + 1].FKind == db::SqlTokenKind::Word
                    && FoldBareName(text(tokens[k + 1])) == u"uescape") {
                    const db::SqlToken &lit = tokens[k + 2];
                    // A string constant ('…' or E'…', continued or not) of one character.
                    const QChar first = text(lit).front();
                    const std::optional<QString> value = lit.FKind == db::SqlTokenKind::String
                                                                 && (first == u'\'' || first == u'e' || first == u'E')
                                                             ? db::sqlStringValue(Text, lit)
                                                             : std::nullopt;
                    // The escape must be a single UTF-16 unit, so a character written as a
                    // surrogate pair is refused along with empty and longer texts.
                    if (!value || value->size() != 1)
                        return fail(TSqlNameStatus::Malformed);
                    escape = value->front();
                    if (IsHexDigit(escape) || escape == u'+' || escape == u'\'' || escape == u'"' || IsBlankChar(escape))
                        return fail(TSqlNameStatus::Malformed);
                    // Steps over UESCAPE and its constant; the loop's own increment then reaches
                    // the token behind them, which must be a dot.
                    k += 2;
                }
                // Decoding comes after the doubled quotes have been resolved. With the default
                // escape, U&"\0061b" gives ab; U&"!0061b" UESCAPE '!' gives the same.
                const std::optional<QString> decoded = db::decodeSqlUnicodeEscapes(part, escape);
                if (!decoded)
                    return fail(TSqlNameStatus::Malformed);
                part = *decoded;
            }
            // Tested on the finished text, so the plain and the Unicode form of an empty name are
            // both caught here.
            if (part.isEmpty())
                return fail(TSqlNameStatus::EmptyQuoted);
        } else {
            return fail(TSqlNameStatus::Malformed);
        }
        // The server cuts a longer name at a character boundary of the database's encoding
        // (truncate_identifier).
        r.Parts << Length.Cut(part);
        wantName = false;
    }
    if (wantName)
        return fail(TSqlNameStatus::Malformed); // ending in "."
    r.Status = TSqlNameStatus::Ok;
    return r;
}

QString SqlNameProblem(TSqlNameStatus Status)
{
    switch (Status) {
    case TSqlNameStatus::Ok: return QString();
    case TSqlNameStatus::Empty: return QStringLiteral("名前が指定されていません。");
    case TSqlNameStatus::UnclosedQuote: return QStringLiteral("引用符が閉じていません。");
    case TSqlNameStatus::EmptyQuoted: return QStringLiteral("空の引用符付き名前は使えません。");
    case TSqlNameStatus::Malformed: break;
    }
    return QStringLiteral("名前として読めません。");
}

// An empty list stands for an empty text and for each kind of error alike; a caller that has to
// tell the user why needs ReadSqlName and SqlNameProblem.
QStringList QualifiedNameParts(const QString &S, const TNameLength &Length)
{
    return ReadSqlName(S, Length).Parts;
}

// Pos must stand on the opening quote, which is skipped unread, and ends up behind the closing
// one. For "a""b"x the result is a"b and Pos goes from 0 to 6, the x. Without a closing quote
// everything to the end is taken and Pos equals the size.
QString ReadQuotedText(const QString &S, qsizetype &Pos)
{
    QString r;
    for (++Pos; Pos < S.size(); ++Pos) {
        if (S.at(Pos) == u'"') {
            if (Pos + 1 < S.size() && S.at(Pos + 1) == u'"') {
                r += u'"';
                ++Pos;
                continue;
            }
            ++Pos;
            break;
        }
        r += S.at(Pos);
    }
    return r;
}

// Takes off the outer quotes only and leaves doubled quotes inside as they are: "a""b" gives a""b,
// where UnquoteIdentifier gives a"b. A text that is a single quote character gives an empty one.
QString StripQuotes(const QString &S)
{
    if (!S.isEmpty() && S.front() == u'"' && S.back() == u'"')
        return S.size() == 1 ? QString() : S.mid(1, S.size() - 2);
    return S;
}

// "%" and "_" in the text keep their meaning as wildcards; LikeEscaped is the one that takes it
// away. The backslash is doubled because a text ending in one would otherwise escape the closing
// "%".
QString LikeContaining(const QString &S)
{
    QString escaped = S;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString LikeEscaped(const QString &S)
{
    QString out;
    out.reserve(S.size());
    for (const QChar c : S) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

// The order matters: the wildcards of the prefix are escaped first, then the one live "%" is
// added, and the whole is made a literal last. The prefix a_ becomes the pattern a\_% and then
// E'a\\_%'.
QString LikePrefixLiteral(const QString &Prefix)
{
    return QuoteLiteral(LikeEscaped(Prefix) + u'%');
}

QString TrimBlanks(const QString &S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && IsBlankChar(S.at(b)))
        ++b;
    while (e > b && IsBlankChar(S.at(e - 1)))
        --e;
    // CopyRange counts from 1 and includes both ends, hence b + 1 and e. When all characters are
    // blanks, b equals e and the range is empty.
    return CopyRange(S, int(b) + 1, int(e));
}

// Cuts everything up to U+0020, so tabs and line ends go too, while a full-width blank (U+3000)
// stays.
QString TrimControl(const QString &S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && S.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && S.at(e - 1).unicode() <= 0x20)
        --e;
    return S.mid(b, e - b);
}

// Positions count from 1 and To is included: 2 to 3 of "abcd" is "bc". A To beyond the end stops
// at the end, and a reversed range gives an empty text. The 64-bit count keeps extreme positions
// from overflowing.
QString CopyRange(const QString &S, int From, int To)
{
    const qint64 count = qint64(To) - From + 1;
    if (count <= 0)
        return QString();
    const qint64 start = From < 1 ? 1 : From;
    if (start > S.size())
        return QString();
    return S.mid(start - 1, std::min<qint64>(count, S.size() - start + 1));
}

// Searches bytes but begins a match at a character's start only. "表" is 95 5C in CP932, and its
// second byte equals a backslash; stepping two bytes from a lead byte keeps that from being found.
// Offset and result count from 1, and 0 means not found. Offset itself must be the start of a
// character.
int AnsiPosFrom(const QByteArray &Sub, const QByteArray &S, int Offset)
{
    if (Sub.isEmpty() || Offset < 1 || S.size() < Offset)
        return 0;
    qsizetype i = Offset - 1;
    while (i + Sub.size() <= S.size()) {
        if (S.sliced(i, Sub.size()) == Sub)
            return int(i) + 1;
        i += IsCp932LeadByte(static_cast<unsigned char>(S.at(i))) ? 2 : 1;
    }
    return 0;
}

bool StrInArray(const QString &S, std::initializer_list<QString> Items)
{
    return std::find(Items.begin(), Items.end(), S) != Items.end();
}

bool StrInArray(const QString &S, const QStringList &Items)
{
    return Items.contains(S, Qt::CaseSensitive);
}

int IndexOfComboItem(const QComboBox *Combo, const QString &Text)
{
    if (!Combo)
        return -1;
    for (int i = 0; i < Combo->count(); ++i)
        if (Combo->itemText(i) == Text)
            return i;
    return -1;
}

// A text that is not in the list gives index -1, which leaves the box with no item selected
// instead of keeping the former one.
void SelectComboItem(QComboBox *Combo, const QString &Text)
{
    if (Combo)
        Combo->setCurrentIndex(IndexOfComboItem(Combo, Text));
}

namespace {

bool isNullVariant(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

double VarToFloatDef(const QVariant &V, double Default)
{
    if (isNullVariant(V))
        return Default;
    if (V.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = V.toString().trimmed().toDouble(&ok);
        return ok ? d : Default;
    }
    bool ok = false;
    const double d = V.toDouble(&ok);
    return ok ? d : Default;
}

int VarToIntDef(const QVariant &V, int Default)
{
    if (isNullVariant(V))
        return Default;
    bool ok = false;
    switch (V.typeId()) {
    case QMetaType::QString: {
        // Whole numbers only: the text "1.5" gives Default, whereas the double 1.5 is rounded
        // below.
        const int i = V.toString().trimmed().toInt(&ok);
        return ok ? i : Default;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = V.toDouble();
        // The range is tested before the conversion, because casting a double that does not fit an
        // int is undefined. NaN and the infinities go the same way.
        if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0)
            return Default;
        return int(std::nearbyint(d)); // halves to even, as the default rounding mode does
    }
    case QMetaType::Bool:
        return V.toBool() ? 1 : 0;
    default: {
        // Read as 64 bits first, so a value beyond int gives Default and is not cut down to its
        // lower bits.
        const qlonglong l = V.toLongLong(&ok);
        if (!ok || l < INT_MIN || l > INT_MAX)
            return Default;
        return int(l);
    }
    }
}

// Text is tried from the strictest form to the loosest: ISO, then fixed patterns, then the regular
// expression. The first valid reading wins. A variant that is neither date, date-time nor text
// gives Default.
QDateTime VarToDateTimeDef(const QVariant &V, const QDateTime &Default)
{
    if (isNullVariant(V))
        return Default;
    switch (V.typeId()) {
    case QMetaType::QDateTime:
        return V.toDateTime();
    case QMetaType::QDate:
        return V.toDate().startOfDay();
    case QMetaType::QString: {
        const QString s = V.toString().trimmed();
        for (Qt::DateFormat f : {Qt::ISODateWithMs, Qt::ISODate}) {
            const QDateTime dt = QDateTime::fromString(s, f);
            if (dt.isValid())
                return dt;
        }
        for (const char *f : {"yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd HH:mm", "yyyy/MM/dd",
                              "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(f));
            if (dt.isValid())
                return dt;
        }
        // Unpadded fields ("2016/9/1 9:05"), a fraction of any length as the server writes
        // it ("10:00:00.123456"), and a time alone (on the zero date 1899-12-30).
        static const QRegularExpression dateTime(QStringLiteral(
            "^(?:(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2}))?(?:(?:^|[ T])(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d+))?)?)?$"));
        const QRegularExpressionMatch m = dateTime.match(s);
        // Each part of the pattern is optional, so an empty text matches it too and has to be
        // refused separately.
        if (!m.hasMatch() || s.isEmpty())
            return Default;
        const QDate date = m.capturedLength(1) ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                                               : QDate(1899, 12, 30);
        // Padded with zeros and cut to three digits, not rounded: ".5" becomes 500 and ".123456"
        // becomes 123.
        const int ms = m.capturedLength(7) ? QString(m.captured(7) + QStringLiteral("00")).left(3).toInt() : 0;
        const QTime time = m.capturedLength(4) ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms)
                                               : QTime(0, 0);
        // The pattern checks only the number of digits; a month 13 or an hour 25 is caught here.
        if (!date.isValid() || !time.isValid())
            return Default;
        return QDateTime(date, time);
    }
    default:
        return Default;
    }
}

// Counts columns of a fixed-pitch display: printable ASCII and half-width katakana take one, other
// characters two. "ABｱ漢" is 1 + 1 + 1 + 2 = 5.
int TextDisplayWidth(const QString &S)
{
    int w = 0;
    for (QChar c : S) {
        const char16_t u = c.unicode();
        w += ((u >= 0x20 && u <= 0x7E) || (u >= 0xFF61 && u <= 0xFF9F)) ? 1 : 2;
    }
    return w;
}

// Writes the UTF-16 units low byte first. Count is in bytes, not characters, and cuts or fills
// with zeros: "A" gives 4100 with a negative Count and 41000000 with 4.
QString TextToHex(const QString &S, int Count)
{
    QByteArray bytes;
    bytes.reserve(S.size() * 2);
    for (QChar c : S) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    if (Count >= 0) {
        if (bytes.size() > Count)
            bytes.truncate(Count);
        else
            bytes.append(QByteArray(Count - bytes.size(), '\0'));
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Removes the characters without a trace, so a:b and ab give the same file name. ObjectFileName
// escapes them where names must stay apart.
QString SafeFileName(const QString &S)
{
    QString r = S;
    for (QChar c : {u'/', u'*', u'?', u'\\', u':', u'<', u'>', u'"', u'|'})
        r.remove(c);
    return r;
}

// Keeps different part lists apart by writing awkward characters as "%" and their hexadecimal
// code: s.a and b with the suffix .sql give s%2Ea.b.sql, while s and a.b give s.a%2Eb.sql. "%" is
// escaped as well, or a part that already holds "%2E" could pass for an escaped dot.
QString ObjectFileName(const QStringList &Parts, const QString &Suffix)
{
    static constexpr char16_t kEscaped[] = u"%/*?\\:<>\"|";
    // "." separates the parts; a name alone may keep its dots.
    const bool dotted = Parts.size() > 1;
    QStringList written;
    written.reserve(Parts.size());
    for (const QString &part : Parts) {
        QString w;
        w.reserve(part.size());
        for (const QChar c : part) {
            const char16_t u = c.unicode();
            // The size less one leaves the array's closing zero out of the search.
            if (u < 0x20 || u == 0x7F || (u == u'.' && dotted)
                || std::char_traits<char16_t>::find(kEscaped, std::size(kEscaped) - 1, u))
                w += u'%' + QStringLiteral("%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper();
            else
                w += c;
        }
        written << w;
    }
    const QString name = written.join(u'.') + Suffix;
    // 255 bytes is the longest name of a file (NAME_MAX of the usual file systems).
    constexpr qsizetype kMaxFileNameBytes = 255;
    if (name.toUtf8().size() <= kMaxFileNameBytes)
        return name;
    // The digest is taken over the whole name, so long names that share their beginning still
    // differ. It takes 41 bytes with its "%"; with the suffix .sql that leaves 255 - 41 - 4 = 210
    // bytes for the head.
    const QString digest = u'%' + QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
    QString head = name;
    // Measured in UTF-8 bytes but cut by characters, a surrogate pair as one, so no half character
    // is left. The loop ends only if digest and suffix fit the limit by themselves, so Suffix has
    // to stay short.
    while (head.toUtf8().size() + digest.toUtf8().size() + Suffix.toUtf8().size() > kMaxFileNameBytes)
        head.chop(head.size() >= 2 && head.at(head.size() - 1).isLowSurrogate() ? 2 : 1);
    return head + digest + Suffix;
}

QString UniqueFileName(const QString &FileName)
{
    if (!QFileInfo::exists(FileName))
        return FileName;
    // The extension is the text from the last "." after the last folder separator.
    const qsizetype sep = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    const qsizetype dot = FileName.lastIndexOf(u'.');
    // A dot before the last separator belongs to a folder: dir.d/file has no extension and becomes
    // dir.d/file01. The number goes before the extension, in two digits at least: a.sql, a01.sql,
    // and a100.sql after a99.sql.
    const QString base = dot > sep ? FileName.left(dot) : FileName;
    const QString ext = dot > sep ? FileName.mid(dot) : QString();
    for (qint64 n = 1;; ++n) {
        const QString candidate = base + QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void RemoveBlankLines(QStringList &Lines, bool nullLine)
{
    if (!nullLine)
        return;
    // Goes from the end, so a removal does not shift the lines still to be looked at. Lines that
    // hold blanks are not empty and stay.
    for (qsizetype i = Lines.size() - 1; i >= 0; --i)
        if (Lines.at(i).isEmpty())
            Lines.removeAt(i);
}

void RemoveBlankLines(QStringList &Lines)
{
    RemoveBlankLines(Lines, TScriptOption::Global().NullLine);
}

bool EscapePressed()
{
    // The events run whether or not a window is active: right after a question box closes no
    // window is, until the window system's activation is read, which only this reading does.
    // Only an Esc for the active window counts (the input filter's rule), so the answer stays
    // false while none is.
    return RunWorkEvents(TWorkKind::Loop);
}

// Kept out of the header, which needs to know the type by name only. Constructor and destructor
// are therefore defined here, where the unique_ptr sees the complete type.
struct TkdHeldInput::THeld {
    TkdWorkScope Scope;
};

TkdHeldInput::TkdHeldInput() : FHeld(std::make_unique<THeld>()) {}

TkdHeldInput::~TkdHeldInput()
{
    // After an early Release() this calls Scope.End() a second time, so End() has to stay harmless
    // when repeated.
    Release();
}

bool TkdHeldInput::RunEvents()
{
    return RunWorkEvents(TWorkKind::Loop);
}

void TkdHeldInput::Release()
{
    FHeld->Scope.End();
}

bool RunEventsHoldingInput()
{
    // The result is worked out before held is destroyed, so the scope spans the whole run of
    // events and ends just before the return to the caller.
    TkdHeldInput held;
    return held.RunEvents();
}
