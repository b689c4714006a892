#include "platform/settingsstore.h"
#include "platform/file_error.h"
#include "platform/file_write.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace settings {

namespace {

// ---------------------------------------------------------------------------------------
// The tree

struct Node {
    QString name;
    QList<std::pair<QString, Value>> values;
    std::map<QString, std::unique_ptr<Node>> children;  // by case-folded name

    Node *child(const QString &n) const
    {
        auto it = children.find(n.toCaseFolded());
        return it == children.end() ? nullptr : it->second.get();
    }
    Node *ensureChild(const QString &n)
    {
        auto &slot = children[n.toCaseFolded()];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->name = n;
        }
        return slot.get();
    }
    qsizetype valueIndex(const QString &n) const
    {
        for (qsizetype i = 0; i < values.size(); ++i)
            if (QString::compare(values.at(i).first, n, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    void setValue(const QString &n, const Value &v)
    {
        const qsizetype i = valueIndex(n);
        if (i >= 0)
            values[i].second = v;
        else
            values.append({n, v});
    }
};

Node *findNode(Node *root, const QStringList &segs)
{
    Node *n = root;
    for (const QString &s : segs) {
        n = n->child(s);
        if (!n)
            return nullptr;
    }
    return n;
}

Node *ensureNode(Node *root, const QStringList &segs)
{
    Node *n = root;
    for (const QString &s : segs)
        n = n->ensureChild(s);
    return n;
}

enum class OpKind { CreateKey, SetValue, SetValueIf, DeleteValue, DeleteKey };

struct Op {
    OpKind kind;
    QStringList path;
    QString name;
    Value value;
    std::optional<Value> expected; // SetValueIf: the value the tree must hold (none: no value)
};

std::unique_ptr<Node> cloneNode(const Node &n)
{
    auto c = std::make_unique<Node>();
    c->name = n.name;
    c->values = n.values;
    for (const auto &[key, child] : n.children)
        c->children.emplace(key, cloneNode(*child));
    return c;
}

void applyOp(Node &root, const Op &op)
{
    switch (op.kind) {
    case OpKind::CreateKey:
        ensureNode(&root, op.path);
        break;
    case OpKind::SetValue:
        ensureNode(&root, op.path)->setValue(op.name, op.value);
        break;
    case OpKind::SetValueIf: {
        std::optional<Value> now;
        if (const Node *n = findNode(&root, op.path)) {
            const qsizetype i = n->valueIndex(op.name);
            if (i >= 0)
                now = n->values.at(i).second;
        }
        if (now == op.expected)
            ensureNode(&root, op.path)->setValue(op.name, op.value);
        break;
    }
    case OpKind::DeleteValue:
        if (Node *n = findNode(&root, op.path)) {
            const qsizetype i = n->valueIndex(op.name);
            if (i >= 0)
                n->values.removeAt(i);
        }
        break;
    case OpKind::DeleteKey:
        if (op.path.isEmpty()) {
            root.values.clear();
            root.children.clear();
        } else if (Node *parent = findNode(&root, op.path.mid(0, op.path.size() - 1))) {
            parent->children.erase(op.path.last().toCaseFolded());
        }
        break;
    }
}

// ---------------------------------------------------------------------------------------
// The text form

QString escapeSegment(const QString &s)
{
    QString out;
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u == '\\' || u == ']' || u == '[' || u == '%' || u < 0x20 || u == 0x7F)
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

bool unescapeSegment(const QString &s, QString &out)
{
    out.clear();
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) != QLatin1Char('%')) {
            out += s.at(i);
            continue;
        }
        const QString hex = s.mid(i + 1, 2);
        bool ok = false;
        const int v = hex.toInt(&ok, 16);
        if (!ok || hex.size() != 2)
            return false;
        out += QChar(v);
        i += 2;
    }
    return true;
}

QString quote(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        const ushort u = c.unicode();
        switch (u) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (u < 0x20 || u == 0x7F)
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool unquote(const QString &line, qsizetype &pos, QString &out)
{
    out.clear();
    if (pos >= line.size() || line.at(pos) != QLatin1Char('"'))
        return false;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line.at(pos).unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case '"': out += QLatin1Char('"'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'u': {
            bool ok = false;
            const QString hex = line.mid(pos + 1, 4);
            const uint v = hex.toUInt(&ok, 16);
            if (!ok || hex.size() != 4)
                return false;
            out += QChar(static_cast<char16_t>(v));
            pos += 4;
            break;
        }
        default: return false;
        }
    }
    return false;
}

void writeNode(const Node &n, const QString &path, QString &out)
{
    out += QLatin1Char('[') + (path.isEmpty() ? QStringLiteral("\\") : path) + QStringLiteral("]\n");
    for (const auto &[name, v] : n.values) {
        out += quote(name) + QLatin1Char('=');
        switch (v.type) {
        case ValueType::String: out += quote(v.text); break;
        case ValueType::DWord:
            out += QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
            break;
        case ValueType::Binary: {
            QStringList bytes;
            for (char b : v.binary)
                bytes += QStringLiteral("%1").arg(static_cast<quint8>(b), 2, 16, QLatin1Char('0'));
            out += QStringLiteral("hex:") + bytes.join(QLatin1Char(','));
            break;
        }
        }
        out += QLatin1Char('\n');
    }
    for (const auto &[key, child] : n.children)
        writeNode(*child, path + QLatin1Char('\\') + escapeSegment(child->name), out);
}

QByteArray serialize(const Node &root)
{
    QString out = QStringLiteral(
        "; Kelvane for Symfoware settings. Keys in [brackets]; values as \"name\"=\"text\",\n"
        "; \"name\"=dword:<8 hex digits> or \"name\"=hex:<bytes>.\n");
    const bool rootEmpty = root.values.isEmpty();
    if (!rootEmpty)
        writeNode(root, QString(), out);
    else
        for (const auto &[key, child] : root.children)
            writeNode(*child, QLatin1Char('\\') + escapeSegment(child->name), out);
    return out.toUtf8();
}

bool parse(const QByteArray &bytes, Node &root, QString &error)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = dec.decode(bytes);
    if (dec.hasError()) {
        error = QStringLiteral("UTF-8 として読めないバイトがあります");
        return false;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Node *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype ln = 0; ln < lines.size(); ++ln) {
        QString line = lines.at(ln);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // The reason goes into a Japanese warning: in Japanese, with the line's number.
        auto fail = [&](const QString &what) {
            error = QStringLiteral("%1 行目: %2").arg(ln + 1).arg(what);
            return false;
        };
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return fail(QStringLiteral("キーの見出しが ] で閉じていません"));
            const QString inner = line.mid(1, line.size() - 2);
            if (!inner.startsWith(QLatin1Char('\\')))
                return fail(QStringLiteral("キーのパスが \\ で始まっていません"));
            QStringList segs;
            for (const QString &raw : inner.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
                QString seg;
                if (!unescapeSegment(raw, seg))
                    return fail(QStringLiteral("キー名の % の後が 16 進数 2 桁ではありません"));
                segs += seg;
            }
            current = ensureNode(&root, segs);
            continue;
        }
        if (!current)
            return fail(QStringLiteral("キーの見出しより前に値があります"));
        qsizetype pos = 0;
        QString name;
        if (!unquote(line, pos, name))
            return fail(QStringLiteral("値の名前が正しくありません"));
        while (pos < line.size() && line.at(pos).isSpace())
            ++pos;
        if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
            return fail(QStringLiteral("値の名前の後に = がありません"));
        ++pos;
        while (pos < line.size() && line.at(pos).isSpace())
            ++pos;
        const QString rest = line.mid(pos);
        Value v;
        if (rest.startsWith(QLatin1Char('"'))) {
            qsizetype p = pos;
            QString s;
            if (!unquote(line, p, s) || !line.mid(p).trimmed().isEmpty())
                return fail(QStringLiteral("文字列の値が正しくありません"));
            v = Value::fromString(s);
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const QString hex = rest.mid(6).trimmed();
            bool ok = false;
            const uint d = hex.toUInt(&ok, 16);
            if (!ok || hex.isEmpty() || hex.size() > 8)
                return fail(QStringLiteral("dword の値が正しくありません"));
            v = Value::fromDWord(d);
        } else if (rest.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
            const QString list = rest.mid(4).trimmed();
            QByteArray b;
            if (!list.isEmpty()) {
                for (const QString &part : list.split(QLatin1Char(','))) {
                    bool ok = false;
                    const QString h = part.trimmed();
                    const uint x = h.toUInt(&ok, 16);
                    if (!ok || h.isEmpty() || h.size() > 2)
                        return fail(QStringLiteral("hex の値が正しくありません"));
                    b.append(static_cast<char>(x));
                }
            }
            v = Value::fromBinary(b);
        } else {
            return fail(QStringLiteral("値の種類が分かりません"));
        }
        current->setValue(name, v);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Files

struct FileSig {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 sec = 0;
    qint64 nsec = 0;
    bool operator==(const FileSig &) const = default;
};

FileSig statFile(const QString &path)
{
    FileSig s;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.sec = st.st_mtim.tv_sec;
        s.nsec = st.st_mtim.tv_nsec;
    }
    return s;
}

// The reason of the system call that just failed, in Japanese.
QString errnoText() { return FileErrorReason(errno); }

// An exclusive flock on "<file>.lock", released when the object goes.
class FileLock {
public:
    explicit FileLock(const QString &file)
    {
        const QByteArray p = QFile::encodeName(file + QStringLiteral(".lock"));
        fd = ::open(p.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = errnoText();
            return;
        }
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error = errnoText();
                ::close(fd);
                fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (fd >= 0) {
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    }
    bool ok() const { return fd >= 0; }
    QString error;

private:
    int fd = -1;
};

// Reads the whole file. A missing file reads as empty (exists false); a file that is there
// but cannot be read gives false with the error number in err (EISDIR for a folder).
bool readAll(const QString &path, QByteArray &out, bool &exists, int &err)
{
    out.clear();
    exists = false;
    err = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        exists = true;
        err = errno;
        return false;
    }
    exists = true;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return false;
    }
    // Within the bound, checked before anything is held (and again as it is read: the file
    // may grow meanwhile).
    if (st.st_size > kMaxSettingsFileBytes) {
        err = EFBIG;
        ::close(fd);
        return false;
    }
    out.reserve(qsizetype(st.st_size));
    char buf[65536];
    for (;;) {
        if (out.size() > kMaxSettingsFileBytes) {
            err = EFBIG;
            ::close(fd);
            out.clear();
            return false;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            ::close(fd);
            out.clear();
            return false;
        }
        out.append(buf, n);
    }
    ::close(fd);
    return true;
}

// Why a file that is there cannot be read, in the user's words, with its owner and
// permissions and the user the program runs as: what the user needs to put it right.
QString unreadableReason(const QString &path, int err)
{
    QString why;
    switch (err) {
    case EACCES:
    case EPERM: why = QStringLiteral("読み取りの権限がありません。"); break;
    case EISDIR: why = QStringLiteral("ファイルではなくフォルダーです。"); break;
    case EFBIG:
        why = QStringLiteral("ファイルが大きすぎます (%1 バイト。設定ファイルとして読めるのは %2 バイトまでです)。")
                  .arg(qint64(QFileInfo(path).size()))
                  .arg(kMaxSettingsFileBytes);
        break;
    case EIO: why = QStringLiteral("読み取り中に入出力エラーが起きました。"); break;
    default:
        why = QStringLiteral("読み取りに失敗しました (%1)。").arg(FileErrorReason(err));
        break;
    }
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        const QString bits = QStringLiteral("%1 (%2)")
                                 .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(QByteArray()
                                                          + ((st.st_mode & S_IRUSR) ? 'r' : '-')
                                                          + ((st.st_mode & S_IWUSR) ? 'w' : '-')
                                                          + ((st.st_mode & S_IXUSR) ? 'x' : '-')
                                                          + ((st.st_mode & S_IRGRP) ? 'r' : '-')
                                                          + ((st.st_mode & S_IWGRP) ? 'w' : '-')
                                                          + ((st.st_mode & S_IXGRP) ? 'x' : '-')
                                                          + ((st.st_mode & S_IROTH) ? 'r' : '-')
                                                          + ((st.st_mode & S_IWOTH) ? 'w' : '-')
                                                          + ((st.st_mode & S_IXOTH) ? 'x' : '-')));
        why += QStringLiteral("\n所有者: %1 (UID %2)、グループ: GID %3、アクセス権: %4")
                   .arg(FileOwnerName(st.st_uid))
                   .arg(st.st_uid)
                   .arg(st.st_gid)
                   .arg(bits);
    }
    why += QStringLiteral("\nこのプログラムのユーザー: %1 (UID %2)").arg(FileOwnerName(::geteuid())).arg(::geteuid());
    return why;
}

// Writes the whole file through the program's one writer: beside the file, then renamed
// over it. A link at Path (a settings file kept with the user's other dotfiles) is followed
// when it is the user's own in a folder of the user's, so that the link stays and the file it
// names takes the new content.
bool writeAtomically(const QString &path, const QByteArray &data, QString &error)
{
    return SaveFileBytes(path, data, TFileAccess::Private, &error);
}

} // namespace

// ---------------------------------------------------------------------------------------

QStringList splitKeyPath(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

struct SettingsStore::Private {
    QString path;
    bool readOnly = false;
    // Writes stay in memory: the file could not be read when the store was opened (it is
    // then never written, locked or renamed).
    bool detached = false;
    std::unique_ptr<Node> root = std::make_unique<Node>();
    std::unique_ptr<Node> beforeTx; // the tree when the transaction began, for a rollback
    FileSig sig;
    bool loaded = false;  // root is the file's state as of sig
    bool opened = false;  // the file has been read (or found unreadable) once
    int txDepth = 0;
    std::vector<Op> pending;
    QString lastError;
    QStringList warnings;
    // The file was found corrupt after this program had read it (while it ran, or at its
    // exit): the program's values are then the only ones left, and a write that would keep
    // another program's value (SetValueIf) writes this program's instead.
    bool lostWhileRunning = false;

    QString shownPath() const { return QDir::toNativeSeparators(path); }

    // Keeps a file that cannot be parsed under a new name (not for a read-only store). At the
    // first read the program starts on defaults; later (at its exit, say) it writes the
    // values it holds into a new file.
    void keepAside(const QString &why)
    {
        if (readOnly) {
            warnings += QStringLiteral("設定ファイル「%1」を読み込めませんでした (%2)。既定の設定を使います。")
                            .arg(shownPath(), why);
            return;
        }
        const bool running = opened;
        lostWhileRunning = lostWhileRunning || running;
        const QString aside = path + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        const bool kept = ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0;
        // The kept file may hold stored connections and their passwords, as the settings file
        // does: it is for its owner alone (0600) whatever mode it had (an editor's 0644).
        if (kept)
            ::chmod(QFile::encodeName(aside).constData(), 0600);
        QString text = QStringLiteral("設定ファイル「%1」を読み込めませんでした (%2)。").arg(shownPath(), why);
        if (kept)
            text += QStringLiteral("元のファイルを「%1」として残し、").arg(QDir::toNativeSeparators(aside));
        if (running)
            text += kept ? QStringLiteral("この実行中の設定を新しい設定ファイルに保存します。")
                         : QStringLiteral("この実行中の設定で置き換えます。");
        else
            text += kept ? QStringLiteral("既定の設定で起動します。") : QStringLiteral("既定の設定を使います。");
        warnings += text;
    }

    // An operation as it applies to the file: unconditional once the file was lost while
    // the program ran.
    Op effective(const Op &op) const
    {
        Op e = op;
        if (lostWhileRunning && e.kind == OpKind::SetValueIf)
            e.kind = OpKind::SetValue;
        return e;
    }

    // Reads the file into a new tree. A corrupt file is kept aside and gives an empty tree.
    // Call with the lock held when the store may write.
    // readError receives the error number of a file that exists but cannot be read (it must
    // not be overwritten); 0 otherwise.
    std::unique_ptr<Node> readTree(FileSig &outSig, int &readError)
    {
        auto tree = std::make_unique<Node>();
        outSig = statFile(path);
        QByteArray bytes;
        bool exists = false;
        if (!readAll(path, bytes, exists, readError)) {
            lastError = QStringLiteral("設定ファイル「%1」を読み込めません。\n%2").arg(shownPath(), unreadableReason(path, readError));
            return tree;
        }
        QString err;
        if (exists && !parse(bytes, *tree, err)) {
            keepAside(err);
            tree = std::make_unique<Node>();
            outSig = statFile(path);
        }
        return tree;
    }

    // The first read of a file that is there but cannot be read detaches the store and says
    // so once; a later one keeps the values last read (writes fail until it reads again).
    void ensureFresh()
    {
        if (detached)
            return;
        const FileSig now = statFile(path);
        if (loaded && now == sig)
            return;
        int readError = 0;
        std::unique_ptr<Node> tree;
        FileSig read;
        if (readOnly || !now.exists || !canOpen()) {
            // No lock for a file that cannot be opened: nothing is read, and a store that
            // will never write leaves no lock file behind.
            tree = readTree(read, readError);
        } else {
            FileLock lock(path);
            tree = readTree(read, readError);
        }
        const bool first = !opened;
        opened = true;
        if (readError != 0) {
            sig = read;
            if (!first) {
                loaded = true;
                return;
            }
            detached = !readOnly;
            warnings += QStringLiteral("設定ファイルを読み込めません。\n%1\n%2\n\n").arg(shownPath(), unreadableReason(path, readError))
                + (readOnly ? QStringLiteral("このファイルの設定は使わず、既定の設定で起動します。")
                            : QStringLiteral("既定の設定で起動します。このファイルは書き換えず、この実行中に変更した設定は"
                                             "保存されません。%1から起動し直して下さい。")
                                  .arg(readError == EFBIG ? QStringLiteral("ファイルを別の場所に移して")
                                                          : QStringLiteral("所有者かアクセス権を直して")));
        }
        root = std::move(tree);
        sig = read;
        loaded = true;
        for (const Op &op : pending)
            applyOp(*root, effective(op));
    }

    // The file opens for reading and is no folder.
    bool canOpen() const
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st;
        const bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
        ::close(fd);
        return file;
    }

    bool ensureFolder()
    {
        const QString dir = QFileInfo(path).absolutePath();
        if (QFileInfo::exists(dir))
            return true;
        if (!MakePrivateFolder(dir)) {
            lastError = QStringLiteral("フォルダー「%1」を作成できません。").arg(QDir::toNativeSeparators(dir));
            return false;
        }
        return true;
    }

    // Temporary files left by a writer that died before its rename. Every writer holds
    // the lock while its temporary file exists, so under the lock any of them is stale.
    void removeStaleTemporaries()
    {
        const QString target = WriteTargetPath(path);
        const QFileInfo fi(target.isEmpty() ? path : target);
        QDir dir(fi.absolutePath());
        // The writer's "<file>.tmp.<six letters>", and an earlier version's "<file>.tmp-*".
        const QStringList stale = dir.entryList({fi.fileName() + QStringLiteral(".tmp-*"), fi.fileName() + QStringLiteral(".tmp.*")},
                                                QDir::Files | QDir::Hidden);
        for (const QString &name : stale)
            dir.remove(name);
    }

    QString readOnlyError() const { return QStringLiteral("設定ファイル「%1」は読み取り専用です。").arg(shownPath()); }

    // Re-reads the file under the lock, applies ops and writes the result atomically.
    bool write(const std::vector<Op> &ops)
    {
        if (readOnly) {
            lastError = readOnlyError();
            return false;
        }
        if (detached) {
            for (const Op &op : ops)
                applyOp(*root, op);
            return true;
        }
        if (!ensureFolder())
            return false;
        FileLock lock(path);
        if (!lock.ok()) {
            lastError = QStringLiteral("設定ファイル「%1」をロックできません (%2)。").arg(shownPath(), lock.error);
            loaded = false;
            return false;
        }
        removeStaleTemporaries();
        FileSig s;
        int readError = 0;
        std::unique_ptr<Node> tree = readTree(s, readError);
        if (readError != 0)
            return false;  // writing now would replace values that could not be read
        for (const Op &op : ops)
            applyOp(*tree, effective(op));
        QString err;
        if (!writeAtomically(path, serialize(*tree), err)) {
            lastError = QStringLiteral("設定ファイル「%1」に書き込めません (%2)。").arg(shownPath(), err);
            loaded = false;  // the next read shows the file as it is
            return false;
        }
        root = std::move(tree);
        sig = statFile(path);
        loaded = true;
        for (const Op &op : pending)  // writes of an open transaction stay visible
            applyOp(*root, effective(op));
        return true;
    }

    bool submit(Op op)
    {
        if (readOnly) {
            lastError = readOnlyError();
            return false;
        }
        if (txDepth > 0) {
            ensureFresh();
            applyOp(*root, op);
            pending.push_back(std::move(op));
            return true;
        }
        if (detached) {
            applyOp(*root, op);
            return true;
        }
        return write({op});
    }
};

SettingsStore::SettingsStore(const QString &filePath, bool readOnly) : d(std::make_unique<Private>())
{
    d->path = filePath;
    d->readOnly = readOnly;
    d->ensureFresh();
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::userFolder()
{
    const QString env = qEnvironmentVariable("VANTOR_CONFIG_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/vantor");
}

QString SettingsStore::userFilePath() { return userFolder() + QStringLiteral("/settings.conf"); }

QString SettingsStore::machineFilePath()
{
    if (qEnvironmentVariableIsSet("VANTOR_MACHINE_CONFIG"))
        return qEnvironmentVariable("VANTOR_MACHINE_CONFIG");
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString f = dir + QStringLiteral("/vantor/machine.conf");
        if (QFileInfo::exists(f))
            return f;
    }
    return QString();
}

QString SettingsStore::filePath() const { return d->path; }
bool SettingsStore::isReadOnly() const { return d->readOnly; }
bool SettingsStore::isDetached() const { return d->detached; }

bool SettingsStore::keyExists(const QString &path) const
{
    d->ensureFresh();
    return findNode(d->root.get(), splitKeyPath(path)) != nullptr;
}

QStringList SettingsStore::subKeys(const QString &path) const
{
    d->ensureFresh();
    QStringList out;
    if (const Node *n = findNode(d->root.get(), splitKeyPath(path)))
        for (const auto &[key, child] : n->children)
            out += child->name;
    return out;
}

QStringList SettingsStore::valueNames(const QString &path) const
{
    d->ensureFresh();
    QStringList out;
    if (const Node *n = findNode(d->root.get(), splitKeyPath(path)))
        for (const auto &[name, v] : n->values)
            out += name;
    return out;
}

std::optional<Value> SettingsStore::value(const QString &path, const QString &name) const
{
    d->ensureFresh();
    const Node *n = findNode(d->root.get(), splitKeyPath(path));
    if (!n)
        return std::nullopt;
    const qsizetype i = n->valueIndex(name);
    if (i < 0)
        return std::nullopt;
    return n->values.at(i).second;
}

QList<std::pair<QString, Value>> SettingsStore::values(const QString &path) const
{
    d->ensureFresh();
    if (const Node *n = findNode(d->root.get(), splitKeyPath(path)))
        return n->values;
    return {};
}

bool SettingsStore::createKey(const QString &path)
{
    if (keyExists(path))
        return true;
    return d->submit({OpKind::CreateKey, splitKeyPath(path), {}, {}, {}});
}

bool SettingsStore::setValue(const QString &path, const QString &name, const Value &v)
{
    return d->submit({OpKind::SetValue, splitKeyPath(path), name, v, {}});
}

bool SettingsStore::setValueIf(const QString &path, const QString &name, const Value &v,
                               const std::optional<Value> &expected)
{
    return d->submit({OpKind::SetValueIf, splitKeyPath(path), name, v, expected});
}

bool SettingsStore::deleteValue(const QString &path, const QString &name)
{
    if (!value(path, name)) {
        d->lastError = QStringLiteral("値「%1」がありません。").arg(name);
        return false;
    }
    return d->submit({OpKind::DeleteValue, splitKeyPath(path), name, {}, {}});
}

bool SettingsStore::deleteKey(const QString &path)
{
    if (!keyExists(path)) {
        d->lastError = QStringLiteral("キー「%1」がありません。").arg(path);
        return false;
    }
    return d->submit({OpKind::DeleteKey, splitKeyPath(path), {}, {}, {}});
}

void SettingsStore::beginTransaction()
{
    // A rollback reads the file again; a detached store has none, and a file that turned
    // unreadable gives nothing: the tree as it was before the transaction is kept for them.
    if (d->txDepth++ == 0)
        d->beforeTx = cloneNode(*d->root);
}

bool SettingsStore::commit()
{
    if (d->txDepth == 0)
        return true;
    if (--d->txDepth > 0)
        return true;
    std::vector<Op> ops;
    ops.swap(d->pending);
    d->beforeTx.reset();
    if (ops.empty() || d->detached)  // a detached store applied them as they came
        return true;
    return d->write(ops);
}

void SettingsStore::rollback()
{
    d->txDepth = 0;
    d->pending.clear();
    if (d->beforeTx)
        d->root = std::move(d->beforeTx);
    if (!d->detached)
        d->loaded = false;
}

bool SettingsStore::inTransaction() const { return d->txDepth > 0; }
QString SettingsStore::lastError() const { return d->lastError; }

QStringList SettingsStore::takeWarnings()
{
    QStringList w;
    w.swap(d->warnings);
    return w;
}

} // namespace settings
