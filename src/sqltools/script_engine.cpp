#include "sqltools/script_engine.h"
#include "platform/file_error.h"
#include "platform/textcodec.h"

#include "core/kdforms.h"
#include "core/kdsub_text.h"
#include "platform/db/dbblockend.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbencoding.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsql.h"
#include "sqltools/script_split.h"
#include "sqltools/sqlsplit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <utility>

// ---------------------------------------------------------------------------------------------
// File reader

TScriptFileReader::TScriptFileReader(TFileEncoding Encoding)
    : FOption(Encoding), FEncoding(Encoding), FBom(EncodeFileText(QString(), Encoding))
{
}

bool TScriptFileReader::Open(const QString &Path, QString &Error)
{
    const QFileInfo fi(Path);
    FFile.close();
    FEncoding = FOption;
    FBom = EncodeFileText(QString(), FOption);
    FPending.clear();
    FText.clear();
    FPos = 0;
    FRaw.clear();
    FRawPos = 0;
    FIconv.clear();
    FIconvTitle.clear();
    FPreviousIconv.clear();
    FMarked = false;
    FAnyBad = false;
    FLine = 0;
    FUndecodable = false;
    FFirst = true;
    FEof = false;
    if (!fi.exists()) {
        Error = QStringLiteral("ファイルが見つかりません。\r\n") + QDir::toNativeSeparators(Path);
        return false;
    }
    if (fi.isDir()) {
        Error = QStringLiteral("フォルダーはスクリプトとして実行できません。\r\n") + QDir::toNativeSeparators(Path);
        return false;
    }
    FFile.setFileName(Path);
    if (!FFile.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("ファイルを開けません。\r\n") + QDir::toNativeSeparators(Path) + QStringLiteral("\r\n")
                + FileErrorReason(FFile);
        return false;
    }
    return true;
}

bool TScriptFileReader::TracksBytes() const
{
    return !FIconv.isEmpty() || FEncoding == TFileEncoding::Utf8 || FEncoding == TFileEncoding::Ansi;
}

QByteArray TScriptFileReader::IconvName() const
{
    return FIconv.isEmpty() ? QByteArray(FileEncodingIconvName(FEncoding)) : FIconv;
}

QString DecodeKeepingBytes(const QByteArray &Bytes, const char *Iconv)
{
    QString out;
    out.reserve(Bytes.size());
    qsizetype i = 0;
    const qsizetype n = Bytes.size();
    while (i < n) {
        // One character at a time: the shortest run of at most four bytes (the longest
        // character of any encoding a line is read in) that is one character; a byte that
        // begins none is kept as it is. Only lines that hold such bytes come here.
        bool done = false;
        for (qsizetype len = 1; len <= 4 && i + len <= n && !done; ++len) {
            bool ok = true;
            const QString c = textcodec::decode(Bytes.mid(i, len), Iconv, &ok);
            if (ok && !c.isEmpty() && !c.contains(QChar::ReplacementCharacter)
                && (c.size() == 1 || (c.size() == 2 && c.at(0).isHighSurrogate()))) {
                out += c;
                i += len;
                done = true;
            }
        }
        if (!done) {
            out += QChar(char16_t(kScriptByteChar + uchar(Bytes.at(i))));
            ++i;
        }
    }
    return out;
}

QByteArray EncodeKeptBytes(const QString &Text, const char *Iconv)
{
    QByteArray out;
    QString run;
    auto flush = [&] {
        if (!run.isEmpty())
            out += textcodec::encode(run, Iconv, nullptr, textcodec::LookAlike::Accept);
        run.clear();
    };
    for (const QChar c : Text) {
        if (c.unicode() >= kScriptByteChar && c.unicode() <= kScriptByteChar + 0xFF) {
            flush();
            out += char(c.unicode() - kScriptByteChar);
        } else {
            run += c;
        }
    }
    flush();
    return out;
}

bool HoldsKeptBytes(const QString &Text)
{
    return std::any_of(Text.cbegin(), Text.cend(), [](QChar c) {
        return c.unicode() >= kScriptByteChar && c.unicode() <= kScriptByteChar + 0xFF;
    });
}

QString ShownKeptBytes(QString Text)
{
    for (QChar &c : Text)
        if (c.unicode() >= kScriptByteChar && c.unicode() <= kScriptByteChar + 0xFF)
            c = QChar::ReplacementCharacter;
    return Text;
}

QString TScriptFileReader::EncodingTitle() const
{
    return FIconv.isEmpty() ? FileEncodingTitle(FEncoding) : FIconvTitle;
}

QString TScriptFileReader::Decode(const QByteArray &Bytes, bool Piece, bool *Ok) const
{
    if (!FIconv.isEmpty())
        return textcodec::decode(Bytes, FIconv.constData(), Ok);
    // Only the file's first bytes may be a byte-order mark: a later piece gets one in front so
    // that a character U+FEFF at its start stays text.
    return DecodeFileText(Piece && !FFirst ? FBom + Bytes : Bytes, FEncoding, Ok);
}

bool TScriptFileReader::SetTextEncoding(const QByteArray &Iconv, const QString &Title)
{
    if (FMarked || FEncoding == TFileEncoding::Utf16LE || FEncoding == TFileEncoding::Utf16BE
        || FEncoding == TFileEncoding::Utf7)
        return false;
    const QByteArray iconv = Iconv.isEmpty() ? QByteArray("UTF-8") : Iconv;
    bool known = true;
    textcodec::decode(QByteArray("x"), iconv.constData(), &known);
    if (!known)
        return false; // an encoding this system cannot read: the lines stay as they are read
    FPreviousIconv = IconvName();
    ++FEncodingChanges;
    FIconv = iconv;
    FIconvTitle = Title;
    // What was decoded ahead in the old encoding is read again from its bytes.
    FRaw = FRaw.mid(FRawPos);
    FRawPos = 0;
    FText = Decode(FRaw, false, nullptr);
    FPos = 0;
    return true;
}

bool TScriptFileReader::Fill()
{
    // Reads until a line feed ends the bytes read (or the file ends) and decodes up to it,
    // so that no character and no line break is cut in two.
    const bool utf16 = FEncoding == TFileEncoding::Utf16LE || FEncoding == TFileEncoding::Utf16BE;
    qsizetype cut = -1;
    while (cut < 0 && !FEof) {
        const QByteArray bytes = FFile.read(FChunk);
        if (bytes.isEmpty()) {
            if (FFile.error() != QFileDevice::NoError)
                throw TkdFileError(QStringLiteral("ファイルを読み込めません。\r\n") + QDir::toNativeSeparators(FFile.fileName())
                                   + QStringLiteral("\r\n") + FileErrorReason(FFile));
            FEof = true;
            break;
        }
        const qsizetype from = FPending.size();
        FPending += bytes;
        for (qsizetype i = FPending.size() - 1; i >= from; --i) {
            if (FPending.at(i) != '\n')
                continue;
            if (!utf16) {
                cut = i + 1;
                break;
            }
            // A line feed of UTF-16 is a whole code unit: 0A 00 (LE) or 00 0A (BE) at an even
            // offset (the two-byte mark keeps the file's units aligned).
            const qsizetype unit = FEncoding == TFileEncoding::Utf16LE ? i : i - 1;
            if (unit >= 0 && unit % 2 == 0 && unit + 1 < FPending.size()
                && FPending.at(FEncoding == TFileEncoding::Utf16LE ? i + 1 : i - 1) == 0) {
                cut = unit + 2;
                break;
            }
        }
    }
    if (cut < 0)
        cut = FPending.size();
    if (cut == 0)
        return false;
    const QByteArray piece = FPending.left(cut);
    FPending.remove(0, cut);
    if (FFirst) {
        // The file's encoding is decided once, by its first bytes: a file of the system code
        // page that begins with the UTF-8 mark is UTF-8 to its end (the program writes such
        // files when CP932 lacks a character), not only in the piece that holds the mark.
        const QByteArray utf8Mark = EncodeFileText(QString(), TFileEncoding::Utf8);
        if (FEncoding == TFileEncoding::Ansi && piece.startsWith(utf8Mark)) {
            FEncoding = TFileEncoding::Utf8;
            FBom = utf8Mark;
        }
        FMarked = !FBom.isEmpty() && piece.startsWith(FBom);
    }
    bool ok = true;
    const QString decoded = Decode(piece, true, &ok);
    FFirst = false;
    FAnyBad = FAnyBad || !ok;
    FText = FText.mid(FPos) + decoded;
    FPos = 0;
    if (TracksBytes()) {
        FRaw = FRaw.mid(FRawPos) + piece;
        FRawPos = 0;
    }
    return true;
}

bool TScriptFileReader::ReadLine(QString &Line, QString &Break)
{
    while (true) {
        qsizetype i = FPos;
        const qsizetype n = FText.size();
        const QChar *d = FText.constData();
        while (i < n && d[i] != u'\n' && d[i] != u'\r')
            ++i;
        // A CR at the very end of the text read may be the first half of CR LF.
        const bool complete = i < n && !(d[i] == u'\r' && i + 1 == n && !(FEof && FPending.isEmpty()));
        const bool last = !complete && FEof && FPending.isEmpty();
        if (complete || last) {
            if (last && FPos >= n)
                return false;
            Line = FText.mid(FPos, i - FPos);
            const qsizetype b = !complete ? (i < n ? 1 : 0) : (d[i] == u'\r' && i + 1 < n && d[i + 1] == u'\n') ? 2 : 1;
            Break = FText.mid(i, b);
            FPos = i + b;
            ++FLine;
            // The line's own bytes: the same breaks end it there (copied only for a line
            // that shows U+FFFD, the one that reads them).
            qsizetype rawFrom = 0, rawLength = 0;
            if (TracksBytes()) {
                const qsizetype end = FRaw.size();
                const char *bytes = FRaw.constData();
                qsizetype r = FRawPos;
                while (r < end && bytes[r] != '\n' && bytes[r] != '\r')
                    ++r;
                rawFrom = FRawPos;
                rawLength = r - FRawPos;
                FRawPos = std::min<qsizetype>(end, r + b);
            }
            // A line that shows U+FFFD holds bytes that are no text unless its bytes say
            // that the character itself is there.
            FUndecodable = false;
            if (Line.contains(QChar::ReplacementCharacter)) {
                if (TracksBytes()) {
                    const QByteArray raw = FRaw.mid(rawFrom, rawLength);
                    bool ok = true;
                    Decode(raw, false, &ok);
                    FUndecodable = !ok;
                    // Each byte that is no text is kept, so that a statement before it on the
                    // line that sets the client encoding lets the rest be read in that one.
                    if (FUndecodable)
                        Line = DecodeKeepingBytes(FLine == 1 && FMarked && raw.startsWith(FBom) ? raw.mid(FBom.size()) : raw,
                                                  IconvName().constData());
                } else {
                    FUndecodable = FAnyBad;
                }
            }
            return true;
        }
        if (!Fill() && FEof && FPending.isEmpty() && FPos >= FText.size())
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Engine

struct TScriptEngine::TRun {
    TRun(db::Connection &C, const TScriptRunOptions &O, int Files)
        : Conn(C), Options(O), Reader(O.Encoding), FileCount(Files)
    {
    }
    db::Connection &Conn;
    const TScriptRunOptions &Options;
    TScriptRunResult Result;
    TScriptFileReader Reader;
    int File = 0;
    int FileCount = 0;
    bool FileFailed = false;
    QElapsedTimer SincePoll;
    // The first line of the statement being collected whose bytes are no text of the
    // encoding it was read in (0: none), and that encoding's name.
    int BadLine = 0;
    QString BadEncoding;
    // The file in which the script's open block began (-1: no block open).
    int BlockFrom = -1;
    // What the log says after the outcome of the statement being run (skipped COPY data).
    QString Note;
    // A row-returning statement was refused inside the script's open block: what the block
    // holds is not what psql's would (a query that fails there under psql fails its block).
    bool RefusedInBlock = false;
    // The transactions the script prepared from such blocks (their gids), which psql's run
    // may never have prepared, and a session that watches whether a statement waits on them.
    QStringList PreparedAfterRefusal;
    std::unique_ptr<db::Connection> Watcher;
    QElapsedTimer SinceWatch;
    // The gid of such a transaction a statement was found waiting on (the run ends there).
    QString WaitedOn;
};

// While a statement of the run waits for the server, and the script has prepared a transaction
// from a block in which a row-returning statement was refused, asks about once a second whether
// the statement waits on a lock of a prepared transaction while such a one exists: psql's run
// may never have prepared it, and the statement would wait for ever (until Esc). The statement
// is then cancelled and the run ends, the log saying why. Every other wait goes on as before.
class TScriptEngine::TPreparedWaitWatch : public db::CallWaiter
{
public:
    explicit TPreparedWaitWatch(TRun &Run) : FRun(Run), FPrevious(db::setCallWaiter(this)) {}
    ~TPreparedWaitWatch() override { db::setCallWaiter(FPrevious); }
    void waiting(db::Connection &connection) override
    {
        if (FPrevious)
            FPrevious->waiting(connection);
        if (&connection != &FRun.Conn || FRun.PreparedAfterRefusal.isEmpty() || !FRun.Watcher
            || !FRun.WaitedOn.isEmpty() || (FRun.SinceWatch.isValid() && FRun.SinceWatch.elapsed() < 1000))
            return;
        FRun.SinceWatch.start();
        QStringList gids;
        for (const QString &g : FRun.PreparedAfterRefusal)
            gids << QuoteLiteral(g);
        try {
            db::Query q(FRun.Watcher.get());
            q.setParamCreation(false);
            q.setSmallResult(true);
            q.setSql(QStringLiteral("SELECT gid FROM pg_catalog.pg_prepared_xacts WHERE gid = ANY (ARRAY[%1]::text[]) "
                                    "AND 0 = ANY (pg_catalog.pg_blocking_pids(%2)) LIMIT 1")
                         .arg(gids.join(u','))
                         .arg(connection.backendPid()));
            q.open();
            if (!q.eof()) {
                FRun.WaitedOn = q.valueString(0, 0);
                connection.cancel();
            }
        } catch (const std::exception &) {
            // Without an answer the statement waits on, as any other.
        }
    }

private:
    TRun &FRun;
    db::CallWaiter *FPrevious;
};

QString TScriptEngine::PreparedWaitText(const QString &Gid)
{
    return QStringLiteral("このスクリプトが準備したトランザクション %1 のロックを待ち続けるため、実行を終了しました。"
                          "このトランザクションは、行を返す文を実行しなかったブロックから準備されたものです"
                          "（psql では、その文が失敗してブロックがロールバックされることがあります）。"
                          "COMMIT PREPARED または ROLLBACK PREPARED で終了させてください。")
        .arg(QuoteLiteral(Gid));
}

QString TScriptEngine::UndecodableText(int Line, const QString &Encoding)
{
    return QStringLiteral("%1 行目に文字コード %2 のテキストとして読めないバイト列があるため、この文は実行しませんでした。")
        .arg(Line)
        .arg(Encoding);
}

TScriptEngine::TScriptEngine() = default;
TScriptEngine::~TScriptEngine() = default;

QString TScriptEngine::FileLine(const QString &Path)
{
    return QStringLiteral("スクリプト実行 [ ") + Path + QStringLiteral(" ]");
}

QString TScriptEngine::SuccessLine()
{
    return QStringLiteral("《正常終了》");
}

QString TScriptEngine::FailureLine()
{
    return QStringLiteral("《エラー》");
}

QString TScriptEngine::RowsRefusedText()
{
    return QStringLiteral("SELECT 文は処理対象外です。");
}

QString TScriptEngine::InterruptedText()
{
    return QStringLiteral("スクリプトの実行を中断しました。");
}

QString TScriptEngine::CommandText()
{
    return QStringLiteral("psql のコマンドは実行できません。");
}

QString TScriptEngine::OpenBlockRolledBackText()
{
    return QStringLiteral("スクリプトの終了時にトランザクションが開いたままだったため、ロールバックしました。");
}

QString TScriptEngine::NoticeText(int Line, const QString &Notice)
{
    return QStringLiteral("%1 行目: %2").arg(Line).arg(Notice);
}

QString TScriptEngine::NotificationText(int Line, const QString &Channel, const QString &Payload, int Pid)
{
    // One pass of arg(): a "%1" in the channel or the payload stays as it came.
    const QString line = QString::number(Line), pid = QString::number(Pid);
    return Payload.isEmpty()
               ? QStringLiteral("%1 行目: 非同期通知 \"%2\" を受信しました (送信元のサーバープロセス PID %3)。").arg(line, Channel, pid)
               : QStringLiteral("%1 行目: 非同期通知 \"%2\" を受信しました (ペイロード \"%3\"、送信元のサーバープロセス PID %4)。")
                     .arg(line, Channel, Payload, pid);
}

QString TScriptEngine::SkippedCopyDataText(int From, int To)
{
    return From == To ? QStringLiteral("%1 行目の COPY のデータは読み飛ばしました。").arg(From)
                      : QStringLiteral("%1 行目から %2 行目までの COPY のデータは読み飛ばしました。").arg(From).arg(To);
}

void TScriptEngine::Log(const QString &Text, bool Marked)
{
    if (OnLog)
        OnLog(Text, Marked);
}

bool TScriptEngine::Poll(TRun &run, bool Force)
{
    if (!OnPoll)
        return false;
    if (!Force && run.SincePoll.isValid() && run.SincePoll.elapsed() < db::kCallWaitIntervalMs)
        return false;
    const bool escape = OnPoll(run.File, run.FileCount);
    run.SincePoll.start();
    return escape;
}

void TScriptEngine::Failure(TRun &run, const QStringList &Lines, const QStringList &Message)
{
    Log(FailureLine(), true);
    for (const QString &l : ShortenedStatementLines(TrimRemarkLines(Lines)))
        Log(l);
    for (const QString &l : Message)
        Log(l);
    ++run.Result.Errors;
    run.FileFailed = true;
}

void TScriptEngine::LogNotices(TRun &run, int Line)
{
    if (!run.Conn.isConnected())
        return;
    for (const QString &n : run.Conn.takeNotices())
        Log(NoticeText(Line, n));
}

void TScriptEngine::LogNotifications(TRun &run, int Line)
{
    // psql prints them after the statement's outcome, with the pid of the sending session.
    for (const db::Connection::Notification &n : run.Conn.takeNotifications())
        Log(NotificationText(Line, n.channel, n.payload, n.pid));
}

namespace {

QStringList MessageLines(const QString &message)
{
    QString m = message;
    m.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (m.endsWith(u'\n'))
        m.chop(1);
    return m.split(u'\n');
}

// A connection not yet open with the logon parameters of `Logon` that holds none of the data
// layer's output settings: nothing of the script's values is read back, and the session holds
// the settings of the server, the environment and the script alone, as psql's does.
std::unique_ptr<db::Connection> UnopenedSessionLike(const db::Connection &Logon)
{
    auto session = std::make_unique<db::Connection>();
    for (auto it = Logon.params().cbegin(); it != Logon.params().cend(); ++it)
        session->setParam(it.key(), it.value());
    session->setHoldsOutputSettings(false);
    return session;
}

} // namespace

std::unique_ptr<db::Connection> OpenScriptSession(const db::Connection &Logon, const QString &Schema)
{
    std::unique_ptr<db::Connection> session = UnopenedSessionLike(Logon);
    session->setKeepsNotifications(true); // logged after the statement they came during
    if (!Schema.isEmpty())
        session->setParam(QStringLiteral("MetaDefSchema"), Schema);
    // The schema is the session's start-up search path, as psql's is when its logon names one
    // (PGOPTIONS="-c search_path=…"): a script's RESET ALL, DISCARD ALL or RESET search_path
    // returns to it, not to the server's default. The start-up options reach the server as
    // UTF-8, which a database of another encoding reads as its own: a name with other than
    // ASCII characters is set after logon there, as before.
    bool setAfterLogon = false;
    if (!Schema.isEmpty()) {
        const QString server = Logon.serverEncoding();
        const bool ascii = std::all_of(Schema.cbegin(), Schema.cend(), [](QChar c) { return c.unicode() < 0x80; });
        setAfterLogon = !ascii && !server.isEmpty() && server != QLatin1String("UTF8");
        if (!setAfterLogon)
            session->setParam(QStringLiteral("StartupSearchPath"), QuoteIdentifier(Schema));
    }
    session->open();
    // Automatic commit, and no savepoint of the program's around a statement in the script's
    // own block: the server's transaction behaviour stands as under psql.
    session->setStatementSavepoints(false);
    if (setAfterLogon) {
        try {
            session->execute(QStringLiteral("set search_path to ") + QuoteIdentifier(Schema));
        } catch (const std::exception &) {
            // A schema the server refuses leaves the default path, as the schema switch does.
        }
    }
    return session;
}

TScriptRunResult TScriptEngine::Run(db::Connection &Session, const QStringList &Files, const TScriptRunOptions &Options)
{
    TRun run(Session, Options, int(Files.size()));
    run.Result.Completed = QList<bool>(Files.size(), false);
    FQuery = std::make_unique<db::Query>(&Session);
    // Statements go out as the script has them: ":name" is no parameter, and a text that
    // holds two statements is refused by the server instead of running both.
    FQuery->setParamCreation(false);
    FQuery->setSingleStatement(true);
    FQuery->setSmallResult(true);
    // Long statements hand the event loop over soon, so the windows never pause long; a
    // statement of the script's block runs without a savepoint of the program's, so that the
    // block fails at its first error as it does under psql.
    const int previousDelay = Session.setCallWaitDelay(db::kFillCallWaitDelayMs);
    const bool previousSavepoints = Session.statementSavepoints();
    Session.setStatementSavepoints(false);
    struct Restore {
        db::Connection &c;
        int delay;
        bool savepoints;
        ~Restore()
        {
            c.setCallWaitDelay(delay);
            c.setStatementSavepoints(savepoints);
        }
    } restore{Session, previousDelay, previousSavepoints};
    Session.takeNotices(); // what came before the run is not the script's
    const TPreparedWaitWatch watch(run);

    for (int i = 0; i < Files.size(); ++i) {
        run.File = i;
        run.FileFailed = false;
        Log(QString());
        Log(FileLine(Files.at(i)));
        if (Poll(run, true)) {
            run.Result.End = TScriptEnd::Escaped;
            break;
        }
        QString error;
        bool ended = false;
        try {
            if (!run.Reader.Open(Files.at(i), error))
                throw TkdFileError(error);
            TScriptStatementCutter cutter;
            cutter.SetOptions(run.Conn.sqlLexOptions());
            QString line, brk;
            run.BadLine = 0;
            while (!ended && run.Reader.ReadLine(line, brk)) {
                if (Poll(run)) {
                    run.Result.End = TScriptEnd::Escaped;
                    ended = true;
                    break;
                }
                ended = !Feed(run, cutter, line, brk, run.Reader.LineUndecodable());
            }
            if (!ended)
                ended = !RunStatement(run, cutter.Take());
        } catch (const TkdFileError &e) {
            Failure(run, {}, MessageLines(e.Message()));
            run.Result.End = TScriptEnd::ReadError;
            run.Result.ReadError = e.Message();
            ended = true;
        }
        if (!run.FileFailed && !ended)
            run.Result.Completed[i] = true;
        if (ended)
            break;
    }

    EndOpenBlock(run);
    if (run.Result.End == TScriptEnd::Escaped || run.Result.End == TScriptEnd::ConnectionLost)
        Log(InterruptedText());
    FQuery.reset();
    return run.Result;
}

bool TScriptEngine::Feed(TRun &run, TScriptStatementCutter &Cutter, QString Line, QString Break, bool Undecodable)
{
    while (true) {
        if (Undecodable && run.BadLine == 0) {
            run.BadLine = run.Reader.LineNumber();
            run.BadEncoding = run.Reader.EncodingTitle();
        }
        if (Cutter.AtBoundary() && IsBackslashLine(Line)) {
            // A client command between statements: pg_dump's \restrict lines are skipped, any
            // other one cannot be run here.
            if (IsSkippedBackslashLine(Line))
                return true;
            Failure(run, {Line}, {CommandText()});
            run.BadLine = 0;
            if (run.Options.StopOnError) {
                run.Result.End = TScriptEnd::Stopped;
                return false;
            }
            return true;
        }
        switch (Cutter.AddLine(Line, Break)) {
        case TScriptStatementCutter::TLine::Added:
            return true;
        case TScriptStatementCutter::TLine::Command:
            // A psql command inside a statement (\gexec, \gset, \g …): psql would hand it the
            // query collected so far. Neither is sent; the statements after it run.
            Failure(run, Cutter.Take().Lines, {CommandText()});
            run.BadLine = 0;
            if (run.Options.StopOnError) {
                run.Result.End = TScriptEnd::Stopped;
                return false;
            }
            return true;
        case TScriptStatementCutter::TLine::Ends:
        case TScriptStatementCutter::TLine::EndLine: {
            const int changes = run.Reader.EncodingChanges();
            if (!RunStatement(run, Cutter.Take()))
                return false;
            // The next statement is cut with the rules this one left.
            Cutter.SetOptions(run.Conn.sqlLexOptions());
            // The rest of the line is read again in the encoding this statement set, from the
            // bytes it was read from, as psql sends each statement's bytes for the encoding
            // in force when it is sent.
            if (!Cutter.TakeRest(Line, Break))
                return true;
            if (run.Reader.EncodingChanges() != changes && run.Reader.KeepsBytes()) {
                Line = DecodeKeepingBytes(EncodeKeptBytes(Line, run.Reader.PreviousIconvName().constData()),
                                          run.Reader.IconvName().constData());
                Undecodable = HoldsKeptBytes(Line);
            }
            continue; // the rest of the line begins the next statement
        }
        }
    }
}

void TScriptEngine::EndOpenBlock(TRun &run)
{
    db::Connection &conn = run.Conn;
    if (!conn.isConnected() || !conn.inTransaction())
        return;
    // As psql's session ends with the script, the block ends without being stored. Its changes
    // are lost, which counts as an error unless the block had failed already (its failure is
    // counted); the files that ran in it did not run to a stored end.
    bool lost = false;
    try {
        lost = conn.blockHoldsChanges();
    } catch (const std::exception &) {
        lost = conn.transactionState() == db::TransactionState::InBlock;
    }
    QString message;
    try {
        conn.rollback();
    } catch (const std::exception &e) {
        auto *d = dynamic_cast<const db::Error *>(&e);
        message = d ? d->message : QString::fromUtf8(e.what());
    }
    conn.takeNotices();
    if (lost) {
        Log(FailureLine(), true);
        ++run.Result.Errors;
    }
    Log(OpenBlockRolledBackText());
    for (const QString &l : message.isEmpty() ? QStringList() : MessageLines(message))
        Log(l);
    for (int i = qMax(0, run.BlockFrom); i <= run.File && i < run.Result.Completed.size(); ++i)
        run.Result.Completed[i] = false;
    run.BlockFrom = -1;
}

bool TScriptEngine::RunStatement(TRun &run, const TScriptStatementLines &Statement)
{
    const int badLine = std::exchange(run.BadLine, 0);
    const QString text = ScriptStatementText(Statement);
    if (text.isEmpty())
        return true;
    db::Connection &conn = run.Conn;
    run.Note.clear();
    auto stopsHere = [&] {
        if (!run.Options.StopOnError)
            return false;
        run.Result.End = TScriptEnd::Stopped;
        return true;
    };
    if (badLine > 0 && (HoldsKeptBytes(text) || !run.Reader.KeepsBytes())) {
        // Nothing is sent of a statement whose bytes are not all text: what the server would
        // store of it is not what the file holds. A COPY's data lines go with it, unread as SQL.
        // (A statement before such bytes on the same line is text, and runs.)
        QStringList shown;
        for (const QString &l : Statement.Lines)
            shown << ShownKeptBytes(l);
        Failure(run, shown, {UndecodableText(badLine, run.BadEncoding)});
        if (ClassifyScriptStatement(text) == TScriptStatementKind::CopyFromStdin) {
            SkipCopyData(run);
            if (!run.Note.isEmpty())
                Log(run.Note);
        }
        return !stopsHere();
    }
    const QString encodingBefore = conn.clientEncoding();
    // The statement is read once, with the connection's rules for literals; the query takes
    // what was read.
    const db::AnalyzedSql analysis = db::analyzeSql(text, conn.sqlLexOptions(), false);
    const TScriptStatementKind kind = ClassifyScriptStatement(text, analysis.info);
    if (kind == TScriptStatementKind::RowsRefused || kind == TScriptStatementKind::CopyToStdout) {
        if (conn.inTransaction())
            run.RefusedInBlock = true;
        Failure(run, Statement.Lines, {RowsRefusedText()});
        return !stopsHere();
    }
    bool goOn = true;
    try {
        switch (kind) {
        case TScriptStatementKind::CopyFromStdin:
            RunCopy(run, text);
            break;
        case TScriptStatementKind::Call:
            FQuery->setSql(text, analysis);
            FQuery->open();
            FQuery->close();
            break;
        default:
            FQuery->setSql(text, analysis);
            FQuery->execute();
            break;
        }
        // The notices are named by the line psql names: the one the statement ended on, and
        // for a COPY that took data lines the last line it read ("\.").
        LogNotices(run, run.Reader.LineNumber());
        Log(SuccessLine());
        if (run.RefusedInBlock && db::storesBlock(analysis.info) && analysis.info.keyword == QLatin1String("PREPARE"))
            NotePreparedAfterRefusal(run, text);
    } catch (const std::exception &e) {
        FQuery->close();
        LogNotices(run, run.Reader.LineNumber());
        auto *d = dynamic_cast<const db::Error *>(&e);
        const QString message = d ? d->message
                                  : (dynamic_cast<const TkdFileError *>(&e) ? static_cast<const TkdFileError &>(e).Message()
                                                                             : QString::fromUtf8(e.what()));
        if (message.contains(QLatin1String("SELECT-like commands"))) {
            Failure(run, Statement.Lines, {RowsRefusedText()});
        } else {
            // Where in a routine or a statement it calls the error arose, as psql shows it.
            QStringList lines = MessageLines(message);
            if (d && !d->context.isEmpty())
                lines += MessageLines(QStringLiteral("CONTEXT: ") + d->context);
            Failure(run, Statement.Lines, lines);
        }
        if (dynamic_cast<const TkdFileError *>(&e)) {
            run.Result.End = TScriptEnd::ReadError;
            run.Result.ReadError = message;
            goOn = false;
        } else if ((d && d->kind == db::Error::Kind::ConnectionLost) || !conn.isConnected()) {
            run.Result.End = TScriptEnd::ConnectionLost;
            goOn = false;
        } else if (d && d->kind == db::Error::Kind::Cancelled && !run.WaitedOn.isEmpty()) {
            Log(PreparedWaitText(run.WaitedOn));
            run.Result.End = TScriptEnd::Stopped;
            goOn = false;
        } else if (d && d->kind == db::Error::Kind::Cancelled) {
            run.Result.End = TScriptEnd::Escaped;
            goOn = false;
        } else {
            goOn = !stopsHere();
        }
    }
    if (!run.Note.isEmpty())
        Log(run.Note);
    LogNotifications(run, run.Reader.LineNumber());
    if (conn.isConnected()) {
        // A statement that set the client encoding (SET client_encoding, SET NAMES) says in
        // which encoding the file's following lines are written, as psql takes them.
        const QString encoding = conn.clientEncoding();
        if (encoding != encodingBefore) {
            const char *iconv = db::iconvNameOf(encoding.toLatin1().constData());
            run.Reader.SetTextEncoding(iconv ? QByteArray(iconv) : QByteArray("UTF-8"), encoding);
        }
        // Where the script's own block began, for the files it spans.
        if (!conn.inTransaction()) {
            run.BlockFrom = -1;
            run.RefusedInBlock = false;
        }
        else if (run.BlockFrom < 0)
            run.BlockFrom = run.File;
    }
    return goOn;
}

void TScriptEngine::NotePreparedAfterRefusal(TRun &run, const QString &Text)
{
    // The gid is the literal after TRANSACTION (PREPARE name AS … prepares no transaction).
    static const QRegularExpression literal(QStringLiteral("^\\s*PREPARE\\s+TRANSACTION\\s+'((?:[^']|'')*)'"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = literal.match(Text);
    if (!m.hasMatch())
        return;
    run.PreparedAfterRefusal << m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
    if (run.Watcher)
        return;
    try {
        std::unique_ptr<db::Connection> watcher = UnopenedSessionLike(run.Conn);
        watcher->open();
        // Its own short reads never call the waiter of the run's statements.
        watcher->setCallWaitDelay(60 * 60 * 1000);
        run.Watcher = std::move(watcher);
    } catch (const std::exception &) {
        // Without a watcher a wait on the prepared transaction goes on until Esc, as before.
    }
}

void TScriptEngine::RunCopy(TRun &run, const QString &Text)
{
    // The data are the lines after the statement up to "\." (or the end of the file), sent
    // in pieces of about 64 KB as they are read, each line with the break it has in the file
    // (a CSV value over lines keeps CR LF, as psql sends it). They are read only once the
    // server has begun the COPY: a COPY it refuses asks for none, and the lines after it are
    // statements, as psql reads them.
    bool started = false;
    bool dataEnded = false;
    bool escaped = false;
    std::optional<TkdFileError> readError;
    std::optional<db::Error> encodeError;
    QString line, brk;
    auto next = [&](QByteArray &chunk) -> bool {
        started = true;
        QString piece;
        try {
            while (piece.size() < 64 * 1024) {
                if (!run.Reader.ReadLine(line, brk) || IsCopyDataEnd(line)) {
                    dataEnded = true;
                    break;
                }
                if (run.Reader.LineUndecodable()) {
                    // The COPY stores nothing rather than what the file does not hold.
                    encodeError = db::Error(db::Error::Kind::Refused,
                                            QStringLiteral("%1 行目 (COPY のデータ) に文字コード %2 のテキストとして読めないバイト列があるため、"
                                                           "COPY を中止しました。データは読み込まれていません。")
                                                .arg(run.Reader.LineNumber())
                                                .arg(run.Reader.EncodingTitle()));
                    break;
                }
                piece += line;
                if (brk.isEmpty())
                    piece += u'\n';
                else
                    piece += brk;
            }
            chunk = run.Conn.encode(piece);
        } catch (const TkdFileError &e) {
            readError = e;
        } catch (const db::Error &e) {
            encodeError = e;
        }
        if (readError || encodeError) {
            // A byte to send, so that the progress check below aborts the COPY: nothing of
            // it is kept.
            chunk = QByteArray(1, '\n');
            return true;
        }
        return !dataEnded;
    };
    auto progress = [&](qint64) -> bool {
        if (readError || encodeError)
            return false;
        if (Poll(run)) {
            escaped = true;
            return false;
        }
        return true;
    };
    try {
        run.Conn.copyIn(Text, next, progress);
    } catch (...) {
        // The rest of the data of a COPY that failed while they were being sent are skipped
        // up to their end; an Esc ends the run, so nothing more is read then.
        try {
            if (started && !dataEnded && !readError && !escaped)
                SkipCopyData(run);
        } catch (const TkdFileError &e) {
            readError = e;
        }
        if (readError)
            throw *readError;
        if (encodeError)
            throw *encodeError;
        if (escaped)
            throw db::Error(db::Error::Kind::Cancelled, QStringLiteral("ERROR: COPY はユーザーの要求により中止されました。"));
        throw;
    }
    if (started && !dataEnded)
        SkipCopyData(run);
}

void TScriptEngine::SkipCopyData(TRun &run)
{
    QString line, brk;
    int from = 0, to = 0;
    while (run.Reader.ReadLine(line, brk) && !IsCopyDataEnd(line)) {
        if (from == 0)
            from = run.Reader.LineNumber();
        to = run.Reader.LineNumber();
    }
    if (from > 0)
        run.Note = SkippedCopyDataText(from, to);
}
