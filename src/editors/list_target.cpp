/*
 * Turns the text rows of a connection window's object list into typed targets. SelectedListTargets
 * walks the selection, ListTargetOf picks the sub-items that count for the row's code, and ListOid
 * parses the OID among them.
 */
#include "editors/list_target.h"

quint32 ListOid(const QString &Text)
{
    bool ok = false;
    const qulonglong v = Text.trimmed().toULongLong(&ok);
    // The range check comes before the cast, which would wrap: 4294967295 is kept, 4294967296
    // gives 0.
    return ok && v <= 0xFFFFFFFFull ? quint32(v) : 0;
}

TListTarget ListTargetOf(const TkdConnForm::TObjectItem &Item)
{
    TListTarget t;
    t.Code = Item.ImageIndex;
    t.Name = Item.Caption;
    t.Schema = Item.SubItems.value(0);
    t.RowOid = Item.Oid;
    if (IsRoutineCode(t.Code)) {
        t.Args = Item.ArgsSubItem >= 0 ? Item.SubItems.value(Item.ArgsSubItem) : QString();
        t.Signature = Item.SubItems.value(12);
    }
    if (t.Code == 57 || t.Code == 66 || t.Code == 127)
        t.Table = Item.SubItems.value(11);
    if (IsRoutineCode(t.Code) || t.Code == 55)
        t.Oid = ListOid(Item.SubItems.value(8));
    if (t.Code == 55)
        t.TypType = Item.SubItems.value(13);
    return t;
}

QList<TListTarget> SelectedListTargets(TkdConnForm *Owner)
{
    QList<TListTarget> out;
    if (!Owner)
        return out;
    for (const TkdConnForm::TObjectItem &i : Owner->SelectedObjectItems())
        out << ListTargetOf(i);
    return out;
}
