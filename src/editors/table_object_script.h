#pragma once
// The script entry of the editors of objects that belong to a table (triggers, rules): the
// object is found by its table's schema and name and its own name, read with the editor's
// load function and written with its CREATE text, the table's schema prefix following the
// script option Owner. An object without a table, or one that does not exist, writes nothing
// and ends with the silent abort.
#include "core/kdeditorreg.h"
#include "core/kdforms.h"

template <class Def>
void WriteTableObjectScript(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink,
                            bool (*Load)(TkdConnForm *, const QString &, const QString &, const QString &, Def &),
                            QStringList (*CreateLines)(const Def &, const QString &))
{
    if (Args.TableName.isEmpty())
        throw EAbort();
    Def def;
    if (!Load(Owner, Args.Schema, Args.TableName, Args.ObjectName, def))
        throw EAbort();
    Sink.WriteScript(CreateLines(def, SchemaPrefixFor(smText, Args.Schema, Owner->CurrentSchema())));
}
