#pragma once
// The server's encodings as glibc's iconv names them.

namespace db {

// The iconv name of an encoding as the server names it ("EUC_JP" gives "EUC-JP-MS", the table
// the server's own conversion follows); nullptr for UTF8 and SQL_ASCII, which are read as UTF-8.
const char *iconvNameOf(const char *pg);

} // namespace db
