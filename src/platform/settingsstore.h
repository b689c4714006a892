#pragma once
// A typed, hierarchical settings store kept in one human-readable file.
//
// Keys form a tree addressed by paths such as "\Software\Tarnwell\ZUMAQ\EDITOR" (segments
// separated by backslashes; a leading backslash is optional). Each key holds named values
// of three kinds: string, dword (32 bits) and binary. Key and value names are compared
// without regard to case and keep the spelling they were first written with. Subkeys are
// listed sorted without regard to case; values in the order they were first written.
//
// The file: UTF-8 text, one "[\path\of\key]" header per key followed by its values, one per
// line: "name"="text", "name"=dword:0000002a or "name"=hex:01,02. In key headers the
// characters \ ] % and control characters of a segment are written as %XX; in quoted
// names and texts \\ \" \r \n \t and \uXXXX are escapes. Lines starting with ; or # are
// comments.
//
// Durability and sharing: every write (or every transaction) re-reads the file under an
// exclusive lock (flock on "<file>.lock"), applies its changes to what it read, writes a
// temporary file in the same folder, flushes it and renames it over the file. A crash
// therefore leaves either the old or the new file, and two programs writing the same
// file keep each other's values. Reads see the file's newest state: the store reloads when
// the file changed on disk.
//
// A file that cannot be parsed is renamed to "<file>.corrupt-<time>" and the store starts
// empty; takeWarnings() then returns one warning for the program to show.
//
// A file that exists but cannot be read when the store is opened (owned by another user with
// mode 0600, a folder in its place, ...) detaches the store: it starts empty, keeps every
// write in memory for the rest of the run and never writes, locks or renames the file, whose
// values would otherwise be lost. takeWarnings() then returns one warning naming the file,
// the reason, its owner and permissions. A file that becomes unreadable while the store is
// open keeps the values last read; writes then fail (lastError() says why).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace settings {

// The largest settings file read (one of every window, connection and filter the program
// keeps takes some hundred kilobytes). A larger one is said at start-up and left as it is:
// the program runs on the defaults and writes nothing into it.
inline constexpr qint64 kMaxSettingsFileBytes = qint64(16) << 20;

enum class ValueType { String, DWord, Binary };

struct Value {
    ValueType type = ValueType::String;
    QString text;       // String
    quint32 dword = 0;  // DWord
    QByteArray binary;  // Binary

    static Value fromString(const QString &s) { return {ValueType::String, s, 0, {}}; }
    static Value fromDWord(quint32 d) { return {ValueType::DWord, {}, d, {}}; }
    static Value fromBinary(const QByteArray &b) { return {ValueType::Binary, {}, 0, b}; }
    bool operator==(const Value &) const = default;
};

class SettingsStore {
public:
    // A store on filePath. A read-only store never writes, locks or renames anything.
    explicit SettingsStore(const QString &filePath, bool readOnly = false);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // The per-user folder: $VANTOR_CONFIG_DIR, else $XDG_CONFIG_HOME/vantor
    // (~/.config/vantor). Created with mode 0700 by the first write.
    static QString userFolder();
    // userFolder() + "/settings.conf".
    static QString userFilePath();
    // The machine-wide read-only file: $VANTOR_MACHINE_CONFIG when set, else the first
    // existing "vantor/machine.conf" under $XDG_CONFIG_DIRS (default /etc/xdg); an empty
    // text when there is none.
    static QString machineFilePath();

    QString filePath() const;
    bool isReadOnly() const;
    // True when writes stay in memory: the file could not be read when the store was opened
    // (see above).
    bool isDetached() const;

    bool keyExists(const QString &path) const;
    QStringList subKeys(const QString &path) const;
    QStringList valueNames(const QString &path) const;
    std::optional<Value> value(const QString &path, const QString &name) const;
    // The values of a key in the order of first writing; empty when the key is missing.
    QList<std::pair<QString, Value>> values(const QString &path) const;

    // Each returns false (see lastError()) when the file could not be written; outside a
    // transaction the change is then not kept. createKey creates missing parents too.
    bool createKey(const QString &path);
    bool setValue(const QString &path, const QString &name, const Value &v);
    // Sets the value only if the file still holds `expected` for it (std::nullopt: no such
    // value) at the moment the write reaches the file, compared under the lock with the file
    // as re-read. A program writes back a value it did not change this way without undoing
    // what another program saved meanwhile. True also when the condition left it unwritten.
    bool setValueIf(const QString &path, const QString &name, const Value &v, const std::optional<Value> &expected);
    bool deleteValue(const QString &path, const QString &name);   // false when missing
    bool deleteKey(const QString &path);                          // with subkeys; false when missing

    // Collects the writes that follow (visible to reads at once) and writes them to the
    // file together, atomically, at commit(). Transactions nest; the outermost commit
    // writes. rollback() drops what was collected.
    void beginTransaction();
    bool commit();
    void rollback();
    bool inTransaction() const;

    QString lastError() const;
    // Warnings collected since the last call (a corrupt file kept aside, ...).
    QStringList takeWarnings();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Parses a path into its segments ("\A\\B\" -> {"A", "B"}).
QStringList splitKeyPath(const QString &path);

} // namespace settings
