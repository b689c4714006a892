#pragma once
// The stages of a script of many objects, and the statements held back for the later ones:
// what the editor table's script sinks and the script files' own lines both speak of.
#include <QStringList>
#include <array>

// Where a statement of an object's script stands in a script of many objects. A script
// output into one file writes, as pg_dump does, every object's definition first (in the order
// of their dependencies), then every table's rows, then the statements of the later stages,
// stage by stage: so the rows go in before the keys that refer to other rows, before the
// constraints they may be older than (NOT VALID) and before the triggers that would change
// them, and what closes a circle of dependencies comes once all of the circle stands. A
// script of one object keeps the same order inside it.
enum class TScriptStage {
    Definition,  // written in place
    Rows,        // a table's rows
    Constraints, // constraints and defaults added after the rows: NOT VALID checks, checks and
                 // defaults that call a routine standing on their table, keys and checks of
                 // their own (a constraint's script)
    Indexes,     // indexes and their settings
    ForeignKeys, // foreign keys, NOT VALID or not (after the indexes they may use)
    Triggers,    // triggers with their states (after the partitions that hold their clones)
    Rules,
    Sequences,   // OWNED BY of the sequences columns own, and their values
};
constexpr int kScriptStageCount = int(TScriptStage::Sequences) + 1;

// The statements of the later stages, by stage, each stage in the order they came.
using TScriptHeld = std::array<QStringList, kScriptStageCount>;
