#include "transfer/client_program.h"

#include "core/kdsub_service.h"
#include "core/kdsub_start.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

bool IsBlank(const QString &Text)
{
    return Text.trimmed().isEmpty();
}

// The host, port, user, role and password switches that both programs start with.
QStringList LogonArguments(const TClientLogon &Logon, const QString &User, const QString &Role)
{
    QStringList a{QStringLiteral("-h"), Logon.Host.trimmed(), QStringLiteral("-p"), Logon.Port.trimmed(),
                  QStringLiteral("-U"), User};
    // The role goes whole: the program sets it as a quoted name, so blanks at its ends are
    // part of it. A box holding blanks only names no role.
    if (!IsBlank(Role))
        a << QStringLiteral("--role") << Role;
    // Never ask for a password: libpq takes it from the environment or the password file.
    a << QStringLiteral("-w") << QStringLiteral("-v");
    return a;
}

void AddSections(QStringList &a, int ServerVersion, bool Pre, bool Data, bool Post)
{
    if (ServerVersion <= 90199)
        return;
    if (Pre)
        a << QStringLiteral("--section") << QStringLiteral("pre-data");
    if (Data)
        a << QStringLiteral("--section") << QStringLiteral("data");
    if (Post)
        a << QStringLiteral("--section") << QStringLiteral("post-data");
}

} // namespace

QString DumpPattern(const QString &Name)
{
    QString quoted = Name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString DatabaseArgument(const QString &Name)
{
    const bool looksLikeConnInfo = Name.contains(QLatin1Char('='))
                                   || Name.startsWith(QLatin1String("postgresql://"))
                                   || Name.startsWith(QLatin1String("postgres://"));
    if (!looksLikeConnInfo)
        return Name;
    QString value = Name;
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QStringLiteral("dbname='") + value + QLatin1Char('\'');
}

QStringList DumpArguments(const TExpOption &Opt, const TDumpJob &Job)
{
    const bool plain = Opt.Format == 0;
    QStringList a = LogonArguments(Job.Logon, Job.User, Opt.RoleName);
    static const char *const formats[] = {"p", "c", "t", "d"};
    const int format = Opt.Format >= 0 && Opt.Format <= 3 ? Opt.Format : 0;
    a << QStringLiteral("-F") << QLatin1String(formats[format]);
    if ((format == 1 || format == 3) && !IsBlank(Opt.Compres))
        a << QStringLiteral("-Z") << Opt.Compres.trimmed();
    if (!IsBlank(Opt.Encoding))
        a << QStringLiteral("-E") << Opt.Encoding.trimmed();
    a << QStringLiteral("-f") << Job.Target;
    // The chosen names come from the catalog: each is matched whole, blanks at its ends
    // included (a name is never trimmed into another object's).
    if (Job.Mode == 1) {
        for (const auto &o : Job.Objects)
            a << QStringLiteral("-n") << DumpPattern(o.first);
    } else if (Job.Mode == 2) {
        for (const auto &o : Job.Objects)
            a << QStringLiteral("-t") << DumpPattern(o.first) + QLatin1Char('.') + DumpPattern(o.second);
    }
    AddSections(a, Job.ServerVersion, Opt.PreData, Opt.SecData, Opt.PostData);
    if (Opt.Data)
        a << QStringLiteral("-a");
    if (Opt.Schema)
        a << QStringLiteral("-s");
    if (Opt.Blobs && (Job.Mode == 1 || Job.Mode == 2))
        a << QStringLiteral("-b");
    if (Opt.Owner && plain)
        a << QStringLiteral("-O");
    if (Opt.Grants)
        a << QStringLiteral("-x");
    if (Opt.Tablespaces && plain)
        a << QStringLiteral("--no-tablespaces");
    if (Job.ServerVersion > 90099) {
        if (Opt.UnlogTbl)
            a << QStringLiteral("--no-unlogged-table-data");
        if (Opt.Securitylbl)
            a << QStringLiteral("--no-security-labels");
        if (Opt.Quote)
            a << QStringLiteral("--quote-all-identifiers");
        if (Opt.Serializable)
            a << QStringLiteral("--serializable-deferrable");
    }
    if (Opt.CreateDataBase)
        a << QStringLiteral("-C");
    if (Opt.DropDataBase && plain)
        a << QStringLiteral("-c");
    if (Opt.ColumnInserts)
        a << QStringLiteral("--column-inserts");
    if (Opt.Inserts)
        a << QStringLiteral("--inserts");
    if (Opt.Trigger && Opt.Data && plain)
        a << QStringLiteral("--disable-triggers");
    if (Opt.DollarQuoting)
        a << QStringLiteral("--disable-dollar-quoting");
    if (Opt.Authorization)
        a << QStringLiteral("--use-set-session-authorization");
    // Table OIDs went away with release 12, in the server and in pg_dump alike; a program of
    // unknown version is not given a switch it may not know.
    if (Opt.Oid && Job.ServerVersion < 120000 && Job.ProgramVersion > 0 && Job.ProgramVersion < 120000)
        a << QStringLiteral("-o");
    if (!IsBlank(Opt.TimeOutMil))
        a << QStringLiteral("--lock-wait-timeout=") + Opt.TimeOutMil.trimmed();
    // By -d rather than by position, so that a name starting with "-" is not read as a switch.
    a << QStringLiteral("-d") << DatabaseArgument(Job.Logon.Database);
    return a;
}

namespace {

// -F d for a directory archive; pg_restore tells the other formats by their first bytes.
void AddArchiveFormat(QStringList &a, const TImpOption &Opt)
{
    if (Opt.Format == 1)
        a << QStringLiteral("-F") << QStringLiteral("d");
}

// A schema or table the archive lacks is an error, where the program knows the switch.
void AddTargets(QStringList &a, const QString &Schema, const QString &Table, int ProgramVersion)
{
    if (Schema.isNull())
        return;
    if (ProgramVersion >= 90600)
        a << QStringLiteral("--strict-names");
    // pg_restore compares these names as they stand (no patterns).
    a << QStringLiteral("-n") << Schema;
    if (!Table.isNull())
        a << QStringLiteral("-t") << Table;
}

} // namespace

QStringList RestoreArguments(const TImpOption &Opt, const TRestoreJob &Job)
{
    QStringList a = LogonArguments(Job.Logon, Job.User, Opt.RoleName);
    a << QStringLiteral("-d") << DatabaseArgument(Job.Logon.Database);
    AddArchiveFormat(a, Opt);
    if (!IsBlank(Opt.JobNo) && !Opt.Transaction)
        a << QStringLiteral("-j") << Opt.JobNo.trimmed();
    AddSections(a, Job.ServerVersion, Opt.PreData, Opt.SecData, Opt.PostData);
    if (Opt.Data)
        a << QStringLiteral("-a");
    if (Opt.Schema)
        a << QStringLiteral("-s");
    if (Opt.Owner)
        a << QStringLiteral("-O");
    if (Opt.Grants)
        a << QStringLiteral("-x");
    if (Opt.Tablespaces)
        a << QStringLiteral("--no-tablespaces");
    if (Job.ServerVersion > 90099 && Opt.Securitylbl)
        a << QStringLiteral("--no-security-labels");
    if (Opt.CreateDataBase)
        a << QStringLiteral("-C");
    if (Opt.Clean) {
        a << QStringLiteral("-c");
        // An object the database does not hold is no error for the clean (a failing DROP
        // would end a single transaction, and report a failure though everything came back).
        if (Job.ProgramVersion >= 90400)
            a << QStringLiteral("--if-exists");
    }
    if (Opt.Transaction && IsBlank(Opt.JobNo))
        a << QStringLiteral("-1");
    if (Opt.Trigger && Opt.Data)
        a << QStringLiteral("--disable-triggers");
    if (Opt.NoData)
        a << QStringLiteral("--no-data-for-failed-tables");
    if (Opt.Authorization)
        a << QStringLiteral("--use-set-session-authorization");
    if (Opt.Error)
        a << QStringLiteral("-e");
    if (!Job.ListFile.isEmpty())
        a << QStringLiteral("-L") << Job.ListFile;
    else if (Job.Mode == 1)
        AddTargets(a, Job.Schema, QString(), Job.ProgramVersion);
    else if (Job.Mode == 2)
        AddTargets(a, Job.Schema, Job.Table, Job.ProgramVersion);
    a << Job.Archive;
    return a;
}

QStringList ArchiveListArguments(const TImpOption &Opt, const TRestoreJob &Job, const QString &Schema, const QString &Table)
{
    QStringList a{QStringLiteral("-l")};
    AddArchiveFormat(a, Opt);
    AddTargets(a, Schema, Table, Job.ProgramVersion);
    a << Job.Archive;
    return a;
}

QList<int> ArchiveEntryIds(const QStringList &ListLines)
{
    static const QRegularExpression entry(QStringLiteral("^(\\d+);"));
    QList<int> ids;
    for (const QString &l : ListLines) {
        const QRegularExpressionMatch m = entry.match(l);
        if (m.hasMatch())
            ids << m.captured(1).toInt();
    }
    return ids;
}

QStringList ArchiveListSelection(const QStringList &Full, const QList<int> &Ids)
{
    QStringList kept;
    for (const QString &l : Full) {
        const QList<int> id = ArchiveEntryIds({l});
        if (!id.isEmpty() && Ids.contains(id.first()))
            kept << l;
    }
    return kept;
}

QString ArchiveDatabaseName(const QStringList &ListLines)
{
    static const QRegularExpression header(QStringLiteral("^;\\s+dbname: (.*)$"));
    for (const QString &l : ListLines) {
        const QRegularExpressionMatch m = header.match(l);
        if (m.hasMatch())
            return m.captured(1);
    }
    return QString();
}

bool IsCustomFormatArchive(const QString &Path)
{
    QFile f(Path);
    return QFileInfo(Path).isFile() && f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

TQuietRun RunQuiet(const QString &Program, const QStringList &Arguments, const QProcessEnvironment &Environment)
{
    TQuietRun r;
    QProcess p;
    p.setProgram(Program);
    p.setArguments(Arguments);
    p.setProcessEnvironment(Environment);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted()) {
        r.ErrorText = p.errorString();
        return r;
    }
    // A listing reads only the archive's table of contents: it ends quickly.
    if (!p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        r.ErrorText = p.errorString();
        return r;
    }
    TkdLineSplitter out;
    r.Lines = out.Feed(p.readAllStandardOutput()) + out.Finish();
    TkdLineSplitter err;
    r.ErrorText = (err.Feed(p.readAllStandardError()) + err.Finish()).join(QLatin1Char('\n'));
    r.Ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return r;
}

QString ClientFailureCause(const QStringList &OutputLines)
{
    // pg_dump and pg_restore from release 12 on write "<program>: error: …"; older ones
    // "<program>: [archiver (db)] …" or "<program>: …". The server's own words follow "ERROR:".
    static const QRegularExpression errorLine(QStringLiteral("^pg_(?:restore|dump): (?:error: |\\[archiver[^\\]]*\\] )(.*)$"));
    struct TCause {
        const char *Pattern;
        const char *Text;
    };
    // An archive cut short or damaged stops the program where it could read no further: said
    // before any error of the statements that came before it (an object that existed already),
    // which did no harm.
    static const TCause damage[] = {
        {"(could not read from input file.*|unexpected end of file.*|could not find block ID .*|"
         "found unexpected block ID .*|unrecognized data block type .*|could not (?:un|de)compress data.*|"
         "corrupt tar header .*|incomplete tar header .*|could not find header for file .*|could not find file .* in archive.*)",
         "アーカイブが途中で切れているか壊れているため、最後まで読み込めませんでした。"
         "それより後のオブジェクトとデータはリストアされていません。"},
    };
    static const TCause causes[] = {
        {"role \"(.+)\" does not exist", "ロール「%1」が存在しません。"},
        {"schema \"(.+)\" does not exist", "スキーマ「%1」がデータベースにありません。"},
        {"database \"(.+)\" does not exist", "データベース「%1」が存在しません。"},
        {"(?:relation|type|function|schema|index|constraint|sequence|view|trigger|database|extension|[a-z ]+) \"(.+)\" already exists",
         "オブジェクト「%1」は既に存在します。"},
        {"^schema \"(.+)\" not found", "アーカイブにスキーマ「%1」がありません。"},
        {"^table \"(.+)\" not found", "アーカイブにテーブル「%1」がありません。"},
        {"permission denied for (?:\\w+ )?(.+)", "「%1」に対する権限がありません。"},
        {"must be owner of (?:\\w+ )?(.+)", "「%1」の所有者ではありません。"},
        {"(password authentication failed.*)", "サーバーに接続できませんでした (パスワード認証の失敗)。"},
        {"(connection to server .* failed.*)", "サーバーに接続できませんでした。"},
        {"(input file does not appear to be a valid archive.*|could not open input file.*|could not read input file.*|"
         "did not find magic string in file header.*|could not open TOC file.*)",
         "アーカイブを読み込めませんでした。形式と名前を確認して下さい。"},
        {"(parallel restore is not supported.*|parallel restore from non-seekable file.*)",
         "このアーカイブは並列ジョブ数を指定してリストアできません。"},
    };
    // The text of the first error line whose words one of Causes matches; with Other, the
    // first error line at all ("原因: " and the line when no cause matches it).
    auto first = [&OutputLines](const auto &Causes, bool Other) {
        for (const QString &line : OutputLines) {
            const QRegularExpressionMatch m = errorLine.match(line);
            if (!m.hasMatch())
                continue;
            QString said = m.captured(1);
            // "could not execute query: ERROR:  role "x" does not exist": the server's words.
            const qsizetype server = said.indexOf(QLatin1String("ERROR:  "));
            if (server >= 0)
                said = said.mid(server + 8);
            for (const TCause &c : Causes) {
                const QRegularExpressionMatch found = QRegularExpression(QLatin1String(c.Pattern)).match(said);
                if (!found.hasMatch())
                    continue;
                QString text = QString::fromUtf8(c.Text);
                if (text.contains(QLatin1String("%1")))
                    text = text.arg(found.captured(1));
                return text + QStringLiteral("\r\n(") + line + QLatin1Char(')');
            }
            if (Other)
                return QStringLiteral("原因: ") + line;
        }
        return QString();
    };
    if (const QString cut = first(damage, false); !cut.isEmpty())
        return cut;
    return first(causes, true);
}

bool OnlyMissingObjectDrops(const QStringList &OutputLines)
{
    // pg_restore writes a failed statement as "…: error: could not execute query: ERROR:  …"
    // (or "[archiver (db)] could not execute query: …") and then "Command was: <statement>".
    static const QRegularExpression failed(QStringLiteral("^pg_restore: (?:error: |\\[archiver \\(db\\)\\] )could not execute query: (.*)$"));
    static const QRegularExpression otherError(QStringLiteral("^pg_restore: (?:error: |\\[archiver[^\\]]*\\] )"));
    static const QRegularExpression tocLine(QStringLiteral("\\] Error (?:while PROCESSING TOC|from TOC entry)"));
    static const QRegularExpression missing(QStringLiteral("ERROR:  \\w+(?: \\w+)* \"(.+)\" does not exist"));
    static const QRegularExpression drop(QStringLiteral("^Command was: (?:DROP |ALTER TABLE (?:ONLY )?\\S+ DROP CONSTRAINT )"));
    int drops = 0;
    for (qsizetype i = 0; i < OutputLines.size(); ++i) {
        const QString &line = OutputLines.at(i);
        const QRegularExpressionMatch m = failed.match(line);
        if (!m.hasMatch()) {
            // Any other error of the program's own (a connection, the archive) is a failure;
            // older programs head the failed statement with where in the archive it was.
            if (otherError.match(line).hasMatch() && !tocLine.match(line).hasMatch())
                return false;
            continue;
        }
        // The statement follows, after any lines of the server's message (DETAIL, HINT).
        qsizetype c = i + 1;
        while (c < OutputLines.size() && !OutputLines.at(c).trimmed().startsWith(QLatin1String("Command was:"))
               && !otherError.match(OutputLines.at(c)).hasMatch())
            ++c;
        if (c >= OutputLines.size() || !drop.match(OutputLines.at(c).trimmed()).hasMatch() || !missing.match(m.captured(1)).hasMatch())
            return false;
        ++drops;
        i = c;
    }
    return drops > 0;
}

QString RenderCommandLine(const QString &Program, const QStringList &Arguments)
{
    auto render = [](const QString &arg) {
        static const QRegularExpression needsQuotes(QStringLiteral("[\\s\"'\\\\]"));
        if (!arg.isEmpty() && !arg.contains(needsQuotes))
            return arg;
        QString escaped = arg;
        escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + escaped + QLatin1Char('"');
    };
    QStringList parts{render(Program)};
    for (const QString &a : Arguments)
        parts << render(a);
    return parts.join(QLatin1Char(' '));
}

QProcessEnvironment ClientEnvironment(const TClientLogon &Logon, const QString &User, const QProcessEnvironment &Base)
{
    QProcessEnvironment env = Base;
    const QString pw = QStringLiteral("PGPASSWORD");
    if (User == Logon.LogonUser) {
        if (!Logon.Password.isEmpty())
            env.insert(pw, Logon.Password);
    } else {
        // The logon's password belongs to another user: the program looks in the password file.
        env.remove(pw);
    }
    return env;
}

QString ResolveClientPath(const QString &Text)
{
    if (Text.isEmpty() || !QFileInfo(Text).isRelative())
        return Text;
    const QString folder = DocumentFolder().isEmpty() ? QDir::homePath() : DocumentFolder();
    return QDir(folder).absoluteFilePath(Text);
}

TOutputState ReadOutputState(const QString &Path)
{
    TOutputState s;
    const QFileInfo info(Path);
    if (!info.exists() && !info.isSymLink())
        return s;
    s.Existed = true;
    s.Size = info.isFile() ? info.size() : -1;
    s.Modified = info.lastModified().toMSecsSinceEpoch();
    return s;
}

QString RemoveFailedOutput(const QString &Path, const TOutputState &Before)
{
    const QFileInfo now(Path);
    if (!now.exists())
        return QString();
    const bool folder = now.isDir();
    const bool wroteOver = Before.Existed && !folder
                           && (now.size() != Before.Size || now.lastModified().toMSecsSinceEpoch() != Before.Modified);
    if (Before.Existed && !wroteOver)
        return QString(); // never touched: it is what the user had
    const bool removed = folder ? QDir(Path).removeRecursively() : QFile::remove(Path);
    if (!removed)
        return QStringLiteral("不完全な出力「%1」を削除できませんでした。バックアップとして使用しないで下さい。").arg(Path);
    if (wroteOver)
        return QStringLiteral("既存のファイル「%1」は上書きされて不完全になったため、削除しました。").arg(Path);
    return (folder ? QStringLiteral("不完全な出力フォルダ「%1」を削除しました。") : QStringLiteral("不完全な出力ファイル「%1」を削除しました。"))
        .arg(Path);
}

QString FindClientProgram(const QString &OptionPath, const QString &Name)
{
    auto executable = [](const QString &path) {
        const QFileInfo fi(path);
        return !path.isEmpty() && fi.isFile() && fi.isExecutable();
    };
    if (executable(OptionPath))
        return OptionPath;
    const QString home = SymfowareClientFolder();
    if (!home.isEmpty()) {
        const QString p = QDir(home).filePath(QStringLiteral("bin/") + Name);
        if (executable(p))
            return p;
    }
    const QString onPath = QStandardPaths::findExecutable(Name);
    if (!onPath.isEmpty())
        return onPath;
    // Debian keeps each release's programs in a folder of its own.
    const QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QList<int> releases;
    for (const QString &d : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int n = d.toInt(&ok);
        if (ok)
            releases << n;
    }
    std::sort(releases.begin(), releases.end(), std::greater<int>());
    for (int n : releases) {
        const QString p = lib.filePath(QString::number(n) + QStringLiteral("/bin/") + Name);
        if (executable(p))
            return p;
    }
    return QString();
}

int ClientVersionOfText(const QString &Text)
{
    static const QRegularExpression re(QStringLiteral("\\b(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = re.match(Text);
    if (!m.hasMatch())
        return 0;
    const int major = m.captured(1).toInt();
    const int minor = m.captured(2).toInt();
    const int patch = m.captured(3).toInt();
    if (major >= 10)
        return major * 10000 + minor;
    return major * 10000 + minor * 100 + patch;
}

int MajorVersion(int Version)
{
    if (Version >= 100000)
        return Version / 10000 * 10000;
    return Version / 100 * 100;
}

QString MajorVersionText(int Version)
{
    if (Version >= 100000)
        return QString::number(Version / 10000);
    return QStringLiteral("%1.%2").arg(Version / 10000).arg(Version / 100 % 100);
}

int ClientProgramVersion(const QString &Path)
{
    static QHash<QString, QPair<qint64, int>> cache;
    const QFileInfo fi(Path);
    if (Path.isEmpty() || !fi.isFile())
        return 0;
    const qint64 stamp = fi.lastModified().toMSecsSinceEpoch();
    const auto it = cache.constFind(Path);
    if (it != cache.constEnd() && it->first == stamp)
        return it->second;
    QProcess p;
    p.setProgram(Path);
    p.setArguments({QStringLiteral("--version")});
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QIODevice::ReadOnly);
    int version = 0;
    if (p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        version = ClientVersionOfText(QString::fromLocal8Bit(p.readAllStandardOutput()));
    else
        p.kill();
    cache.insert(Path, {stamp, version});
    return version;
}

namespace {

// The extension of a file format's backup ("" for the directory format).
QString FormatExtension(int Format)
{
    switch (Format) {
    case dfPlain: return QStringLiteral("sql");
    case dfCustom: return QStringLiteral("dmp");
    case dfTar: return QStringLiteral("tar");
    default: return QString();
    }
}

} // namespace

QString BackupFileForFormat(const QString &File, int From, int To)
{
    const QString from = FormatExtension(From);
    const QString to = FormatExtension(To);
    // Only the name's own extension counts ("~/.backup/db" has none).
    const QString name = QFileInfo(File).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (From == To || name.isEmpty())
        return File;
    if (from.isEmpty())
        // A folder of the directory format becomes a file of the new format.
        return dot > 0 || to.isEmpty() ? File : File + QLatin1Char('.') + to;
    if (dot <= 0 || name.mid(dot + 1).compare(from, Qt::CaseInsensitive) != 0)
        return File;
    const QString stem = File.left(File.size() - (name.size() - dot));
    return to.isEmpty() ? stem : stem + QLatin1Char('.') + to;
}

bool IsPlainFormatDump(const QString &Path)
{
    QFile f(Path);
    if (!QFileInfo(Path).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    // pg_dump and pg_dumpall begin a plain script with this comment block (pg_restore tells
    // such a file by the same lines); line ends written on another system are allowed.
    QByteArray head = f.read(512);
    head.replace("\r\n", "\n");
    return head.startsWith("--\n-- PostgreSQL database dump\n") || head.startsWith("--\n-- PostgreSQL database cluster dump\n");
}
