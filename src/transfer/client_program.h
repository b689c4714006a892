#pragma once
// Backup and restore run the server's client programs pg_dump and pg_restore. This unit holds
// what needs no window: the argument vectors built from the option records and the job, the
// text the log shows for them, the child's environment (the password travels there, never in
// an argument), the program lookup and the program's version.
#include "core/kdsub_options.h"

#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The connection a program works on and who runs it.
struct TClientLogon {
    QString Host;
    QString Port;
    QString LogonUser; // the user the connection window logged on as
    QString Password;  // that logon's password (empty when libpq found it elsewhere)
    QString Database;
};

// One pg_dump run: the user it runs as (already chosen between the logon user and the typed
// one), the method with its objects, the path pg_dump writes (for the file formats the file
// beside the chosen target, moved over it once the run has ended well) and the versions that
// gate switches.
struct TDumpJob {
    TClientLogon Logon;
    QString User;
    int Mode = 0; // 0 the whole database, 1 schemas, 2 tables
    QList<QPair<QString, QString>> Objects; // schema (and table in mode 2)
    QString Target;
    int ServerVersion = 0;  // DBVer of the connection
    int ProgramVersion = 0; // ClientProgramVersion of pg_dump; 0 when unknown
};

// One pg_restore run: as the dump job, with at most one target object, or with a list file
// of the archive's entries to restore (several targets in one run).
struct TRestoreJob {
    TClientLogon Logon;
    QString User;
    int Mode = 0; // 0 the whole archive, 1 a schema, 2 a table of a schema
    QString Schema;
    QString Table;
    QString ListFile; // when set: -L ListFile in place of -n/-t
    QString Archive;
    int ServerVersion = 0;
    int ProgramVersion = 0; // ClientProgramVersion of pg_restore; 0 when unknown
};

// The arguments of pg_dump for Opt and Job, in the window's fixed order: -h -p -U [--role] -w
// -v -F [-Z] [-E] -f [-n…|-t…] [--section…] [-a] [-s] [-b] [-O] [-x] [--no-tablespaces]
// [--no-unlogged-table-data] [--no-security-labels] [--quote-all-identifiers]
// [--serializable-deferrable] [-C] [-c] [--column-inserts] [--inserts] [--disable-triggers]
// [--disable-dollar-quoting] [--use-set-session-authorization] [-o] [--lock-wait-timeout=]
// -d. Switches the format, the server version or the program version rule out are left out
// whatever the options hold; no argument ever holds the password.
QStringList DumpArguments(const TExpOption &Opt, const TDumpJob &Job);
// The arguments of pg_restore for Opt and one run of Job: -h -p -U [--role] -w -v -d [-F d]
// [-j] [--section…] [-a] [-s] [-O] [-x] [--no-tablespaces] [--no-security-labels] [-C] [-c]
// [-1] [--disable-triggers] [--no-data-for-failed-tables] [--use-set-session-authorization]
// [-e] [--strict-names -n [-t] | -L list] archive. --strict-names (pg_restore 9.6 on) makes a
// schema or table the archive does not hold an error instead of a run that restores nothing.
// -j goes to custom and directory archives alike (pg_restore refuses it for tar, which the
// window tells before the run), never beside -1.
QStringList RestoreArguments(const TImpOption &Opt, const TRestoreJob &Job);
// The arguments that list the archive's entries (pg_restore -l, no connection): with Schema
// (and Table) only the entries of that target, with --strict-names when the program knows it.
QStringList ArchiveListArguments(const TImpOption &Opt, const TRestoreJob &Job, const QString &Schema = QString(),
                                 const QString &Table = QString());
// The dump IDs of the entry lines of a listing ("215; 1259 16390 TABLE public t owner"), in
// the listing's order; comment lines (";") are skipped.
QList<int> ArchiveEntryIds(const QStringList &ListLines);
// The lines of Full whose dump ID is in Ids, in Full's order: the list file of one run.
QStringList ArchiveListSelection(const QStringList &Full, const QList<int> &Ids);
// The database name a listing's header gives (";     dbname: sales"); empty when none.
QString ArchiveDatabaseName(const QStringList &ListLines);
// True when Path is a custom-format archive (it begins with "PGDMP").
bool IsCustomFormatArchive(const QString &Path);

// The output of a program run to its end without the log page (a listing).
struct TQuietRun {
    bool Ok = false;      // started and ended with exit code 0
    QStringList Lines;    // its standard output, line by line
    QString ErrorText;    // its standard error, or why it could not be started
};
TQuietRun RunQuiet(const QString &Program, const QStringList &Arguments, const QProcessEnvironment &Environment);

// Whether every error of a restore's output is a DROP (or a dropped constraint) of the clean
// that failed because the object was not there: the restore itself went through. False when
// the output holds no error or any other one.
bool OnlyMissingObjectDrops(const QStringList &OutputLines);

// The first cause a client program's output gives for a failure, said in Japanese, followed
// by the program's own line: what the server refused (a missing role or schema, an object
// that exists), a schema or table the archive lacks, an archive that cannot be read, a
// connection refused. An archive cut short or damaged is said before any earlier error (the
// statement errors before the cut did no harm; the cut is why the restore is incomplete).
// Empty when the output names no error.
QString ClientFailureCause(const QStringList &OutputLines);

// A name as a pg_dump pattern that matches exactly that name: in double quotes, inner double
// quotes doubled, so ".", "*", "?" and capitals match themselves.
QString DumpPattern(const QString &Name);
// The database argument: the name itself, or a connection string "dbname='…'" when the
// programs would read the name as one (it holds "=" or starts with a URI prefix).
QString DatabaseArgument(const QString &Name);

// The run as the log's first line shows it: the program and each argument, an argument that
// is empty or holds a blank, a quote or a backslash put in double quotes (inner ones and
// backslashes escaped).
QString RenderCommandLine(const QString &Program, const QStringList &Arguments);

// The child's environment: the program's own, plus PGPASSWORD = the logon's password when the
// program runs as the logon user and the logon had one; when it runs as another user,
// without PGPASSWORD, so libpq reads that user's password file.
QProcessEnvironment ClientEnvironment(const TClientLogon &Logon, const QString &User,
                                      const QProcessEnvironment &Base = QProcessEnvironment::systemEnvironment());

// The path a file or folder box names: a bare or relative name lies in the user's documents
// folder (never in the program's current folder).
QString ResolveClientPath(const QString &Text);

// What stood at a backup's target before the run: whether anything was there, a file's size
// and modification time; from it a failed run's output is told from a file it never touched.
struct TOutputState {
    bool Existed = false;
    qint64 Size = -1;
    qint64 Modified = -1; // ms since the epoch
};
TOutputState ReadOutputState(const QString &Path);
// After a failed backup: removes what that run wrote at Path (a file or a directory-format
// folder that was not there before, or an existing file the run overwrote, whose old content
// is gone) so that nothing left there is taken for a backup. Returns the sentence the failure
// message adds: what was removed, or that an incomplete output could not be removed; empty
// when the run left nothing (an existing file it never touched stays as it was).
QString RemoveFailedOutput(const QString &Path, const TOutputState &Before);

// The program to run: OptionPath when it names an executable file; else the client home's
// "bin/" + Name; else Name on the search path; else the newest
// "/usr/lib/postgresql/<n>/bin/" + Name. Empty when none is found.
QString FindClientProgram(const QString &OptionPath, const QString &Name);

// The version of a client program as the server's (major × 10000 + minor × 100 from 10 on,
// major × 10000 + minor × 100 + patch before), read from "Name --version" once per path and
// modification time; 0 when it cannot be read.
int ClientProgramVersion(const QString &Path);
// The same from the text a program prints ("pg_dump (PostgreSQL) 15.18").
int ClientVersionOfText(const QString &Text);
// The major release of a version in that scale (150018 → 150000, 90624 → 90600).
int MajorVersion(int Version);
// "15" or "9.6": the major release as people write it.
QString MajorVersionText(int Version);

// The backup formats as the backup window lists them.
enum TDumpFormat { dfPlain = 0, dfCustom = 1, dfTar = 2, dfDirectory = 3 };
// The target a backup's format gives its file name when the user switches from format From to
// To: the extension of the old format (".sql" plain, ".dmp" custom, ".tar" tar) becomes the new
// one's, a folder of the directory format has none (and gets the new one's back), and a name
// with any other extension is left as the user wrote it.
QString BackupFileForFormat(const QString &File, int From, int To);
// True when Path is a file pg_dump wrote in its plain format (an SQL script, which pg_restore
// does not read: it runs in the script runner). Read from the file's first bytes.
bool IsPlainFormatDump(const QString &Path);
