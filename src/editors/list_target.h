#pragma once
// One selected row of a connection window's object list as the windows that work on the
// selection read it (dependency matrix, privilege window, comment check): kind, schema and
// name kept apart (never joined and split again at "."), and the sub-items that identify
// functions, types, triggers and rules.
#include "core/kdforms.h"

#include <QList>
#include <QString>

struct TListTarget {
    int Code = 0;          // object-type code (the row's image)
    QString Schema;        // sub-item 0
    QString Name;          // the caption
    QString Args;          // function, procedure: the argument-type text the list shows
    QString Signature;     // function, procedure: the signature list (sub-item 12)
    QString Table;         // trigger, rule, constraint: the table (sub-item 11)
    quint32 Oid = 0;       // function, procedure, type: the OID (sub-item 8); 0 when none
    quint32 RowOid = 0;    // the OID of the object the row stands for (every kind); 0 when unknown
    QString TypType;       // type: typtype (sub-item 13)
    bool operator==(const TListTarget &) const = default;
};

// The OID of a list text: the whole unsigned 32-bit range (OIDs above 2^31 included); 0 for
// an empty text, a text that is no number or a number out of range.
quint32 ListOid(const QString &Text);

TListTarget ListTargetOf(const TkdConnForm::TObjectItem &Item);
// The owner's selected rows in list order; empty without an owner.
QList<TListTarget> SelectedListTargets(TkdConnForm *Owner);

// Functions and procedures (codes 52 and 51) count alike wherever a function is meant.
inline bool IsRoutineCode(int Code)
{
    return Code == 51 || Code == 52;
}
