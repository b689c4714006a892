#pragma once
// Running script files without a window, as psql runs them: on a session of the run's own
// (OpenScriptSession), each file is read line by line in the configured encoding (a 200 MB
// file is never held whole), cut into statements (sqltools/script_split.h) and each statement
// is sent as one command in automatic commit, with no savepoint of the program's around it,
// so the script's own BEGIN, COMMIT, ROLLBACK and savepoints behave as the server has them.
// The outcome of every statement and the server's notices go to the log. The script runner
// window shows the log and answers Esc; the benchmarks run the engine alone.
#include "core/kdsub_service.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace db { class Connection; class Query; }
struct TScriptStatementLines;
class TScriptStatementCutter;

// Reads a text file line by line: CR LF, LF and CR end a line; a byte-order mark of the
// encoding at the start is skipped (read as the system code page, a file that begins with the
// UTF-8 mark is UTF-8 to its end). Decodes 256 KB at a time. A line whose bytes
// are no text of the encoding is told (LineUndecodable), not taken for text.
class TScriptFileReader
{
public:
    explicit TScriptFileReader(TFileEncoding Encoding);
    // False, with the reason, when the file is missing, a folder or cannot be opened.
    bool Open(const QString &Path, QString &Error);
    // The next line without its break, and the break ("\r\n", "\n", "\r", or empty at the
    // end of the file); false after the last line. Throws TkdFileError when reading fails.
    bool ReadLine(QString &Line, QString &Break);
    // The number of the last line read, from 1.
    int LineNumber() const { return FLine; }
    // Whether the last line read holds a byte sequence that is no text of the encoding it was
    // read in. Where the reader keeps the file's bytes (KeepsBytes) each such byte stands in
    // the line as a kept byte (ScriptByteChar), so that the line can be read again in another
    // encoding (ReadTextAgain); otherwise the line shows U+FFFD there.
    bool LineUndecodable() const { return FUndecodable; }
    // Whether lines are decoded from bytes whose line breaks are the bytes CR and LF (UTF-8,
    // the ANSI code page, every client encoding of the server): undecodable bytes are kept.
    bool KeepsBytes() const { return TracksBytes(); }
    // The iconv name of the encoding lines are read in now, and of the one before the last
    // change (SetTextEncoding); how many changes there were.
    QByteArray IconvName() const;
    const QByteArray &PreviousIconvName() const { return FPreviousIconv; }
    int EncodingChanges() const { return FEncodingChanges; }
    // The name of the encoding the next line is read in, for the user ("UTF-8", "EUC_JP").
    QString EncodingTitle() const;
    // The lines after the last one read are bytes of `Iconv` (an iconv name), named `Title`:
    // the script set its client encoding, as psql takes it. A file that began with a
    // byte-order mark, or is read as UTF-16 or UTF-7, keeps its encoding; false then.
    bool SetTextEncoding(const QByteArray &Iconv, const QString &Title);
    // How many bytes a read takes at most (tests make it small to cut text anywhere).
    void SetChunkSize(qint64 Bytes) { FChunk = Bytes; }

private:
    bool Fill();
    // Whether a line of text is a line of the file's bytes: its breaks are the bytes 0x0A and
    // 0x0D and nothing else (UTF-8, the ANSI code page and every client encoding of the server).
    bool TracksBytes() const;
    QString Decode(const QByteArray &Bytes, bool Piece, bool *Ok) const;
    QFile FFile;
    TFileEncoding FOption;   // the encoding of the option
    TFileEncoding FEncoding; // the file's: the option's, or UTF-8 for a marked file read as ANSI
    QByteArray FBom;
    QByteArray FPending; // bytes read but not decoded (the part after the last line feed)
    QString FText;
    qsizetype FPos = 0;
    QByteArray FRaw;        // the bytes FText was decoded from (TracksBytes)
    qsizetype FRawPos = 0;  // where the line at FPos starts in them
    QByteArray FIconv;      // the encoding the script set (empty: FEncoding)
    QString FIconvTitle;
    QByteArray FPreviousIconv;
    int FEncodingChanges = 0;
    bool FMarked = false;   // the file began with a byte-order mark
    bool FAnyBad = false;   // a piece decoded so far held bytes that are no text (!TracksBytes)
    int FLine = 0;
    bool FUndecodable = false;
    bool FFirst = true;
    bool FEof = false;
    // The file's bytes, the pending ones and their text are held a piece at a time: a run's
    // memory stays small whatever the file's size, and the piece is read and decoded in far
    // less time than a statement's round trip.
    qint64 FChunk = 256 << 10;
};

// A byte that is no text of the encoding a line was read in stands in the line as the
// character U+F700 + byte (the private-use area), so that nothing of the file is lost before
// the line is read again in the encoding a statement set on the same line.
constexpr char16_t kScriptByteChar = 0xF700;
// Bytes decoded in `Iconv`, each byte that is no text of it kept as kScriptByteChar + byte.
QString DecodeKeepingBytes(const QByteArray &Bytes, const char *Iconv);
// The bytes `Text` was decoded from (DecodeKeepingBytes with the same `Iconv`).
QByteArray EncodeKeptBytes(const QString &Text, const char *Iconv);
// Whether the text holds a kept byte.
bool HoldsKeptBytes(const QString &Text);
// The text as the log shows it: each kept byte as U+FFFD.
QString ShownKeptBytes(QString Text);

// How a run ended.
enum class TScriptEnd {
    Completed,      // every file ran to its end
    Escaped,        // Esc between statements, or a statement cancelled with Esc
    Stopped,        // a statement failed while the run stops at the first error
    ReadError,      // a file could not be read
    ConnectionLost, // the connection went away
};

// The most characters one statement of a script may hold (its lines with their breaks). The
// runner holds a statement whole until it ends, some eight bytes for each of its characters;
// a literal or comment left open would run to the file's end. 64 Mi characters: a statement
// of 64 MB, more than any script's but a data load's, which goes through COPY line by line.
inline constexpr qsizetype kMaxScriptStatementCharacters = qsizetype(64) << 20;
// The bound in force: kMaxScriptStatementCharacters (tests lower it to reach it with small
// files).
qsizetype &ScriptStatementBound();

struct TScriptRunOptions {
    TFileEncoding Encoding = TFileEncoding::Utf8;
    bool StopOnError = false;
};

struct TScriptRunResult {
    TScriptEnd End = TScriptEnd::Completed;
    int Errors = 0;
    QList<bool> Completed; // per file: it ran to its end without an error
    QString ReadError;     // the message of a file that could not be read
};

class TScriptEngine
{
public:
    TScriptEngine();
    ~TScriptEngine();

    // Each log line as it is written; Marked for the line "《エラー》" of a failure.
    std::function<void(const QString &Text, bool Marked)> OnLog;
    // Called between statements and lines about every 50 ms (and while COPY data is being
    // sent) with the file being run and the number of files; returns true to end the run
    // (Esc). The window shows its progress and lets the event loop run here.
    std::function<bool(int FileIndex, int FileCount)> OnPoll;

    // Runs the files in order on `Session`, a session made for the run (OpenScriptSession) that
    // the caller closes after it: its settings, prepared statements and temporary tables end
    // with it, as psql's do. A block the script leaves open is rolled back at the end and the
    // log says so; when it held changes that counts as an error, and the files that ran in it
    // count as not completed.
    TScriptRunResult Run(db::Connection &Session, const QStringList &Files, const TScriptRunOptions &Options);

    // Texts of the log.
    static QString FileLine(const QString &Path);   // "スクリプト実行 [ path ]"
    static QString SuccessLine();                    // "《正常終了》"
    static QString FailureLine();                    // "《エラー》"
    static QString RowsRefusedText();                // "SELECT 文は処理対象外です。"
    static QString InterruptedText();                // "スクリプトの実行を中断しました。"
    static QString CommandText();                    // "psql のコマンドは実行できません。"
    static QString OpenBlockRolledBackText();        // a block left open was rolled back
    // A notice or warning of the server, with the line its statement ended on.
    static QString NoticeText(int Line, const QString &Notice);
    // An asynchronous notification the run's session received during the statement that ended
    // on `Line` (Pid: the server process that sent it; an empty payload is not shown).
    static QString NotificationText(int Line, const QString &Channel, const QString &Payload, int Pid);
    // The data lines of a COPY that were not sent (from, to: line numbers).
    static QString SkippedCopyDataText(int From, int To);
    // A statement, beginning on `Line`, that grew past ScriptStatementBound(): the file is read
    // no further.
    static QString StatementTooLongText(int Line);
    // A statement holding a line (numbered from 1) whose bytes are no text of the encoding.
    static QString UndecodableText(int Line, const QString &Encoding);
    // The run ended where a statement waited on a transaction the script prepared from a block
    // in which a row-returning statement was refused.
    static QString PreparedWaitText(const QString &Gid);

private:
    struct TRun;
    class TPreparedWaitWatch;
    // A PREPARE TRANSACTION ran in a block in which a row-returning statement was refused.
    static void NotePreparedAfterRefusal(TRun &run, const QString &Text);
    // Runs one statement (its text taken out of its lines); false when the run ends.
    bool RunStatement(TRun &run, TScriptStatementLines Statement);
    void RunCopy(TRun &run, const QString &Text);
    // Reads the data lines of a COPY up to "\." (or the end of the file) without using them;
    // the log says which, after the statement's outcome.
    static void SkipCopyData(TRun &run);
    // Feeds one line of the file (or the rest of a line cut behind its ";") to the statement
    // being collected and runs each statement it ends; false when the run ends.
    bool Feed(TRun &run, TScriptStatementCutter &Cutter, QString Line, QString Break, bool Undecodable);
    // The block the script left open is rolled back (at the run's end).
    void EndOpenBlock(TRun &run);
    void LogNotices(TRun &run, int Line);
    void LogNotifications(TRun &run, int Line);
    // A failure in the log: the statement's lines as shown (ShortenedTextLines), the message.
    void Failure(TRun &run, const QStringList &Shown, const QStringList &Message);
    bool Poll(TRun &run, bool Force = false);
    void Log(const QString &Text, bool Marked = false);
    std::unique_ptr<db::Query> FQuery;
};

// A session of its own for one run: a new connection with the logon parameters of `Logon`
// (the connection window's: server, port, database, user, password, application name,
// character set, time-out), its search path set to `Schema` (quoted as a name) when that is not
// empty; a schema the server refuses leaves the default path. The session holds none of the
// data layer's output settings: its DateStyle, IntervalStyle and the rest are the server's,
// the environment's and the script's, as psql's are. Throws db::Error when the session cannot
// be opened, or (Refused) when it did not reach the server and database of `Logon`'s session
// (db::Connection::requireSameServerAs), before anything of the run is sent.
std::unique_ptr<db::Connection> OpenScriptSession(const db::Connection &Logon, const QString &Schema);
