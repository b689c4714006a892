#pragma once
// The one reader of query scopes: the query levels of a statement as the server reads them
// (the statement, every parenthesised SELECT, VALUES, TABLE or WITH, each arm of UNION,
// INTERSECT and EXCEPT, the query an INSERT takes its rows from), the WITH lists and their
// CTEs, the FROM items of each level with their aliases, join words and ON conditions, the
// table a statement writes, and the output names of a level's SELECT or RETURNING list. The
// tokens come from the one SQL lexer (routine bodies of plpgsql and sql opened, kdsqltoken);
// this unit keeps only the grammar of scopes. Code assist resolves qualifiers over it
// (kdassist), and the statement analysis (ParseSQL) takes the FROM items its callers read from
// it.
#include "platform/db/dbnamelength.h"

#include <QString>
#include <QStringList>
#include <vector>

// A FROM item of a query level, or the table a statement writes.
struct TScopeItem {
    enum class TKind { Relation, Subquery, Function, Join } Kind = TKind::Relation;
    QString Written;          // as written: the name (possibly qualified and quoted), or "( … )"
    QString Name;             // Relation, Function: its own name as the server reads it (the last part)
    bool OnePart = false;     // Relation: written without a schema (it may name a CTE)
    QString Alias;            // the alias as the server reads it; empty when none
    QString AliasWritten;     // the alias as written (without AS); empty when none
    QStringList AliasColumns; // the alias's column list
    int Frame = -1;           // Subquery: the frame of its query
    QString JoinWord;         // "" for the first item, "," after a comma, else the join words in
                              // upper case joined by one blank ("LEFT OUTER JOIN")
    qsizetype OnBegin = -1, OnEnd = -1; // its ON condition (characters), -1 when none
    bool Using = false;       // joined with USING ( … )
    bool Target = false;      // the table an INSERT, UPDATE, DELETE or MERGE writes
    bool Nested = false;      // read inside parentheses of its level (a member of a parenthesised join)
};

// One output column of a SELECT or RETURNING list: a name (and the column it takes, when it is
// a plain column reference), or a star.
struct TScopeOutput {
    QString Name;      // the output name as the server gives it; empty for a star
    bool Star = false;
    QString Qualifier; // a star's or a reference's qualifier (x of x.* or x.a), as read
    QString Ref;       // a plain column reference: the column it names
};

// One query level: a SELECT (one arm of a set operation), a VALUES list, TABLE name, or a
// data-changing statement with its RETURNING list.
struct TScopeBlock {
    int Frame = -1;
    qsizetype Begin = 0, End = 0; // its place in the text (characters)
    std::vector<TScopeItem> Items;
    std::vector<TScopeOutput> Outputs;
    bool HasOutputs = false;
    int ValuesColumns = -1; // VALUES: the number of columns of its first row
    int FirstFrame = -1;    // a level that begins with a parenthesised query: that query
    int Source = -1;        // INSERT: the frame of the query its rows come from
    // INSERT … ON CONFLICT … DO UPDATE: where its SET and WHERE stand (characters, from after
    // UPDATE to RETURNING or, with End -1, to the level's end), in which `excluded` names the
    // row proposed for insertion; -1 when none.
    qsizetype ExcludedBegin = -1, ExcludedEnd = -1;
};

struct TScopeCte {
    QString Name;
    QStringList Columns;
    int Frame = -1; // its body
};

// The tokens between one pair of parentheses (or the whole statement) that form a query: its
// WITH list and its arms.
struct TScopeFrame {
    int ParentBlock = -1;     // the level the query stands in
    bool HidesParent = false; // a FROM subquery without LATERAL, a CTE body, an INSERT's rows:
                              // the FROM items of the level it stands in are not seen
    int CteOwner = -1, CteIndex = -1; // a CTE body: the frame of its WITH and its place in the list
    bool Recursive = false;
    std::vector<TScopeCte> Ctes;
    std::vector<int> Blocks;
};

struct TSqlScopes {
    std::vector<TScopeFrame> Frames; // Frames[0]: the statement
    std::vector<TScopeBlock> Blocks;
    qsizetype Begin = 0, End = 0;    // the statement's place in the text
    // The innermost level whose place holds Caret; -1 when none.
    int BlockAt(qsizetype Caret) const;
    // The level a level's query stands in; -1 for the statement.
    int Parent(int Block) const;
};

// The query levels of the statement of Text that holds Caret (statements end at ";" and at the
// tags of routine bodies); names read as the server reads them with Length.
TSqlScopes ReadSqlScopes(const QString &Text, qsizetype Caret, const TNameLength &Length);
