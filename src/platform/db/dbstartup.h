#pragma once
// The session's start-up search path: the schema a session begins in, to which RESET ALL,
// DISCARD ALL and RESET search_path return, as psql's session started with PGOPTIONS
// "-c search_path=…" keeps its schema.
#include <QString>

namespace db {

class Connection;

// Opens `c` with `searchPath` (a search path's text, its names quoted as the server reads them;
// empty: the server's) as the session's start-up value of search_path. The server reads the
// start-up options in the database's encoding: `encoding` names it when known (the
// server_encoding an earlier session of the database reported; empty: UTF-8). A path with other
// than ASCII characters that went in other bytes than the database reads goes again over a new
// session, in the bytes it reads (one more connection, only then).
void openWithStartupSearchPath(Connection &c, const QString &searchPath, const QString &encoding = QString());

} // namespace db
