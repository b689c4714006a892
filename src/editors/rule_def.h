#pragma once
// A rewrite rule as the rule editor shows it: read from the catalog, its definition cut into
// condition and action, and written back as CREATE, COMMENT and DROP text. Plain values and
// functions, used by the window and by the script entry of the editor table alike.
#include "core/kdscriptbatch.h"

#include <QHash>
#include <QString>
#include <QStringList>

class TkdConnForm;

enum class TRuleEvent { Select, Update, Insert, Delete };

struct TRuleDef {
    QString Schema;                     // schema of the table or view
    QString Table;
    QString Name;
    quint32 Oid = 0;
    TRuleEvent Event = TRuleEvent::Insert;
    bool Instead = false;
    QString Where;                      // the condition without WHERE (and without its enclosing pair)
    QString Action;                     // the action text without DO and INSTEAD; empty: NOTHING
    QString Comment;                    // the rule's comment; empty when none
    bool HasComment = false;            // a comment exists (it may be the empty text)
    QChar RelKind;                      // relkind of the table: r, p, f, v, m
    QChar Enabled = QLatin1Char('O');   // pg_rewrite.ev_enabled: O, D (disabled), R (replica), A (always)
    bool operator==(const TRuleDef &) const = default;
};

// "SELECT", "UPDATE", "INSERT", "DELETE".
QString RuleEventWord(TRuleEvent Event);
// The event of pg_rewrite.ev_type ('1' SELECT, '2' UPDATE, '3' INSERT, '4' DELETE); Insert for
// any other code.
TRuleEvent RuleEventOfCode(QChar Code);

// A view's query rule: the SELECT rule named "_RETURN". It makes the view, so it is replaced in
// place and never dropped first.
bool IsViewRule(const TRuleDef &Def);

// The condition and action of a rule's definition as the server prints it ("CREATE RULE n AS
// ON ev TO t [WHERE cond] DO [INSTEAD|ALSO] action"). The text is read as SQL tokens at the
// top level: the first WHERE after TO starts the condition and the first DO after it ends
// it; words inside literals, quoted names and parentheses never count. The condition loses
// one enclosing pair of parentheses when its first "(" closes at its very end. The action
// keeps its line breaks and semicolons. A text that cannot be read gives empty parts.
struct TRuleParts {
    QString Where;
    QString Action;
};
TRuleParts SplitRuleDefinition(const QString &Definition);

// The condition without the one pair of parentheses that encloses all of it, trimmed.
QString StripEnclosingParentheses(const QString &Condition);

// Reads a rule by the schema and name of its table and its own name; false when there is none.
// Server errors are thrown. A rule announced to the live script batch of Conn
// (core/kdscriptbatch.h) comes from the block of announced rules that holds it.
bool LoadRuleDef(TkdConnForm *Conn, const QString &Schema, const QString &Table, const QString &Name,
                 TRuleDef &Def);

// The rules of a block of announced items (schema, table, name), read in one statement, by
// TScriptBatch::Key; LoadRuleDef takes an announced rule from here.
QHash<QString, TRuleDef> LoadRuleDefBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items);

// The statement that creates the rule, each line of the condition and action boxes as it
// stands, ended by a line ";":
//   CREATE OR REPLACE RULE name AS / ON event TO prefix.table / [WHERE / condition] /
//   "DO INSTEAD" or "DO " / action or NOTHING / ;
// then, for a rule that is not plainly enabled, ALTER TABLE prefix.table DISABLE RULE name
// (ENABLE REPLICA, ENABLE ALWAYS) and ";" (a new rule is enabled), and, when the rule has a
// comment, COMMENT ON RULE name ON prefix.table IS '...' and ";".
// Prefix: the schema prefix of the table ("" or "schema.").
QStringList RuleCreateLines(const TRuleDef &Def, const QString &Prefix);

// "DROP RULE name ON schema.table" (+ " CASCADE"); the schema is always written.
QString RuleDropStatement(const QString &Schema, const QString &Table, const QString &Name, bool Cascade);
