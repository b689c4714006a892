#include "core/kdreg.h"

#include "core/kdmainservices.h"
#include "core/kdreserve.h"
#include "core/kdshortcut.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"

#include <QDir>
#include <QSet>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

using settings::SettingsStore;
using settings::Value;
using settings::ValueType;

// ---------------------------------------------------------------------------------------
// The program's stores

namespace {

// One group of settings as this program loaded it (or last saved it): the values its save
// gave then (Mine) and the values the file held (File). SaveSettings compares against them to
// write only what this program changed (see WriteGroup). Kept as the lists they came as, so
// that loading pays for no more than a copy; saving looks the names up.
struct TGroupBaseline {
    QList<std::pair<QString, Value>> Mine;
    QList<std::pair<QString, Value>> File;
    bool Loaded = true; // taken at loading, else after a save
};

struct TStores {
    std::unique_ptr<SettingsStore> User;
    std::unique_ptr<SettingsStore> Machine;
    std::unique_ptr<TkdRegistry> Shared;
    std::map<QString, TGroupBaseline> Baselines; // by group key
};

TStores &Stores()
{
    static TStores stores;
    return stores;
}

QByteArray DoubleBytes(double v)
{
    QByteArray b(8, '\0');
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    qToLittleEndian(bits, b.data());
    return b;
}

double BytesDouble(const QByteArray &b)
{
    const quint64 bits = qFromLittleEndian<quint64>(b.constData());
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

} // namespace

void OpenSettingsStores()
{
    TStores &s = Stores();
    s.Shared.reset();
    s.Baselines.clear();
    s.User = std::make_unique<SettingsStore>(SettingsStore::userFilePath());
    s.Machine = std::make_unique<SettingsStore>(SettingsStore::machineFilePath(), true);
    s.Shared = std::make_unique<TkdRegistry>(HKEY_CURRENT_USER);
}

void CloseSettingsStores()
{
    TStores &s = Stores();
    s.Shared.reset();
    s.Baselines.clear();
    s.User.reset();
    s.Machine.reset();
}

SettingsStore &UserSettingsStore()
{
    if (!Stores().User)
        Stores().User = std::make_unique<SettingsStore>(SettingsStore::userFilePath());
    return *Stores().User;
}

SettingsStore &MachineSettingsStore()
{
    if (!Stores().Machine)
        Stores().Machine = std::make_unique<SettingsStore>(SettingsStore::machineFilePath(), true);
    return *Stores().Machine;
}

TkdRegistry &SharedRegistry()
{
    if (!Stores().Shared)
        Stores().Shared = std::make_unique<TkdRegistry>(HKEY_CURRENT_USER);
    return *Stores().Shared;
}

// ---------------------------------------------------------------------------------------
// TkdRegistry

TkdRegistry::TkdRegistry(TRootKey root) : FStore(nullptr), FRootKey(root) { SetRootKey(root); }

TkdRegistry::TkdRegistry(SettingsStore &store)
    : FStore(&store), FRootKey(HKEY_CURRENT_USER), FReadOnly(store.isReadOnly())
{
}

void TkdRegistry::SetRootKey(TRootKey root)
{
    FRootKey = root;
    FStore = root == HKEY_LOCAL_MACHINE ? &MachineSettingsStore() : &UserSettingsStore();
    FReadOnly = FStore->isReadOnly();
    CloseKey();
}

QString TkdRegistry::Resolve(const QString &Key) const
{
    QStringList segs;
    if (!Key.startsWith(QLatin1Char('\\')) && FHasCurrentKey)
        segs = settings::splitKeyPath(FCurrentPath);
    segs += settings::splitKeyPath(Key);
    return segs.isEmpty() ? QString() : QLatin1Char('\\') + segs.join(QLatin1Char('\\'));
}

bool TkdRegistry::OpenKey(const QString &Key, bool CanCreate)
{
    const QString path = Resolve(Key);
    if (FCollector) {
        FHasCurrentKey = true;
        FCurrentPath = path;
        return true;
    }
    bool ok = FStore->keyExists(path);
    if (!ok && CanCreate && !FReadOnly)
        ok = FStore->createKey(path);
    FHasCurrentKey = ok;
    FCurrentPath = ok ? path : QString();
    return ok;
}

bool TkdRegistry::OpenKeyReadOnly(const QString &Key) { return OpenKey(Key, false); }

void TkdRegistry::CloseKey()
{
    FHasCurrentKey = false;
    FCurrentPath.clear();
}

bool TkdRegistry::KeyExists(const QString &Key) const { return FStore->keyExists(Resolve(Key)); }

bool TkdRegistry::DeleteKey(const QString &Key)
{
    if (FReadOnly || FCollector)
        return false;
    const QString path = Resolve(Key);
    if (path.isEmpty())
        return false;
    const bool ok = FStore->deleteKey(path);
    if (ok && FHasCurrentKey
        && (FCurrentPath.compare(path, Qt::CaseInsensitive) == 0
            || FCurrentPath.startsWith(path + QLatin1Char('\\'), Qt::CaseInsensitive)))
        CloseKey();
    return ok;
}

QStringList TkdRegistry::GetKeyNames() const
{
    return FHasCurrentKey ? FStore->subKeys(FCurrentPath) : QStringList();
}

QStringList TkdRegistry::GetValueNames() const
{
    return FHasCurrentKey ? FStore->valueNames(FCurrentPath) : QStringList();
}

bool TkdRegistry::ValueExists(const QString &Name) const
{
    return FHasCurrentKey && FStore->value(FCurrentPath, Name).has_value();
}

bool TkdRegistry::DeleteValue(const QString &Name)
{
    return FHasCurrentKey && !FReadOnly && !FCollector && FStore->deleteValue(FCurrentPath, Name);
}

void TkdRegistry::BeginUpdate() { FStore->beginTransaction(); }

void TkdRegistry::EndUpdate()
{
    if (!FStore->commit())
        throw ERegistryException(FStore->lastError());
}

void TkdRegistry::CancelUpdate() { FStore->rollback(); }

Value TkdRegistry::ReadValue(const QString &Name, ValueType type) const
{
    if (!FHasCurrentKey)
        throw ERegistryException(QStringLiteral("no current key to read %1").arg(Name));
    const std::optional<Value> v = FStore->value(FCurrentPath, Name);
    if (!v)
        throw ERegistryException(QStringLiteral("value %1 is missing").arg(Name));
    if (v->type != type)
        throw ERegistryException(QStringLiteral("value %1 is of another kind").arg(Name));
    return *v;
}

void TkdRegistry::WriteValue(const QString &Name, const Value &v)
{
    // The texts reach the user (a save that failed says why).
    if (!FHasCurrentKey)
        throw ERegistryException(QStringLiteral("設定値「%1」を書き込むキーが開かれていません。").arg(Name));
    if (FCollector) {
        FCollector->append({Name, v});
        return;
    }
    if (FReadOnly)
        throw ERegistryException(QStringLiteral("設定値「%1」を書き込めません。設定ファイル「%2」は読み取り専用です。")
                                     .arg(Name, QDir::toNativeSeparators(FStore->filePath())));
    if (!FStore->setValue(FCurrentPath, Name, v))
        throw ERegistryException(QStringLiteral("設定値「%1」を書き込めません。\n%2").arg(Name, FStore->lastError()));
}

bool TkdRegistry::ReadBool(const QString &Name) const { return ReadInteger(Name) != 0; }

int TkdRegistry::ReadInteger(const QString &Name) const
{
    return static_cast<int>(ReadValue(Name, ValueType::DWord).dword);
}

QString TkdRegistry::ReadString(const QString &Name) const
{
    return ReadValue(Name, ValueType::String).text;
}

QByteArray TkdRegistry::ReadBinaryData(const QString &Name) const
{
    return ReadValue(Name, ValueType::Binary).binary;
}

double TkdRegistry::ReadFloat(const QString &Name) const
{
    const QByteArray b = ReadBinaryData(Name);
    if (b.size() != 8)
        throw ERegistryException(QStringLiteral("value %1 is not 8 bytes").arg(Name));
    return BytesDouble(b);
}

double TkdRegistry::ReadCurrency(const QString &Name) const
{
    const QByteArray b = ReadBinaryData(Name);
    if (b.size() != 8)
        throw ERegistryException(QStringLiteral("value %1 is not 8 bytes").arg(Name));
    return static_cast<double>(qFromLittleEndian<qint64>(b.constData())) / 10000.0;
}

QDateTime TkdRegistry::ReadDateTime(const QString &Name) const
{
    const double days = ReadFloat(Name);
    if (!std::isfinite(days) || std::fabs(days) > 2958466.0)  // beyond 9999-12-31
        throw ERegistryException(QStringLiteral("value %1 is not a date").arg(Name));
    return DaysToDateTime(days);
}

QDate TkdRegistry::ReadDate(const QString &Name) const { return ReadDateTime(Name).date(); }
QTime TkdRegistry::ReadTime(const QString &Name) const { return ReadDateTime(Name).time(); }

void TkdRegistry::WriteBool(const QString &Name, bool Value)
{
    WriteValue(Name, Value::fromDWord(Value ? 1 : 0));
}

void TkdRegistry::WriteInteger(const QString &Name, int Value)
{
    WriteValue(Name, Value::fromDWord(static_cast<quint32>(Value)));
}

void TkdRegistry::WriteString(const QString &Name, const QString &Value)
{
    WriteValue(Name, Value::fromString(Value));
}

void TkdRegistry::WriteBinaryData(const QString &Name, const QByteArray &Value)
{
    WriteValue(Name, Value::fromBinary(Value));
}

void TkdRegistry::WriteFloat(const QString &Name, double Value)
{
    WriteBinaryData(Name, DoubleBytes(Value));
}

void TkdRegistry::WriteCurrency(const QString &Name, double Value)
{
    QByteArray b(8, '\0');
    qToLittleEndian(static_cast<qint64>(std::llround(Value * 10000.0)), b.data());
    WriteBinaryData(Name, b);
}

void TkdRegistry::WriteDateTime(const QString &Name, const QDateTime &Value)
{
    WriteFloat(Name, DateTimeToDays(Value));
}

void TkdRegistry::WriteDate(const QString &Name, const QDate &Value)
{
    WriteDateTime(Name, QDateTime(Value, QTime(0, 0)));
}

void TkdRegistry::WriteTime(const QString &Name, const QTime &Value)
{
    WriteFloat(Name, Value.msecsSinceStartOfDay() / 86400000.0);
}

// The readers that never fail: any error of the reader gives the default.
namespace {
template <class T, class Read>
T OrDefault(Read read, const T &def)
{
    try {
        return read();
    } catch (const ERegistryException &) {
        return def;
    }
}

// The value `Name` of the current key of `reg` when it is there and of `type`. The Get
// functions of plain values read through it instead of catching the Read functions'
// exceptions: every option not stored yet (all of them before the first exit) is missing, and
// an exception per value cost a few hundred at every start.
std::optional<Value> Stored(const TkdRegistry &reg, const QString &Name, ValueType type)
{
    if (!reg.HasCurrentKey())
        return std::nullopt;
    std::optional<Value> v = reg.Store().value(reg.CurrentPath(), Name);
    if (!v || v->type != type)
        return std::nullopt;
    return v;
}

// The readers of values kept as binary data (floats, currency, dates, times): a value that is
// not stored gives the default at once, a stored one that does not read as the kind asked
// for gives it through the reader's exception, as before.
template <class T, class Read>
T BinaryOrDefault(const TkdRegistry &reg, const QString &Name, Read read, const T &def)
{
    if (!Stored(reg, Name, ValueType::Binary))
        return def;
    return OrDefault(read, def);
}
} // namespace

bool TkdRegistry::GetBool(const QString &Name, bool DefaultValue) const
{
    const std::optional<Value> v = Stored(*this, Name, ValueType::DWord);
    return v ? static_cast<int>(v->dword) != 0 : DefaultValue;
}

int TkdRegistry::GetInteger(const QString &Name, int DefaultValue) const
{
    const std::optional<Value> v = Stored(*this, Name, ValueType::DWord);
    return v ? static_cast<int>(v->dword) : DefaultValue;
}

double TkdRegistry::GetFloat(const QString &Name, double DefaultValue) const
{
    return BinaryOrDefault(*this, Name, [&] { return ReadFloat(Name); }, DefaultValue);
}

double TkdRegistry::GetCurrency(const QString &Name, double DefaultValue) const
{
    return BinaryOrDefault(*this, Name, [&] { return ReadCurrency(Name); }, DefaultValue);
}

QDate TkdRegistry::GetDate(const QString &Name, const QDate &DefaultValue) const
{
    return BinaryOrDefault(*this, Name, [&] { return ReadDate(Name); }, DefaultValue);
}

QTime TkdRegistry::GetTime(const QString &Name, const QTime &DefaultValue) const
{
    return BinaryOrDefault(*this, Name, [&] { return ReadTime(Name); }, DefaultValue);
}

QDateTime TkdRegistry::GetDateTime(const QString &Name, const QDateTime &DefaultValue) const
{
    return BinaryOrDefault(*this, Name, [&] { return ReadDateTime(Name); }, DefaultValue);
}

// An empty stored text counts as missing.
QString TkdRegistry::GetString(const QString &Name, const QString &DefaultValue) const
{
    const std::optional<Value> v = Stored(*this, Name, ValueType::String);
    return !v || v->text.isEmpty() ? DefaultValue : v->text;
}

// ---------------------------------------------------------------------------------------
// Loading and saving

void ReadClientHomeFolder()
{
    TkdRegistry machine(HKEY_LOCAL_MACHINE);
    ClientHomeFolder().clear();
    if (machine.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\ORACLE")))
        ClientHomeFolder() = machine.GetString(QStringLiteral("ORACLE_HOME"), QString());
    machine.CloseKey();
}

namespace {

QString GroupKey(const char *sub)
{
    const QString main = QString::fromUtf16(kMainKey);
    return *sub ? main + QLatin1Char('\\') + QLatin1String(sub) : main;
}

std::function<QAction *(const QString &)> ActionLookup()
{
    return [](const QString &name) -> QAction * {
        TkdMainServices *services = MainServices();
        return services ? services->FindAction(name) : nullptr;
    };
}

// One group of settings: its key below the main key, what loading does on that key once it
// is the current key, and what saving writes there. Collect, when set, first takes into the
// record what lives elsewhere while the program runs (the editors' settings); Secret tells
// the values stored scrambled, which differ at every save and are compared unscrambled.
struct TSettingsGroup {
    const char *Key;
    void (*Load)(TkdRegistry &);
    void (*Save)(TkdRegistry &);
    void (*Collect)() = nullptr;
    bool (*Secret)(const QString &Name) = nullptr;
};

template <class R>
bool SecretValue(const QString &Name)
{
    for (const TOptionRow<R> &row : OptionTable<R>())
        if (row.Kind == TOptionKind::Pass && Name.compare(QLatin1String(row.Value), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

template <class R>
constexpr TSettingsGroup RecordGroup()
{
    return {OptionKey<R>(), [](TkdRegistry &reg) { LoadOptionRecord(reg, R::Global()); },
            [](TkdRegistry &reg) { SaveOptionRecord(reg, R::Global()); }, nullptr, &SecretValue<R>};
}

void LoadReserve(TkdRegistry &reg) { KeywordList() = MergeKeywordList(reg.GetValueNames()); }

// Each keyword is the name of a value with empty text.
void SaveReserve(TkdRegistry &reg)
{
    for (const QString &word : std::as_const(KeywordList()))
        reg.WriteString(word, QString());
}

void CollectEditor()
{
    if (TkdMainServices *services = MainServices())
        services->CollectEditorSettings(TkdEditorSettings::Global());
}

// The groups in the order of loading. Saving takes the same order except that the
// keyword list comes last, after the editor settings.
std::span<const TSettingsGroup> SettingsGroups()
{
    static const TSettingsGroup groups[] = {
        RecordGroup<TkdOption>(),
        RecordGroup<TkdPrintOption>(),
        {"SHORTCUT", [](TkdRegistry &reg) { LoadShortcuts(reg, ActionLookup()); },
         [](TkdRegistry &reg) { SaveShortcuts(reg, ActionLookup()); }},
        RecordGroup<TScriptOption>(),
        RecordGroup<TExpOption>(),
        RecordGroup<TImpOption>(),
        RecordGroup<TExpdpOption>(),
        RecordGroup<TImpdpOption>(),
        RecordGroup<TLoadOption>(),
        RecordGroup<TStatsOption>(),
        RecordGroup<TTrcOption>(),
        RecordGroup<TCompOption>(),
        RecordGroup<TPerformOption>(),
        RecordGroup<TLockOption>(),
        RecordGroup<TFormatOption>(),
        RecordGroup<TDBTestOption>(),
        {"RESERVE", LoadReserve, SaveReserve},
        {"EDITOR", [](TkdRegistry &reg) { LoadOptionRecord(reg, TkdEditorSettings::Global()); },
         [](TkdRegistry &reg) { SaveOptionRecord(reg, TkdEditorSettings::Global()); }, CollectEditor,
         &SecretValue<TkdEditorSettings>},
    };
    return groups;
}

bool IsReserve(const TSettingsGroup &g) { return qstrcmp(g.Key, "RESERVE") == 0; }

// What the group's save would write now, without writing it.
QList<std::pair<QString, Value>> GroupValues(const TSettingsGroup &g)
{
    QList<std::pair<QString, Value>> values;
    TkdRegistry reg(UserSettingsStore());
    reg.SetCollector(&values);
    reg.OpenKey(GroupKey(g.Key), true);
    g.Save(reg);
    return values;
}

bool SameValue(const TSettingsGroup &g, const QString &Name, const Value &a, const Value &b)
{
    if (a == b)
        return true;
    // A password is scrambled afresh at every save.
    return g.Secret && g.Secret(Name) && a.type == ValueType::String && b.type == ValueType::String
        && UnscramblePassword(a.text) == UnscramblePassword(b.text);
}

void TakeBaseline(const TSettingsGroup &g, const QList<std::pair<QString, Value>> &mine, bool Loaded)
{
    Stores().Baselines[GroupKey(g.Key)] = {mine, UserSettingsStore().values(GroupKey(g.Key)), Loaded};
}

std::map<QString, Value> ByName(const QList<std::pair<QString, Value>> &values)
{
    std::map<QString, Value> out;
    for (const auto &[name, v] : values)
        out.insert_or_assign(name.toCaseFolded(), v);
    return out;
}

std::optional<Value> Find(const std::map<QString, Value> &values, const QString &Folded)
{
    const auto it = values.find(Folded);
    return it == values.end() ? std::nullopt : std::optional<Value>(it->second);
}

// Writes one group in the open update of reg, whose current key is the group's key. With a
// baseline: a value this program changed since it loaded (or last saved) the group is
// written; one it did not change is written back only if the file still holds what it held
// then (so a first exit stores every default, and a value another program saved meanwhile
// stays, also at this program's later saves); a keyword this program removed is deleted.
// Without one (the group was never loaded), every value is written, and the keyword list
// replaces the key.
void WriteGroup(TkdRegistry &reg, const TSettingsGroup &g, const QList<std::pair<QString, Value>> &values)
{
    SettingsStore &store = reg.Store();
    const QString key = GroupKey(g.Key);
    auto failed = [&] { throw ERegistryException(store.lastError()); };
    const auto found = Stores().Baselines.find(key);
    if (found == Stores().Baselines.end()) {
        if (IsReserve(g)) {
            reg.CloseKey();
            reg.DeleteKey(key);
            if (!reg.OpenKey(key, true))
                failed();
        }
        for (const auto &[name, v] : values)
            if (!store.setValue(key, name, v))
                failed();
        return;
    }
    const TGroupBaseline &b = found->second;
    const std::map<QString, Value> mine = ByName(b.Mine);
    const std::map<QString, Value> file = ByName(b.File);
    QSet<QString> now;
    for (const auto &[name, v] : values) {
        const QString folded = name.toCaseFolded();
        now.insert(folded);
        const std::optional<Value> was = Find(mine, folded);
        const std::optional<Value> held = Find(file, folded);
        bool ok = true;
        if (!was || !SameValue(g, name, *was, v))
            ok = store.setValue(key, name, v);
        // After loading every value is what the file gave, or its default: writing it back
        // undoes nobody's change. After a save, a value the file holds otherwise is another
        // program's, which that save kept: it stays until this program changes the value.
        else if (b.Loaded || (held && SameValue(g, name, *held, v)))
            ok = store.setValueIf(key, name, v, held);
        if (!ok)
            failed();
    }
    for (const auto &[folded, v] : mine)
        if (!now.contains(folded))
            for (const auto &[name, stored] : store.values(key))
                if (name.toCaseFolded() == folded)
                    store.deleteValue(key, name);
}

} // namespace

QStringList LoadSettings()
{
    TkdRegistry &reg = SharedRegistry();
    Stores().Baselines.clear();
    // Creating the missing keys of a first start is one write.
    reg.BeginUpdate();
    for (const TSettingsGroup &g : SettingsGroups()) {
        // A key that cannot be opened leaves no current key, so its group reads defaults.
        reg.OpenKey(GroupKey(g.Key), true);
        g.Load(reg);
        reg.CloseKey();
        TakeBaseline(g, GroupValues(g), true);
    }
    try {
        reg.EndUpdate();
    } catch (const ERegistryException &) {
        // The keys are created again at exit, where a failure is reported.
    }
    if (TkdMainServices *services = MainServices())
        services->EditorSettingsLoaded(TkdEditorSettings::Global());
    return UserSettingsStore().takeWarnings() + MachineSettingsStore().takeWarnings();
}

void LoadMainOptions()
{
    TkdRegistry &reg = SharedRegistry();
    const TSettingsGroup &g = SettingsGroups().front();
    // A missing key leaves the defaults, as LoadSettings reads them.
    if (reg.OpenKey(GroupKey(g.Key), false)) {
        g.Load(reg);
        reg.CloseKey();
    }
}

QStringList SaveSettings()
{
    TkdRegistry &reg = SharedRegistry();
    QStringList failed;
    QString reason;
    // Each group is one atomic write; a group that fails is noted and the save goes on.
    auto save = [&](const TSettingsGroup &g) {
        try {
            if (g.Collect)
                g.Collect();
            const QList<std::pair<QString, Value>> values = GroupValues(g);
            reg.BeginUpdate();
            if (!reg.OpenKey(GroupKey(g.Key), true))
                throw ERegistryException(reg.Store().lastError());
            WriteGroup(reg, g, values);
            reg.CloseKey();
            reg.EndUpdate();
            // A later save compares with what this one left.
            TakeBaseline(g, values, false);
        } catch (const ERegistryException &e) {
            reg.CancelUpdate();
            reg.CloseKey();
            failed += *g.Key ? QString::fromLatin1(g.Key) : QString::fromUtf16(kMainKey);
            if (reason.isEmpty())
                reason = e.Message();
        }
    };
    const TSettingsGroup *reserve = nullptr;
    for (const TSettingsGroup &g : SettingsGroups()) {
        if (IsReserve(g))
            reserve = &g;
        else
            save(g);
    }
    if (reserve)
        save(*reserve);

    QStringList warnings = UserSettingsStore().takeWarnings();
    if (!failed.isEmpty())
        warnings += QStringLiteral("次の設定を保存できませんでした。\n%1\n\n%2")
                        .arg(failed.join(QStringLiteral(", ")), reason);
    return warnings;
}
