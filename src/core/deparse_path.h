#pragma once
// The search path the server's deparse functions (pg_get_constraintdef, pg_get_indexdef,
// pg_get_expr, pg_get_viewdef, format_type, pg_get_triggerdef, ...) are read under. They write
// a name without its schema wherever the session's search path finds it, so a definition read
// under the login schema's path names that schema's objects bare: replayed under another
// path (or scripted while logged on to another schema) it points at other objects. The
// program's reads of such definitions run under a path of their own:
// - a script names every object outside the schema its own object is written in (pg_catalog
//   alone on the path) unless its own name goes without a schema (the script option
//   スキーマ名の出力 and the login schema: ScriptDeparsePath), where the names of that
//   schema go without it too, as the object's own name does;
// - the editors' trees and the definition documents name every object outside pg_catalog
//   with its schema (kCatalogOnlyPath).
//
// While a region lives (TDeparseRegion), Use switches the connection's path for the reads
// that follow, and the outermost region puts the session's own path back at its end: a
// script loop holds one region over all its objects, so the path is set once per change, not
// per object. Outside a block the path is set for the session and put back; inside one it is
// set LOCAL (a rollback of the user's block cannot leave it behind, and a commit ends it).
#include <QString>

namespace db {
class Connection;
}

// The path of no schema but the system's: every other name comes with its schema.
inline constexpr const char *kCatalogOnlyPath = "pg_catalog";

// The path a script of an object written in schema Schema reads its definitions under (the
// copy's schema for a copy): that schema when the script writes the object's own name
// without it (SchemaPrefixFor: the script option and LoginSchema), else kCatalogOnlyPath.
// Empty for an object of no schema (a role, a tablespace, a schema itself): nothing to set.
QString ScriptDeparsePath(const QString &Schema, const QString &LoginSchema);

class TDeparseRegion {
public:
    explicit TDeparseRegion(db::Connection *Conn);
    ~TDeparseRegion();
    TDeparseRegion(const TDeparseRegion &) = delete;
    TDeparseRegion &operator=(const TDeparseRegion &) = delete;

    // Runs the connection's next statements under Path (a search_path value: schema names as
    // SQL writes them), until the next Use or the end of the outermost region; an empty Path
    // is the session's own path. Nothing is sent when the path in effect is Path already; no
    // region of the connection: nothing at all. Throws db::Error when the server refuses.
    static void Use(db::Connection *Conn, const QString &Path);
    // The path Use set last for the connection (empty: the session's own, or no region).
    static QString Current(db::Connection *Conn);

private:
    db::Connection *FConn;
};
