#pragma once
// The statements of the COPY window: the server itself reads and writes the data files, the
// program only composes COPY … TO / COPY … FROM as a DDL line list (a line ";" alone ends a
// statement) for the run log. Pure functions of the window's choices, the server version and
// the server's platform.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace db { class Error; }

// The options of one direction, as the window's boxes hold them.
struct TCopyOptions {
    int Format = 0;       // 0 TEXT, 1 CSV, 2 BINARY
    QString Encoding;     // empty: none
    QString Delimiter;    // empty: none; a blank or a tab is that character
    QString Null;         // blank: none
    bool Oids = false;
    bool Header = false;  // unload: write a header line; load: skip the first line
    QString Quote;        // empty: none; a blank is that character
    QString Escape;       // empty: none; a blank is that character
    bool Force = false;   // unload: FORCE QUOTE *; load: FORCE NOT NULL of the columns
};

// A partitioned table and the columns a COPY of it takes without a column list, in column
// order: every column but the generated ones, so that a whole-table unload goes out with the
// columns a load of the file reads (as COPY of an ordinary table writes them).
struct TCopyPartitioned {
    QString Schema;
    QString Table;
    QStringList Columns;
};

// An unload: whole tables (Mode 0: Tables), chosen columns of one table (Mode 1: Schema,
// Table, Columns) or a query (Mode 2: QueryLines into QueryFile). Folder is the normalised
// server folder, ending with its separator.
struct TCopyUnload {
    int Mode = 0;
    QList<QPair<QString, QString>> Tables;
    QString Schema;
    QString Table;
    QStringList Columns;
    QStringList QueryLines;
    QString QueryFile;
    QString Folder;
    TCopyOptions Options;
    // The partitioned tables among those named: the server copies no rows out of a
    // partitioned table itself, so they go out as COPY (SELECT … FROM table) TO.
    QList<TCopyPartitioned> Partitioned;
};

// A load of one file into a whole table (Mode 0) or chosen columns of it (Mode 1). For FORCE
// NOT NULL in mode 0, AllColumns holds every column COPY reads without a column list (those of
// CopyLoadColumnSQL: no generated column).
struct TCopyLoad {
    int Mode = 0;
    QString Schema;
    QString Table;
    QStringList Columns;
    QStringList AllColumns;
    QString File;
    TCopyOptions Options;
};

// A name in double quotes with inner double quotes doubled (always quoted, so capitals,
// blanks and reserved words are kept as they stand).
QString CopyName(const QString &Name);
// The option lines of a direction, each on a line of its own, in the fixed order: format,
// ENCODING (from 9.1), DELIMITER (not for BINARY), NULL (not for BINARY), OIDS (only before
// 12, not for a query), HEADER, QUOTE, ESCAPE (CSV), FORCE QUOTE * / FORCE NOT NULL (CSV).
QStringList CopyOptionLines(const TCopyOptions &Options, int DBVer, bool Unload, bool Query,
                            const QStringList &ForceNotNullColumns = {});
// The server file of a table in the unload folder: Folder + schema + "." + table + ".dat",
// with "/" and "\" in the names turned into "_", so a name never reaches another folder.
QString CopyTableFile(const QString &Folder, const QString &Schema, const QString &Table);
// The tables of a whole-table unload that would write one file: each group holds the
// indexes into Tables of two or more tables whose CopyTableFile is the same (a "/" mapped to
// "_", a dot inside a name meeting the dot between schema and table), in list order. With
// CaseBlindFiles (a server whose file system does not tell letter case apart) names that
// differ only by case meet too. Empty when every table has a file of its own.
QList<QList<int>> CopyFileClashes(const QList<QPair<QString, QString>> &Tables, bool CaseBlindFiles);
// The query of the query mode as COPY ( … ) takes it: without the blank lines and the ";"
// that end it (a statement ending in ";" is not a query COPY accepts).
QStringList CopyQueryLines(const QStringList &Lines);
// The server files an unload writes, one per statement, in the statements' order.
QStringList CopyUnloadFiles(const TCopyUnload &U);
// The statements of an unload and of a load.
QStringList CopyUnloadLines(const TCopyUnload &U, int DBVer);
QStringList CopyLoadLines(const TCopyLoad &L, int DBVer);
// The folder text as the statements use it: on a Linux server ending in "/"; on another
// server ending in "\" (from 9.1) or in "\" or "/" (before); before 9.1 every "\" becomes "/".
QString NormaliseServerFolder(const QString &Folder, bool LinuxServer, int DBVer);
// The data file as a load sends it: before 9.1 every "\" becomes "/".
QString LoadFilePath(const QString &File, int DBVer);
// True when every character of Text takes one byte in the system code page (CP932).
bool IsSingleByteText(const QString &Text);
// The statement that lists the columns of an ordinary or partitioned table (:SCHEMA, :TABLE):
// name and type name in column order.
QString CopyColumnSQL();
// The columns COPY reads from a file or writes to it when no column list is given (:SCHEMA,
// :TABLE): those of CopyColumnSQL without the generated ones (release 12 on), in column order.
// The columns either tab of the window offers (the server refuses a generated column named
// in COPY, in either direction).
QString CopyLoadColumnSQL(int DBVer);
// The partitioned tables of the database (release 10 on): schema name, table name and the
// names of their columns but the generated ones (release 12 on), as a JSON array in column
// order.
QString CopyPartitionedTableSQL(int DBVer);
// The line of the data file a load failed at, from the server's context of the error
// ("COPY t, line 3, column b: …"); 0 when it names none.
int CopyErrorLine(const QString &Context);

// Why a COPY of a server file failed, as far as it concerns the file: the server could not
// open (or find) the file as its own account (FileAccess: nothing of the file was read or
// written), the role may not COPY files of the server at all (NotAllowed), or something else
// (Other: the file may have been opened, and written part way).
// RoleMayUseFiles: whether the role may read (a load) or write (an unload) server files at all
// (a superuser, or a member of pg_read_server_files / pg_write_server_files): the server
// reports a refused role and a file it could not open with the same code.
enum class TCopyFileFault { Other, FileAccess, NotAllowed };
TCopyFileFault CopyFileFault(const db::Error &E, bool RoleMayUseFiles);
// The statement that tells whether the connected role may use server files, reading them when
// Unload is false, writing them when it is true: one row, one boolean.
QString CopyFileRightSQL(bool Unload);
// The user's explanation of a fault, in Japanese, for an unload or a load; empty for Other.
QString CopyFileFaultText(TCopyFileFault Fault, bool Unload);
