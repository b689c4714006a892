#include "editors/editor_table.h"

#include "core/kdeditorreg.h"
#include "editors/constraint_editor.h"
#include "editors/index_editor.h"
#include "editors/role_editor.h"
#include "editors/rule_editor.h"
#include "editors/schema_editor.h"
#include "editors/sequence_editor.h"
#include "editors/source_editor.h"
#include "editors/table_editor.h"
#include "editors/table_script.h"
#include "editors/tablespace_editor.h"
#include "editors/trigger_editor.h"
#include "editors/activity_list.h"
#include "editors/server_info.h"
#include "editors/tablespace_list.h"
#include "editors/user_list.h"
#include "editors/view_editor.h"
#include "editors/nametable_editor.h"
#include "core/kdopeners.h"
#include "editors/object_trailer.h"

namespace {
// A script entry followed by the statements its CREATE text lacks (owner, comments,
// settings made by ALTER), so that the script recreates the object as the catalog holds it.
TScriptProc WithTrailer(TScriptProc Script)
{
    return [Script](TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink) {
        Script(Owner, Args, Sink);
        const QStringList trailer = ObjectTrailerLines(Owner, Args);
        if (!trailer.isEmpty())
            Sink.WriteScript(trailer);
    };
}
} // namespace

void RegisterEditors()
{
    // One RegisterEditor(code, open, script) per editor. Codes without an editor yet open
    // nothing: OpenObject tells the user the window is not available, scripts stay empty.
    RegisterEditor(2, &TfrmUser::Open, &TfrmUser::Script);
    RegisterEditor(3, &TfrmUser::Open, &TfrmUser::Script);
    RegisterEditor(4, &TfrmSchema::Open, WithTrailer(&TfrmSchema::Script));
    RegisterEditor(58, &TfrmSeq::Open, WithTrailer(&TfrmSeq::Script));
    RegisterEditor(45, &TfrmTable::Open, WithTrailer(&TableScript));
    RegisterEditor(68, &TfrmRole::Open, &TfrmRole::Script);
    RegisterEditor(46, &TfrmIndex::Open, WithTrailer(&TfrmIndex::Script));
    RegisterEditor(47, &TfrmView::Open, WithTrailer(&TfrmView::Script));
    RegisterEditor(57, &TfrmTrigger::Open, WithTrailer(&TfrmTrigger::Script));
    RegisterEditor(66, &TfrmConst::Open, &TfrmConst::Script);
    RegisterEditor(69, &TfrmTBS::Open, &TfrmTBS::Script);
    RegisterEditor(127, &TfrmRule::Open, &TfrmRule::Script);
    // The user list is a tool window: it goes into the window-opener table under the key
    // the main window's and the connection window's "ユーザー情報(&U)" commands use.
    kdopeners::Register(QStringLiteral("TfrmUserList"), [](const TOpenerArgs &a) -> QWidget * {
        return TfrmUserList::ShowWindow(a.Owner);
    });
    // The server information, tablespace, session and lock windows: the keys of the main
    // window's 管理 menu and of the connection window's tree commands.
    kdopeners::Register(QStringLiteral("TfrmDB"), [](const TOpenerArgs &a) -> QWidget * { return TfrmDB::ShowWindow(a.Owner); });
    kdopeners::Register(QStringLiteral("TfrmStorage"),
                        [](const TOpenerArgs &a) -> QWidget * { return TfrmStorage::ShowWindow(a.Owner); });
    kdopeners::Register(QStringLiteral("TfrmSession"),
                        [](const TOpenerArgs &a) -> QWidget * { return TfrmSession::ShowWindow(a.Owner); });
    kdopeners::Register(QStringLiteral("TfrmLock"), [](const TOpenerArgs &a) -> QWidget * { return TfrmLock::ShowWindow(a.Owner); });
    // The script-name table editor, opened by the script-output options dialog.
    kdopeners::Register(QStringLiteral("TfrmNameTable"), [](const TOpenerArgs &a) -> QWidget * {
        TfrmNameTable::ShowWindow(a.Owner);
        return nullptr;
    });
    RegisterEditor(51, &TfrmSource::Open, WithTrailer(&TfrmSource::Script));
    RegisterEditor(52, &TfrmSource::Open, WithTrailer(&TfrmSource::Script));
    RegisterEditor(55, &TfrmSource::Open, WithTrailer(&TfrmSource::Script));
}
