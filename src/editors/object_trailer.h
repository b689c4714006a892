#pragma once
// What an object's script needs besides its CREATE text to recreate the object as the
// catalog holds it: the owner, the comments the CREATE text does not carry, and the
// settings made by ALTER after the creation (a view's column defaults, a table's replica
// identity, storage parameters of its TOAST table and column settings; an index's
// statistics targets, CLUSTER ON and REPLICA IDENTITY USING INDEX). Every editor's script
// entry gets these statements appended by the editor table (RegisterEditors).
#include <QString>
#include <QStringList>

class TkdConnForm;
struct TObjectArgs;

// The statements for the object of Args (type code in Args.ObjectType), each followed by a
// line ";"; empty for a copy (Args.NewObjectName set), which its creator owns, and for an
// object that is not there.
QStringList ObjectTrailerLines(TkdConnForm *Conn, const TObjectArgs &Args);
