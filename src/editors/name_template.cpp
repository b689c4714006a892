#include "editors/name_template.h"

#include "core/kdsub_text.h"
#include "platform/db/dbsqllex.h"

#include <vector>

namespace {

using db::SqlToken;
using db::SqlTokenKind;

bool IsName(const SqlToken &T)
{
    return T.FKind == SqlTokenKind::Word || T.FKind == SqlTokenKind::QuotedName;
}

bool IsDot(const QString &Text, const SqlToken &T)
{
    return T.FKind == SqlTokenKind::Punct && T.FLength == 1 && Text.at(T.FStart) == u'.';
}

// One place the old schema or name stands: the characters [FStart, FEnd) of the text that
// become the new quoted text plus the point.
struct TMatch {
    qsizetype FStart;
    qsizetype FEnd;
};

// Every place of the old schema ("x." with x a whole name that does not itself follow a
// point; an empty old schema is a point with no name in front of it) or the old name (".x"
// with x a whole name; an empty old name is a point with no name behind it), as the lexer
// reads the text: names inside literals and comments are no names.
// Exact: the name is written as Old is; otherwise it is any spelling the server reads as the
// same name (a bare name in another letter case, the quoted form of a bare lower-case name),
// never a quoted name that differs by case.
std::vector<TMatch> FindNames(const QString &Text, const std::vector<SqlToken> &Tokens, TTemplatePart Part,
                              const QString &Old, bool Exact)
{
    std::vector<TMatch> out;
    const size_t n = Tokens.size();
    const QString stored = IdentifierAsStored(Old);
    auto nameIs = [&](const SqlToken &t) {
        if (!IsName(t))
            return false;
        const QString written = Text.mid(t.FStart, t.FLength);
        return Exact ? written == Old : IdentifierAsStored(written) == stored;
    };
    for (size_t k = 0; k < n; ++k) {
        const SqlToken &t = Tokens[k];
        if (Part == TTemplatePart::Schema && Old.isEmpty()) {
            if (IsDot(Text, t) && !(k > 0 && IsName(Tokens[k - 1]) && Tokens[k - 1].End() == t.FStart))
                out.push_back({t.FStart, t.End()});
        } else if (Part == TTemplatePart::Schema) {
            if (!nameIs(t) || k + 1 >= n || !IsDot(Text, Tokens[k + 1]) || Tokens[k + 1].FStart != t.End())
                continue;
            if (k > 0 && IsDot(Text, Tokens[k - 1]) && Tokens[k - 1].End() == t.FStart)
                continue; // the middle of a.b.c
            out.push_back({t.FStart, t.End() + 1});
        } else {
            if (!IsDot(Text, t))
                continue;
            const bool nameBehind = k + 1 < n && IsName(Tokens[k + 1]) && Tokens[k + 1].FStart == t.End();
            if (Old.isEmpty() && !nameBehind)
                out.push_back({t.FStart, t.End()});
            else if (!Old.isEmpty() && nameBehind && nameIs(Tokens[k + 1]))
                out.push_back({t.FStart, Tokens[k + 1].End()});
        }
    }
    return out;
}

} // namespace

bool RenameInTemplate(QStringList &Lines, TTemplatePart Part, const QString &OldQuoted, const QString &NewQuoted)
{
    const QString text = Lines.join(u'\n');
    const std::vector<SqlToken> tokens = db::lexSql(text);
    const std::vector<TMatch> exact = FindNames(text, tokens, Part, OldQuoted, true);
    if (exact.empty())
        return false;
    // The first line holding the old text exactly; in it, its first occurrence the server
    // reads as the same name (a bare name in any letter case).
    qsizetype lineStart = 0;
    qsizetype li = 0;
    while (lineStart + Lines.at(li).size() < exact.front().FStart) {
        lineStart += Lines.at(li).size() + 1;
        ++li;
    }
    const qsizetype lineEnd = lineStart + Lines.at(li).size();
    for (const TMatch &m : FindNames(text, tokens, Part, OldQuoted, false)) {
        if (m.FStart < lineStart || m.FEnd > lineEnd)
            continue;
        const QString repl = Part == TTemplatePart::Schema ? NewQuoted + u'.' : u'.' + NewQuoted;
        Lines[li].replace(m.FStart - lineStart, m.FEnd - m.FStart, repl);
        return true;
    }
    return false;
}

bool RenameInTemplateText(QString &Text, TTemplatePart Part, const QString &OldQuoted, const QString &NewQuoted)
{
    QStringList lines = Text.split(u'\n');
    if (!RenameInTemplate(lines, Part, OldQuoted, NewQuoted))
        return false;
    Text = lines.join(u'\n');
    return true;
}
