/*
 * Checks that the objects a run's statements name are still the ones the caller knew, and words
 * what moved when they are not. Add fills parallel lists, so one index identifies an object in
 * checks, findings and texts. Run sets the order: Before, Act with the gate open, a last check,
 * the dependency check, then commit or rollback as FRefused says. While the gate is open, the
 * connection window calls AfterStatement, which throws on a finding.
 */
#include "core/kdobjectgate.h"

#include "core/kdforms.h"
#include "platform/db/dbconnection.h"

#include <QStringList>

namespace {

// The sentence that says what a finding found of Was (no ending of what was or was not done).
QString FindingSentence(const TFollowedCheck &Check, const TkdCatalogObject &Was)
{
    switch (Check.Fate) {
    case TFollowedFate::Stands:
        return QString();
    case TFollowedFate::Renamed:
        return QStringLiteral("このオブジェクトの名前は「%1」に変更されています。").arg(FollowedNamesText(Check.Now));
    case TFollowedFate::Replaced:
        return QStringLiteral("このオブジェクトはデータベースから削除され、同じ名前の別のオブジェクト「%1」が作成されています。")
            .arg(FollowedNamesText(Was));
    case TFollowedFate::Gone:
        return QStringLiteral("このオブジェクト「%1」はデータベースから削除されています。").arg(FollowedNamesText(Was));
    case TFollowedFate::Unnamable:
        return QStringLiteral("このオブジェクト「%1」の名前は、この接続の文字コードからデータベースの文字コードに変換すると"
                              "別のバイト列になるため（同じ文字に見える別の名前があります）、名前で指定できません。")
            .arg(FollowedNamesText(Was));
    case TFollowedFate::ColumnMoved:
        if (Check.ColumnDropped)
            return QStringLiteral("列「%1」はデータベースから削除されています。").arg(Check.Column.Name);
        // The two-argument arg fills both places in one pass, so a column whose name contains "%2"
        // is not substituted again.
        return QStringLiteral("列「%1」の名前は「%2」に変更されています。").arg(Check.Column.Name, Check.ColumnNow);
    case TFollowedFate::Hidden:
        return QStringLiteral("スキーマ名を付けずに書かれた「%1」は、現在の検索パスではこのオブジェクト「%2」ではなく、"
                              "別のオブジェクト「%3」を指しています。")
            .arg(Was.Name, FollowedNamesText(Was), Check.HiddenBy);
    }
    // The switch has no default, so a compiler can warn when a new fate lacks its sentence.
    return QString();
}

} // namespace

// The text travels as UTF-8 inside what(), and Text() decodes it the same way, so Japanese
// survives the round trip.
TkdGateRefusal::TkdGateRefusal(const QString &Text) : std::runtime_error(Text.toStdString()) {}

QString TkdGateRefusal::Text() const
{
    return QString::fromStdString(what());
}

TkdObjectGate::TkdObjectGate(TkdConnForm *Conn) : FConn(Conn) {}

TkdObjectGate::~TkdObjectGate()
{
    // Withdraws the gate from the connection window, which must not call a destroyed object.
    Close();
}

void TkdObjectGate::Add(const TkdCatalogObject &Object, const QList<TkdFollowedColumn> &Columns)
{
    FObjects << Object;
    FColumns << Columns;
    // The empty entry keeps this list in step with FObjects; RenamesTo overwrites it.
    FRenamedTo << QString();
}

void TkdObjectGate::Recreates(const QList<TkdCatalogObject> &Objects, const TkdDependencies &Before)
{
    FRecreated += Objects;
    FBefore.Add(Before);
}

void TkdObjectGate::CheckDependencies()
{
    if (FRefused || FRecreated.isEmpty() || FBefore.IsEmpty())
        return;
    FDependencyMoved = RecreatedDependencyMoved(FConn, FRecreated, FBefore);
    if (FDependencyMoved) {
        // FFindingIndex stays -1 here, which is how FindingText() knows to return DependencyText()
        // instead.
        FRefused = true;
        FRefusedAfter = true;
    }
}

QString TkdObjectGate::DependencyText() const
{
    if (!FDependencyMoved)
        return QString();
    // With Was "s.a", a WasNow of "s.b" shows both names, "s.a" shows one, and an empty WasNow
    // means deleted.
    const TkdDependencyMove &m = *FDependencyMoved;
    // The object it depended on, and what became of it when it is no longer named so.
    const QString was = m.WasNow.isEmpty() ? QStringLiteral("「%1」（削除されています）").arg(m.Was)
                        : m.WasNow == m.Was ? QStringLiteral("「%1」").arg(m.Was)
                                            : QStringLiteral("「%1」（現在の名前は「%2」）").arg(m.Was, m.WasNow);
    return QStringLiteral("「%1」：作成すると、定義を読み込んだときに参照していた%2ではなく、その後に作成された"
                          "別のオブジェクト「%3」を参照することになります。実行した文はすべて取り消しました。")
        .arg(m.Object, was, m.Now);
}

void TkdObjectGate::RenamesTo(const QString &Name)
{
    if (!FRenamedTo.isEmpty())
        FRenamedTo.last() = Name;
}

void TkdObjectGate::LeaveOut(int Index)
{
    if (Index < 0 || Index >= FObjects.size())
        return;
    FLeftOut.insert(Index);
    // What the statements did stays a finding: the run must still be undone.
    if (FRefusedAfter)
        return;
    // With findings 1 and 3, leaving out 1 makes 3 the first finding and the run stays refused;
    // leaving out 3 as well lifts the refusal.
    FFindingIndexes.removeAll(Index);
    FRefused = !FFindingIndexes.isEmpty();
    FFindingIndex = FRefused ? FFindingIndexes.first() : -1;
    FFinding = FRefused ? FChecks.at(FFindingIndex) : TFollowedCheck();
}

TFollowedCheck TkdObjectGate::CheckOf(int Index) const
{
    if (Index >= 0 && Index < FChecks.size())
        return FChecks.at(Index);
    // An object no check has covered yet, such as one added since the last check, is reported
    // under the names the caller gave.
    TFollowedCheck stands;
    if (Index >= 0 && Index < FObjects.size())
        stands.Now = FObjects.at(Index);
    return stands;
}

bool TkdObjectGate::Check(bool After)
{
    if (FObjects.isEmpty() || !FConn)
        return true;
    // Keeps AfterStatement from starting a check inside this one, should the check's own queries
    // reach it. It must be reset on an exception too, or later statements would go unchecked.
    FChecking = true;
    QList<TFollowedCheck> checks;
    try {
        checks = CheckFollowedObjects(FConn, FObjects, FColumns, FLeftOut);
    } catch (...) {
        FChecking = false;
        throw;
    }
    FChecking = false;
    FChecks = checks;
    QList<int> findings;
    for (int i = 0; i < checks.size(); ++i) {
        const TFollowedCheck &c = checks.at(i);
        if (c.Fate == TFollowedFate::Stands || FLeftOut.contains(i))
            continue;
        // After the statements, what they did themselves is what was asked for.
        if (After && c.Here && c.Fate != TFollowedFate::Unnamable)
            continue;
        // The rename the statements made: the object, by its OID, bears the name they gave it.
        const QString to = FRenamedTo.value(i);
        // If s.a is to become "b", s.b passes, while s.c or t.b remains a finding: another session
        // changed it further.
        if (After && c.Fate == TFollowedFate::Renamed && !to.isEmpty() && c.Now.Name == to
            && c.Now.Schema == FObjects.at(i).Schema && c.Now.Table == FObjects.at(i).Table)
            continue;
        findings << i;
    }
    // Once a name led elsewhere after statements, the run stays refused.
    if (findings.isEmpty())
        return !FRefused;
    FFindingIndexes = findings;
    FRefused = true;
    // Once set, this stays set, so neither a later check nor LeaveOut can lift a refusal that
    // needs a rollback.
    FRefusedAfter = FRefusedAfter || After;
    FFindingIndex = findings.first();
    FFinding = checks.at(FFindingIndex);
    return false;
}

bool TkdObjectGate::CheckBefore()
{
    return Check(false);
}

bool TkdObjectGate::CheckAfter()
{
    return Check(true);
}

void TkdObjectGate::Open()
{
    if (FOpen || !FConn || FObjects.isEmpty())
        return;
    FOpen = true;
    FConn->SetStatementGate(this);
}

void TkdObjectGate::Close()
{
    if (!FOpen)
        return;
    FOpen = false;
    // Another gate may have been set in the meantime; that one must stay.
    if (FConn && FConn->StatementGate() == this)
        FConn->SetStatementGate(nullptr);
}

void TkdObjectGate::Run(bool Transaction, const std::function<bool()> &Before, const std::function<void()> &Act)
{
    // Run needs a connection window, unlike Check and Open, which accept null.
    db::Connection *c = FConn->dbsMain();
    if (Transaction)
        c->startTransaction();
    // True when there is no level left to undo. If commit throws, it is still false and the
    // handler tries a rollback.
    bool ended = !Transaction;
    try {
        // When Before returns false the transaction still ends below: rolled back if a check
        // refused, otherwise committed with Act never run.
        if (Before()) {
            if (Transaction)
                Open();
            if (Act)
                Act();
            // Closed before the end checks, because CheckDependencies does not set FChecking and
            // its queries could otherwise trigger further checks.
            Close();
            if (Transaction) {
                // The result is not needed here, since FRefused keeps it for the choice below.
                // With SetCheckEachStatement(false) this is the gate's own only check after the
                // statements.
                CheckAfter();
                // What the server resolved the statements' names to, before anything is kept.
                CheckDependencies();
            }
        }
        if (Transaction) {
            // Nothing stays when a name led elsewhere: the level is given back whole.
            if (FRefused)
                c->rollback();
            else
                c->commit();
            ended = true;
        }
    } catch (...) {
        Close();
        // Only this level is undone; the caller's open work stays as it was.
        if (!ended) {
            // A failing rollback is swallowed so that the first error is the one passed on.
            try {
                c->rollback();
            } catch (...) {
            }
        }
        // After a finding behind a statement Run returns normally, so callers must ask Refused()
        // rather than rely on an exception.
        if (!FRefusedAfter)
            throw;
    }
}

void TkdObjectGate::AfterStatement()
{
    // Past this test, an earlier refusal throws again without a new query, even if Act swallowed
    // the first exception.
    if (!FOpen || FChecking || !FEachStatement)
        return;
    // Once a name led elsewhere nothing more may count as done.
    if (FRefused || !CheckAfter())
        throw TkdGateRefusal(FindingText());
}

QString TkdObjectGate::FindingText(bool WithNames) const
{
    if (FFindingIndex < 0)
        return DependencyText();
    return FindingText(FFindingIndex, WithNames);
}

QString TkdObjectGate::FindingText(int Index, bool WithNames, TEnd End) const
{
    if (Index < 0 || Index >= FObjects.size())
        return QString();
    const TkdCatalogObject &was = FObjects.at(Index);
    const TFollowedCheck check = CheckOf(Index);
    QString text = WithNames ? QStringLiteral("「%1」：").arg(FollowedNamesText(was)) : QString();
    text += FindingSentence(check, was);
    if (End == TEnd::Route)
        return text;
    // FOpen is tested first: a refusing statement builds its text while the gate is open and
    // FRefusedAfter is already set, but the rollback is still to come.
    if (FOpen)
        text += QStringLiteral("この操作の文はすべて取り消されます。");
    else if (FRefusedAfter)
        text += QStringLiteral("実行した文はすべて取り消しました。");
    else
        text += QStringLiteral("何も実行しませんでした。");
    // A list row whose object's names moved shows names the catalog no longer holds.
    if (End == TEnd::List
        && (check.Fate == TFollowedFate::Renamed || check.Fate == TFollowedFate::Replaced || check.Fate == TFollowedFate::Gone))
        text += QStringLiteral("一覧を最新の情報に更新して下さい。");
    return text;
}

QString FollowedNamesText(const TkdCatalogObject &Object)
{
    QStringList parts;
    // Schema "s", table "t" and name "c" give "s.t.c", or "t.c" without a schema; codes 51 and 52
    // give "s.c".
    const QString table = Object.Code == 51 || Object.Code == 52 ? QString() : Object.Table;
    for (const QString &part : {Object.Schema, table, Object.Name})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QLatin1Char('.'));
}
