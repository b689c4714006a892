#pragma once
// What a script output needs in the database it is run in and does not write itself. The
// object list holds tables, indexes, views, functions, types, triggers, sequences, constraints
// and rules; what the selected objects' scripts stand on beyond those (domains, materialised
// views, collations, extensions' types and operator classes, ...) is never written by an
// output. Such objects are found before the output writes, through the server's dependency
// catalog, and named: in the closing message and in comment lines of the written script.
// The index of a materialised view, which the list shows, is not written either (its view is
// not), and is named with its view. Plain functions, the statement tested against the server.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One object a listed object needs and the output does not write.
struct TScriptNeed {
    int Position = 0;     // the listed object (its position among the keys, then its list row)
    QString Kind;         // the server's word for the object's kind (pg_identify_object): "domain", ...
    QString Identity;     // its name as the server writes it, qualified and quoted
    // The listed object itself is not written for it: an index of this materialised view.
    bool Skipped = false;
    // It stands on what the output writes (a materialised view reading a written table), or
    // on such an object: it can be made only after the script.
    bool After = false;
    bool operator==(const TScriptNeed &) const = default;
};

// The statement over the objects of a TScriptOrderKeys (its parameters, then :INDEXES, "t"
// when the tables' scripts hold their indexes): one row per listed object and object it needs
// that no listed object's script writes: position, kind, identity, skipped, after. Counted are the
// dependencies (pg_depend, normal and automatic) of what each listed object's script writes:
// the object, a table's defaults, constraints, indexes (those behind a key always, the others
// with :INDEXES) and policies, a view's query rule, a composite type's attributes. What is
// needed is named as the object that makes it (an array type as its element, a multirange as
// its range, a row type, index, constraint, default, rule or policy as its relation or type,
// an extension's member as its extension), and only where the list cannot hold it: an
// extension, or a kind other than the list's; objects of the system (before the first normal
// OID) and schemas are never named. What such an object needs in its turn is named too, to the
// end of the chain (a domain over a domain), but not into an extension. After: the object
// stands on a written object, or on a named object that does. A listed index of a
// materialised view gives a row of its own naming the view, skipped true.
QString ScriptNeedsSQL();

// "ドメイン ts.amount": the kind in the program's words (the server's word where it has none)
// and the identity.
QString ScriptNeedText(const QString &Kind, const QString &Identity);

// The needs of an output in the program's words, each once, sorted: those the written
// objects need, and the materialised views whose listed indexes are not written (with the
// indexes' names given by `Names`, the listed object of each position).
struct TScriptNeedList {
    QStringList Needed;  // "ドメイン ts.amount": to be made before the script
    QStringList After;   // "マテリアライズドビュー ts.totals": it reads what the script makes
    QStringList Skipped; // "ts.totals_ix (マテリアライズドビュー ts.totals)"
    bool IsEmpty() const { return Needed.isEmpty() && After.isEmpty() && Skipped.isEmpty(); }
};
TScriptNeedList ScriptNeedList(const QList<TScriptNeed> &Needs, const std::function<QString(int)> &Names);

// The lines of the closing message that name them (none when the list is empty).
QString ScriptNeedMessage(const TScriptNeedList &List);
// Comment lines ("-- ...") that name them at the head of what the output writes; a control
// character in a name is written as \xNN, so a name never ends the comment early.
QStringList ScriptNeedComment(const TScriptNeedList &List);
