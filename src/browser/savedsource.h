#pragma once
// Where a saved source (the script of an object kept just before or just after an editor
// changes it) goes: the folder, the numbered file name and the header line. Plain functions,
// so the file rules are tested without a window; the connection window runs them.
#include <QDateTime>
#include <QString>
#include <QStringList>

// One group of the options SaveBeforeSrc* or SaveAfterSrc*.
struct TSavedSourceOptions {
    bool Save = false;
    QString Dir;
    bool Renum = false;
    bool Dialog = false;
    bool Head = false;
};
TSavedSourceOptions SavedSourceOptions(bool After);

// The folder: Dir, then the schema (appended directly, without a separator, as the option
// is documented), then "/" and the type name. Schema and type name pass SafePathPart, so a
// hostile name never leads out of Dir. A backslash in Dir counts as a separator.
QString SavedSourceFolder(const QString &Dir, const QString &Schema, const QString &TypeName);
// The file in Folder: Base + ".SQL"; numbered: Base + "_NN.SQL" with the first free number
// from 00 to 99, else 100. Base passes SafePathPart.
QString SavedSourceFile(const QString &Folder, const QString &Base, bool Renum);
// "-- <date> <time> 変更前ソース" (After: 変更後ソース) in the program's date and time formats.
QString SavedSourceHeader(const QDateTime &When, bool After);
// Where an entry of the option NameTable ("database=table") parts: at the "=" after which the
// value holds no "=" outside double quotes (a value the program stores has its names in
// double quotes, an earlier one names without "="), else at the first "="; -1 for an entry
// without "=". So the entry of a database "a=b" is never read for the database "a".
qsizetype NameTableEntrySplit(const QString &Entry);
// The script-name table of a database from the option NameTable: the entry whose database
// is exactly Database; empty when none is set.
QString NameTableOf(const QStringList &NameTable, const QString &Database);
// The NameTable entry of a database set to Value (an empty Value removes it; other databases'
// entries stay).
void SetNameTableOf(QStringList &NameTable, const QString &Database, const QString &Value);

// A registered script-name table: its schema (empty: none given) and its name.
struct TNameTableName {
    QString Schema;
    QString Table;
    bool Ok = false; // false: the value names no table
};
// The value the program stores for a table: schema and name each in double quotes (doubled
// inside) joined by "." (only the name when no schema), so both come back whole whatever they
// hold.
QString NameTableValue(const QString &Schema, const QString &Table);
// A stored value read back. A value that begins with a double quote is the stored form above,
// read as SQL (ReadSqlName: one or two parts). Any other value was written by the earlier
// form, the two names as they stand joined at the first "." (a text without "." is a table
// alone), and is read so; a name without a dot in either part reads the same either way.
TNameTableName ReadNameTableValue(const QString &Value);
// A value's table as SQL: its names through QuoteIdentifier. Empty when it names no table.
QString NameTableReference(const QString &Table);
// The look-up statement of SCRIPT_NAME in that table (parameters OWNER, OBJECT_NAME,
// OBJECT_TYPE).
QString NameTableSQL(const QString &Table);
