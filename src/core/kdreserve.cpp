/*
 * Holds the built-in reserved words and serves them both as lists and through a fast membership
 * test. MergeKeywordList appends them to the user's words, drops repeats and sorts, in that order.
 * IsReservedWord upper-cases its word and probes a hash table built from the same array on the
 * first call. The array is thus the single source for both paths, and a word added to it must be
 * upper case, because lookups compare exactly against upper-case text.
 */
#include "core/kdreserve.h"

#include <QSet>
#include <algorithm>

namespace {

// The built-in SQL reserved words, upper case, in ascending order.
constexpr const char16_t *kReservedWords[] = {
    u"ABORT", u"ABSOLUTE", u"ACCESS", u"ACTION", u"ADD", u"ADMIN", u"AFTER", u"AGGREGATE",
    u"ALL", u"ALSO", u"ALTER", u"ALWAYS", u"ANALYSE", u"ANALYZE", u"AND", u"ANY", u"ARE",
    u"ARRAY", u"AS", u"ASC", u"ASSERTION", u"ASSIGNMENT", u"ASYMMETRIC", u"AT", u"ATTRIBUTE",
    u"AUTHORIZATION", u"BACKWARD", u"BEFORE", u"BEGIN", u"BETWEEN", u"BIGINT", u"BINARY",
    u"BIT", u"BOOLEAN", u"BOTH", u"BY", u"CACHE", u"CALLED", u"CASCADE", u"CASCADED", u"CASE",
    u"CAST", u"CATALOG", u"CHAIN", u"CHAR", u"CHARACTER", u"CHARACTERISTICS", u"CHECK",
    u"CHECKPOINT", u"CLASS", u"CLOSE", u"CLUSTER", u"COALESCE", u"COLLATE", u"COLLATION",
    u"COLUMN", u"COMMENT", u"COMMENTS", u"COMMIT", u"COMMITTED", u"CONCURRENTLY",
    u"CONFIGURATION", u"CONNECTION", u"CONSTRAINT", u"CONSTRAINTS", u"CONTENT", u"CONTINUE",
    u"CONVERSION", u"COPY", u"COST", u"CREATE", u"CROSS", u"CSV", u"CURRENT",
    u"CURRENT_CATALOG", u"CURRENT_DATE", u"CURRENT_ROLE", u"CURRENT_SCHEMA", u"CURRENT_TIME",
    u"CURRENT_TIMESTAMP", u"CURRENT_USER", u"CURSOR", u"CYCLE", u"DATA", u"DATABASE", u"DAY",
    u"DEALLOCATE", u"DEC", u"DECIMAL", u"DECLARE", u"DEFAULT", u"DEFAULTS", u"DEFERRABLE",
    u"DEFERRED", u"DEFINER", u"DELETE", u"DELIMITER", u"DELIMITERS", u"DESC", u"DICTIONARY",
    u"DISABLE", u"DISCARD", u"DISTINCT", u"DO", u"DOCUMENT", u"DOMAIN", u"DOUBLE", u"DROP",
    u"EACH", u"ELSE", u"ENABLE", u"ENCODING", u"ENCRYPTED", u"END", u"ENUM", u"ESCAPE",
    u"EXCEPT", u"EXCLUDE", u"EXCLUDING", u"EXCLUSIVE", u"EXECUTE", u"EXISTS", u"EXPLAIN",
    u"EXTENSION", u"EXTERNAL", u"EXTRACT", u"FALSE", u"FAMILY", u"FETCH", u"FIRST", u"FLOAT",
    u"FOLLOWING", u"FOR", u"FORCE", u"FOREIGN", u"FORWARD", u"FREEZE", u"FROM", u"FULL",
    u"FUNCTION", u"FUNCTIONS", u"GLOBAL", u"GRANT", u"GRANTED", u"GREATEST", u"GROUP",
    u"HANDLER", u"HAVING", u"HEADER", u"HOLD", u"HOUR", u"IDENTITY", u"IF", u"ILIKE",
    u"IMMEDIATE", u"IMMUTABLE", u"IMPLICIT", u"IN", u"INCLUDING", u"INCREMENT", u"INDEX",
    u"INDEXES", u"INHERIT", u"INHERITS", u"INITIALLY", u"INLINE", u"INNER", u"INOUT", u"INPUT",
    u"INSENSITIVE", u"INSERT", u"INSTEAD", u"INT", u"INTEGER", u"INTERSECT", u"INTERVAL",
    u"INTO", u"INVOKER", u"IS", u"ISNULL", u"ISOLATION", u"JOIN", u"KEY", u"LABEL",
    u"LANGUAGE", u"LARGE", u"LAST", u"LC_COLLATE", u"LC_CTYPE", u"LEADING", u"LEAKPROOF",
    u"LEAST", u"LEFT", u"LEVEL", u"LIKE", u"LIMIT", u"LISTEN", u"LOAD", u"LOCAL", u"LOCALTIME",
    u"LOCALTIMESTAMP", u"LOCATION", u"LOCK", u"MAPPING", u"MATCH", u"MAXVALUE", u"MINUTE",
    u"MINVALUE", u"MODE", u"MONTH", u"MOVE", u"NAME", u"NAMES", u"NATIONAL", u"NATURAL",
    u"NCHAR", u"NEXT", u"NO", u"NONE", u"NOT", u"NOTHING", u"NOTIFY", u"NOTNULL", u"NOWAIT",
    u"NULL", u"NULLIF", u"NULLS", u"NUMERIC", u"OBJECT", u"OF", u"OFF", u"OFFSET", u"OIDS",
    u"ON", u"ONLY", u"OPERATOR", u"OPTION", u"OPTIONS", u"OR", u"ORDER", u"OUT", u"OUTER",
    u"OVER", u"OVERLAPS", u"OVERLAY", u"OWNED", u"OWNER", u"PARSER", u"PARTIAL", u"PARTITION",
    u"PASSING", u"PASSWORD", u"PLACING", u"PLANS", u"POSITION", u"PRECEDING", u"PRECISION",
    u"PREPARE", u"PREPARED", u"PRESERVE", u"PRIMARY", u"PRIOR", u"PRIVILEGES", u"PROCEDURAL",
    u"PROCEDURE", u"QUOTE", u"RANGE", u"READ", u"REAL", u"REASSIGN", u"RECHECK", u"RECURSIVE",
    u"REF", u"REFERENCES", u"REINDEX", u"RELATIVE", u"RELEASE", u"RENAME", u"REPEATABLE",
    u"REPLACE", u"REPLICA", u"RESET", u"RESTART", u"RESTRICT", u"RETURNING", u"RETURNS",
    u"REVOKE", u"RIGHT", u"ROLE", u"ROLLBACK", u"ROW", u"ROWS", u"RULE", u"SAVEPOINT",
    u"SCHEMA", u"SCROLL", u"SEARCH", u"SECOND", u"SECURITY", u"SELECT", u"SEQUENCE",
    u"SEQUENCES", u"SERIALIZABLE", u"SERVER", u"SESSION", u"SESSION_USER", u"SET", u"SETOF",
    u"SHARE", u"SHOW", u"SIMILAR", u"SIMPLE", u"SMALLINT", u"SNAPSHOT", u"SOME", u"STABLE",
    u"STANDALONE", u"START", u"STATEMENT", u"STATISTICS", u"STDIN", u"STDOUT", u"STORAGE",
    u"STRICT", u"STRIP", u"SUBSTRING", u"SYMMETRIC", u"SYSID", u"SYSTEM", u"TABLE", u"TABLES",
    u"TABLESPACE", u"TEMP", u"TEMPLATE", u"TEMPORARY", u"TEXT", u"THEN", u"TIME", u"TIMESTAMP",
    u"TO", u"TRAILING", u"TRANSACTION", u"TREAT", u"TRIGGER", u"TRIM", u"TRUE", u"TRUNCATE",
    u"TRUSTED", u"TYPE", u"TYPES", u"UNBOUNDED", u"UNCOMMITTED", u"UNENCRYPTED", u"UNION",
    u"UNIQUE", u"UNKNOWN", u"UNLISTEN", u"UNLOGGED", u"UNTIL", u"UPDATE", u"USER", u"USING",
    u"VACUUM", u"VALID", u"VALIDATE", u"VALIDATOR", u"VALUE", u"VALUES", u"VARCHAR",
    u"VARIADIC", u"VARYING", u"VERBOSE", u"VERSION", u"VIEW", u"VOLATILE", u"WHEN", u"WHERE",
    u"WHITESPACE", u"WINDOW", u"WITH", u"WITHOUT", u"WORK", u"WRAPPER", u"WRITE", u"XML",
    u"XMLATTRIBUTES", u"XMLCONCAT", u"XMLELEMENT", u"XMLEXISTS", u"XMLFOREST", u"XMLPARSE",
    u"XMLPI", u"XMLROOT", u"XMLSERIALIZE", u"YEAR", u"YES", u"ZONE",
};

} // namespace

// The span views a static array, so it stays valid for the whole run and the caller has nothing to
// free.
std::span<const char16_t *const> BuiltInReservedWords()
{
    return std::span<const char16_t *const>(kReservedWords);
}

void AddReservedWords(QStringList &List)
{
    List.reserve(List.size() + static_cast<qsizetype>(std::size(kReservedWords)));
    for (const char16_t *w : kReservedWords)
        List.append(QString::fromUtf16(w));
}

namespace {

// FNV-1a over the code units of an upper-case word.
quint32 WordHash(const char16_t *p, qsizetype n)
{
    // The arithmetic is unsigned 32-bit, so the multiplication wraps modulo 2^32 as the hash
    // expects. The table's constructor and its lookup both hash through here and must keep doing
    // so, or stored words would no longer be found.
    quint32 h = 2166136261u;
    for (qsizetype i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// The reserved words in an open-addressing table: the formatter asks for every word of a
// script, so a lookup builds no string.
struct ReservedTable {
    // A power of two lets & (kSize - 1) stand in for a modulo, both when a hash is cut to a slot
    // and when a probe runs past the last one: 4095 + 1 becomes 0.
    static constexpr quint32 kSize = 4096; // a power of two, over four times the words
    // The offset of 1 keeps word 0, ABORT, apart from a free slot: it is stored as 1, and
    // contains() subtracts 1 again.
    quint16 FSlots[kSize] = {};             // index into kReservedWords + 1; 0 free
    // Length of the longest word, 17 for CURRENT_TIMESTAMP; IsReservedWord uses it to reject
    // longer words before hashing.
    qsizetype longest = 0;
    ReservedTable()
    {
        for (size_t k = 0; k < std::size(kReservedWords); ++k) {
            const QStringView w(kReservedWords[k]);
            longest = std::max(longest, w.size());
            quint32 i = WordHash(reinterpret_cast<const char16_t *>(w.utf16()), w.size()) & (kSize - 1);
            // Linear probing: on a collision the word moves on to the next free slot, wrapping at
            // the end. The loop ends because there are far more slots than words.
            while (FSlots[i])
                i = (i + 1) & (kSize - 1);
            FSlots[i] = quint16(k + 1);
        }
    }
    // Follows the same probe path as the constructor and stops at the first free slot. That proves
    // absence, since words are not removed and an inserted word would have taken that slot. The
    // full comparison is needed because different words can meet on one path. The caller must pass
    // upper case; an empty word matches nothing.
    bool contains(const char16_t *p, qsizetype n) const
    {
        for (quint32 i = WordHash(p, n) & (kSize - 1); FSlots[i]; i = (i + 1) & (kSize - 1))
            if (QStringView(kReservedWords[FSlots[i] - 1]) == QStringView(p, n))
                return true;
        return false;
    }
};

} // namespace

bool IsReservedWord(QStringView word)
{
    // Built on the first call; C++ runs the initialisation of a local static once even with
    // several threads, and afterwards the table is just read.
    static const ReservedTable table;
    // The size check below also keeps the ASCII loop within this buffer.
    char16_t upper[64];
    if (word.size() > qsizetype(std::size(upper)))
        return false; // longer than any reserved word, whatever its case mapping
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t u = word.at(i).unicode();
        if (u >= 128) {
            // Unicode's upper case may turn a letter into ASCII (the dotless i into I) or
            // change the length: the general route
            const QString key = word.toString().toUpper();
            // The mapped word can differ in length from the input, so its own size is checked:
            // "lımıt" becomes LIMIT and is found.
            return key.size() <= table.longest && table.contains(reinterpret_cast<const char16_t *>(key.utf16()), key.size());
        }
        upper[i] = u >= 'a' && u <= 'z' ? char16_t(u - 32) : u;
    }
    return word.size() <= table.longest && table.contains(upper, word.size());
}

void SortWordsCaseInsensitive(QStringList &list)
{
    // A stable sort is needed to keep the given order of words that compare equal; std::sort would
    // leave it open.
    std::stable_sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

QStringList UniqueWordsCaseInsensitive(const QStringList &list)
{
    QStringList out;
    out.reserve(list.size());
    // Holds the case-folded forms already taken, so each check is a hash lookup instead of a scan
    // of out. For {Foo, BAR, foo} the third word folds to foo, is found and dropped, leaving {Foo,
    // BAR}.
    QSet<QString> seen;
    for (const QString &w : list) {
        const QString key = w.toCaseFolded();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.append(w);
    }
    return out;
}

QStringList MergeKeywordList(const QStringList &userWords)
{
    // A copy, so the caller's list stays as it is. The user's words must stand first because the
    // duplicate filter keeps the first spelling; with the built-in words in front, a stored
    // "Select" would give way to SELECT.
    QStringList list = userWords;
    AddReservedWords(list);
    // After the first exit the stored words include the built-in ones; keep each word
    // once so that the keyword list does not grow by a full copy at every start.
    list = UniqueWordsCaseInsensitive(list);
    SortWordsCaseInsensitive(list);
    return list;
}
