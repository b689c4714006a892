// Copy and paste of objects. A copy records the selected objects by name in one list shared
// by every connection window (and puts their names on the clipboard); a paste recreates each
// of them under a new name in the schema selected in the tree of the window where it is
// given: the object's script comes from the editor table (OutputScript) and is renamed on
// whole tokens (objpaste.h), then runs through the DDL preview and the run log, each object's
// statements as one block. A paste reads definitions and rows through its own window's
// connection, which must be on the database the objects were copied from: a paste into
// another database is refused (the rows could not be read there, and a table of the same
// name there is not what was copied).
#include "browser/fobject.h"

#include "browser/fddlexec.h"
#include "browser/fddlpreview.h"
#include "browser/objcommands.h"
#include "browser/objlist.h"
#include "browser/objpaste.h"
#include "browser/objtree.h"
#include "core/followed_table.h"
#include "core/kdobjectgate.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_options.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace {

// One copied object.
struct TCopiedObject {
    int Type = 0;
    QString Schema, Name, Oid, Table;
    // The object the row stood for (its OID) and the connection it was copied on: a paste on
    // the same database reads that object and no other one of its names.
    quint32 Identity = 0;
    QString Source;
};

QList<TCopiedObject> &CopiedObjects()
{
    static QList<TCopiedObject> list;
    return list;
}

// The database the copied objects come from: as the server tells it apart
// (PasteDatabaseSQL), and as its window's caption names it.
struct TCopiedFrom {
    QString Database, Identity, Logon;
};

// A logon's server, port and database.
QString LogonOf(const TRecParam &R)
{
    return R.strServer + u'\n' + R.strPort + u'\n' + R.strDB;
}

// Whether a window of `Logon` whose server tells its database as `Database` works on the
// database the objects were copied from. A server that could not say (a lost connection) is
// judged by the logon's server, port and database.
bool SameDatabase(const TCopiedFrom &From, const QString &Database, const QString &Logon)
{
    if (!From.Database.isEmpty() && !Database.isEmpty())
        return From.Database == Database;
    return From.Logon == Logon;
}

TCopiedFrom &CopiedFrom()
{
    static TCopiedFrom from;
    return from;
}

// The database a window works on, as the server tells it apart; empty when it cannot say.
QString DatabaseOf(TkdConnForm *Form)
{
    try {
        db::Query *q = Form->OpenLookup(PasteDatabaseSQL(), {});
        const QString text = q->eof() ? QString() : q->field(0).asString();
        q->close();
        return text;
    } catch (const std::exception &) {
        return QString();
    }
}

// The script options a paste changes for its own duration, restored on every exit.
struct TScriptOptionScope {
    TScriptOption Saved = TScriptOption::Global();
    ~TScriptOptionScope() { TScriptOption::Global() = Saved; }
};

QString Title()
{
    const QString t = QGuiApplication::applicationDisplayName();
    return t.isEmpty() ? QStringLiteral("Kelvane for Symfoware") : t;
}

// Asks for a name; false on Cancel. A blank answer is asked again, and so is a name longer
// than the server keeps (it would cut it without a word), after saying so.
bool AskName(const QString &prompt, QString &name, QList<MsgCheckItem> &boxes, const TNameLength &Length)
{
    for (;;) {
        if (!InputQueryWithChecks(Title(), prompt, name, boxes, false))
            return false;
        if (name.trimmed().isEmpty())
            continue;
        if (!NameTooLong(name, Length))
            return true;
        ShowMessageBox(NameTooLongMessage(), MB_ICONWARNING | MB_OK);
    }
}

} // namespace

bool HasCopiedObjects()
{
    return !CopiedObjects().isEmpty();
}

void ClearCopiedObjects()
{
    CopiedObjects().clear();
}

void TfrmObject::actCopyExecute()
{
    const TObjectListModel *m = lstObject->Model();
    const QList<int> rows = lstObject->SelectedRows();
    if (rows.isEmpty())
        return;
    QList<TCopiedObject> copied;
    QStringList names;
    bool excluded = false;
    for (int row : rows) {
        TListObject o = ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems);
        o.Identity = m->Row(row).Oid;
        names << o.Name;
        if (o.Type == 46 || o.Type == 66 || o.Schema.startsWith(QStringLiteral("pg_temp"))
            || o.Schema.startsWith(QStringLiteral("pg_toast"))) {
            excluded = true;
            continue;
        }
        const bool hasTable = o.Type == 57 || o.Type == 127;
        copied << TCopiedObject{o.Type, o.Schema, o.Name, o.Type == 52 ? o.Oid : QString(),
                                hasTable ? o.Table : QString(), o.Identity, Identity()};
    }
    QApplication::clipboard()->setText(names.join(QStringLiteral("\r\n")));
    CopiedObjects() = copied;
    CopiedFrom() = TCopiedFrom{DatabaseOf(this), Identity(), LogonOf(RecParam())};
    if (excluded)
        ShowMessageBox(QStringLiteral("コピーできないオブジェクトが選択されていました。\r\npg_temp / pg_toast / "
                                      "pg_toast_tempスキーマに\r\n属するオブジェクト、INDEX / CONSTRAINT オブジェクトは"
                                      "\r\nコピーできないため、コピー対象から除外しました。"),
                       MB_ICONWARNING | MB_OK);
    mnuObjectClick();
}

void TfrmObject::actPasteExecute()
{
    // A copy of the list: a window closed while a paste runs empties the shared one.
    QList<TCopiedObject> objects = CopiedObjects();
    if (objects.isEmpty())
        return;
    // The views after the other objects (each kind in the order copied), so that a view
    // pasted together with the tables it reads can read their copies.
    std::stable_partition(objects.begin(), objects.end(), [](const TCopiedObject &o) { return o.Type != 47; });
    // The definitions and the rows are read where the paste runs: from another database they
    // would be that database's objects of the same names, or none.
    const TCopiedFrom from = CopiedFrom();
    if (!SameDatabase(from, DatabaseOf(this), LogonOf(RecParam()))) {
        ShowMessageBox(QStringLiteral("コピーしたオブジェクトは別のデータベース（%1）のものです。\r\n"
                                      "貼り付けは、コピー元と同じデータベースの接続ウィンドウで行って下さい。"
                                      "何も貼り付けませんでした。")
                           .arg(from.Identity),
                       MB_ICONWARNING | MB_OK);
        return;
    }
    TScriptOptionScope options;
    TScriptOption::Global().Insert = false;
    TScriptOption::Global().Owner = 0;
    const TTreeSelection node = FTreePane->Selection();
    const QString target = PasteTargetSchema(node.Level, node.Image, node.Text, node.ParentText,
                                             TkdOption::Global().TreeSort, ConnectionParam(QStringLiteral("User_Name")));
    // The tables and views this paste has copied: a view pasted after them reads their copies.
    QList<TPastedRelation> pasted;
    for (const TCopiedObject &e : objects) {
        const bool table = e.Type == 45;
        QList<MsgCheckItem> boxes;
        if (table)
            boxes = {MsgCheckItem{QStringLiteral("インデックスも含める"), true},
                     MsgCheckItem{QStringLiteral("テーブルデータも含める"), true}};
        // A function is known by its OID: one that does not convert ends the paste with the
        // conversion error before its name is asked (the objects pasted before stay).
        const quint32 oid = e.Type == 52 ? ObjectOid(e.Oid) : 0;

        // The copied object, copied on this database, and the target schema must still be what
        // their names lead to: before the script is read, and after each statement of the run
        // (its rows are read by name), in the block that makes the copy.
        TkdObjectGate gate(this);
        // The index of the copied object in the gate (-1: not followed).
        int copiedAt = -1;
        if (e.Source == Identity() && e.Identity != 0) {
            TListObject copied;
            copied.Type = e.Type;
            copied.Schema = e.Schema;
            copied.Name = e.Name;
            copied.Table = e.Table;
            copied.Identity = e.Identity;
            TkdCatalogObject id = ListIdentity(copied);
            if (const std::optional<TkdCatalogObject> now = ReadFollowedObjects(this, {id}).Find(id.Code, id.Oid);
                now && e.Type == 52)
                id.Table = now->Table;
            copiedAt = int(gate.Objects().size());
            gate.Add(id);
        }
        if (const std::optional<TkdCatalogObject> schema = FindFollowedObject(this, 4, QString(), target, QString()))
            gate.Add(*schema);
        // Gone since the copy (or no script): nothing runs for it, and the user is told.
        auto tellGone = [&] {
            ShowMessageBox(QStringLiteral("コピーしたオブジェクト「%1.%2」のスクリプトを作成できないため、貼り付けませんでした。\r\n"
                                          "オブジェクトが削除されたか、名前が変更された可能性があります。")
                               .arg(e.Schema, e.Name),
                           MB_ICONWARNING | MB_OK);
        };
        // The names are checked before the script is read (nothing runs yet) and again in the
        // block that makes the copy. An object no longer in this database is named as one
        // whose script cannot be made; one whose names now lead elsewhere is named with where
        // they lead.
        auto refused = [&] {
            if (!gate.Refused())
                return false;
            if (gate.Finding().Fate == TFollowedFate::Gone && gate.FindingIndex() == copiedAt)
                tellGone();
            else
                ShowMessageBox(gate.FindingText() + QStringLiteral("このオブジェクトは貼り付けませんでした。"),
                               MB_ICONWARNING | MB_OK);
            return true;
        };
        gate.Run(false, [&] { return gate.CheckBefore(); }, {});
        if (refused())
            continue;
        // The new name is asked once the object is known to be there (one dropped since the
        // copy is said gone first, without a question about it).
        QString newName = e.Name;
        if (!AskName(QStringLiteral("新規オブジェクト名"), newName, boxes, NameLength()))
            return; // objects pasted before stay; nothing is reloaded
        const bool withIndexes = table && boxes.value(0).Checked;
        const bool withData = table && boxes.value(1).Checked;
        TScriptOption::Global().Index = withIndexes;
        TScriptSink sink;
        if (!OutputScript(e.Type, e.Schema, e.Name, sink, target, newName, oid, e.Table)) {
            tellGone();
            continue;
        }
        QStringList lines = sink.Lines();

        TPasteRename rename;
        rename.Type = e.Type;
        rename.Schema = e.Schema;
        rename.Name = e.Name;
        rename.NewSchema = target;
        rename.NewName = newName;
        if (withIndexes) {
            // The copy's indexes, each under the name the user gives it (the script's own
            // name offered), renamed in this table's script alone.
            for (const QString &ix : ScriptIndexNames(lines)) {
                QString to = ix;
                QList<MsgCheckItem> none;
                if (!AskName(QStringLiteral("新規インデックス名"), to, none, NameLength()))
                    return;
                rename.IndexNames.append({ix, to});
            }
        }
        lines = RenamePastedScript(lines, rename);
        if (e.Type == 47)
            lines = RepointPastedRelations(lines, pasted);
        // A paste creates: a view, function, rule or type that stands under the new name is
        // refused by the server (as a table is), never replaced.
        lines = WithoutOrReplace(lines);
        if (withData) {
            // The rows by column name: the copy's columns may stand in another order.
            QStringList columns;
            QList<QPair<QString, QString>> sequences;
            bool overriding = false, partitioned = false;
            db::Query *q = OpenSQL(PasteColumnsSQL(), {e.Schema, e.Name});
            for (; !q->eof(); q->next()) {
                if (!q->field(0).isNull())
                    columns << q->field(0).asString();
                if (!q->field(3).isNull())
                    sequences.append({q->field(0).asString(), q->field(3).asString()});
                overriding = overriding || q->field(1).asBoolean();
                partitioned = q->field(2).asBoolean();
            }
            q->close();
            lines << PasteDataLines(e.Schema, e.Name, target, newName, columns, overriding, partitioned)
                  << PasteIdentityLines(target, newName, sequences);
        }

        if (!TfrmDDLPreview::ShowWindow(lines, target, newName))
            continue;
        // A copy this paste made that the statements name (a view reading its table's copy) is
        // that copy, by its OID: not another session's relation made under the copy's name since.
        const QStringList written = SqlNamesIn(lines.join(QLatin1Char('\n')));
        for (const TPastedRelation &p : pasted)
            if (p.Oid != 0 && written.contains(p.NewName)) {
                TkdCatalogObject copy;
                copy.Code = 45;
                copy.Oid = p.Oid;
                copy.Schema = p.NewSchema;
                copy.Name = p.NewName;
                gate.Add(copy);
            }
        bool made = false;
        quint32 madeOid = 0;
        try {
            // One object's copy is made whole or not at all: a statement that fails (a name
            // taken meanwhile, a row its key refuses) takes back what ran before it, so that
            // no table stands without its rows and the next paste meets no half copy. The gate
            // checks the names again in that transaction, after each statement and at the end.
            gate.Run(true, [&] { return gate.CheckBefore(); }, [&] {
                TfrmDDLExec::ShowWindowAsOneBlock(this, lines);
                made = true;
                // The relation made, in the transaction that made it.
                if (e.Type == 45 || e.Type == 47)
                    if (const std::optional<TkdCatalogObject> copy = FindFollowedObject(this, 45, target, newName, QString()))
                        madeOid = copy->Oid;
            });
        } catch (const EAbort &) {
            // the run log reports each statement itself (the gate's finding too: the block
            // has been rolled back)
            made = false;
        }
        if (made && !gate.Refused() && (e.Type == 45 || e.Type == 47))
            pasted.append({e.Schema, e.Name, target, newName, madeOid});
        // Moved while the dialogs stood: nothing ran.
        if (!gate.RefusedAfter())
            refused();
        TfrmDDLExec::WaitProc();
    }
    GuardedCall([this] { ShowObject(false); });
}
