#include "editors/editor_table.h"

#include "core/kdeditorreg.h"
#include "core/kdscriptbatch.h"
#include "editors/catalog_batch.h"
#include "editors/table_def.h"
#include "editors/constraint_editor.h"
#include "editors/definition_document.h"
#include "editors/index_editor.h"
#include "editors/comment_window.h"
#include "editors/grant_window.h"
#include "editors/matrix_window.h"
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

// A script that belongs to a later stage as a whole (an index's, a trigger's, a rule's): in a
// script output into one file it follows every object's definition and every table's rows.
TScriptProc AtStage(TScriptStage Stage, TScriptProc Script)
{
    return [Stage, Script](TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink) {
        Sink.SetStage(Stage);
        Script(Owner, Args, Sink);
    };
}

// The stage of the scripts of a code; Definition for most.
TScriptStage StageOf(int Code)
{
    switch (Code) {
    case 46: return TScriptStage::Indexes;
    case 57: return TScriptStage::Triggers;
    case 127: return TScriptStage::Rules;
    default: return TScriptStage::Definition;
    }
}
} // namespace

void RegisterEditors()
{
    // One row per kind of editor. Codes without an editor open nothing: OpenObject tells
    // the user the window is not available, scripts stay empty.
    const TEditorKind kinds[] = {
        {{2, 3}, &OpenEditor<TfrmUser, &TfrmUser::UserPolicy>, &TfrmUser::Script, false},
        {{4}, &OpenEditor<TfrmSchema, &TfrmSchema::SchemaPolicy>, &TfrmSchema::Script},
        // A sequence's script places its trailer itself (before the owning column is named).
        {{58}, &OpenEditor<TfrmSeq, &TfrmSeq::SeqPolicy>, &TfrmSeq::Script, false},
        // A table's script places its trailer itself (before its rows, its indexes' settings
        // with its indexes).
        {{45}, &TfrmTable::Open, &TableScript, false},
        {{68}, &OpenEditor<TfrmRole, &TfrmRole::RolePolicy>, &TfrmRole::Script, false},
        {{46}, &OpenEditor<TfrmIndex, &TfrmIndex::IndexPolicy>, &TfrmIndex::Script},
        {{47}, &TfrmView::Open, &TfrmView::Script},
        {{57}, &OpenEditor<TfrmTrigger, &TfrmTrigger::TriggerPolicy>, &TfrmTrigger::Script},
        // The editor table's route opens a constraint on its definition whatever was asked.
        {{66}, &OpenEditor<TfrmConst, &TfrmConst::ConstPolicy>, &TfrmConst::Script, false},
        {{69}, &OpenEditor<TfrmTBS, &TfrmTBS::TBSPolicy>, &TfrmTBS::Script, false},
        {{127}, &OpenEditor<TfrmRule, &TfrmRule::RulePolicy>, &TfrmRule::Script, false},
        {{51, 52, 55}, &TfrmSource::Open, &TfrmSource::Script},
    };
    for (const TEditorKind &kind : kinds)
        for (int code : kind.Codes) {
            TScriptProc script = kind.Trailer ? WithTrailer(kind.Script) : kind.Script;
            if (StageOf(code) != TScriptStage::Definition)
                script = AtStage(StageOf(code), script);
            RegisterEditor(code, kind.Open, script);
        }
    // A table's facts (CatalogBatchLookup of code 45) can be read before a script loop begins.
    TScriptBatch::RegisterReadAhead(45, [](TkdConnForm *Owner) {
        return CatalogBatchReadAhead<TTableDef>(Owner, 45, &ReadTableDefBlockAhead);
    });
    // Definition documents of tables and views, which the connection window's reports write.
    RegisterDefinitionDocuments();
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
    // The windows of the connection window's selection commands: they read the selection
    // themselves, so only a selection at all is checked here.
    kdopeners::Register(QStringLiteral("TfrmMatrix"), [](const TOpenerArgs &a) -> QWidget * {
        if (!a.Owner || a.Owner->SelectedObjectCount() == 0)
            return nullptr;
        return TkdToolWindow::Open<TfrmMatrix>(a.Owner);
    });
    kdopeners::Register(QStringLiteral("TfrmComment"), [](const TOpenerArgs &a) -> QWidget * {
        if (!a.Owner || a.Owner->SelectedObjectCount() == 0)
            return nullptr;
        return TkdToolWindow::Open<TfrmComment>(a.Owner);
    });
    kdopeners::Register(QStringLiteral("TfrmGrant"), [](const TOpenerArgs &a) -> QWidget * {
        if (!a.Owner || a.Owner->SelectedObjectCount() == 0)
            return nullptr;
        return TkdToolWindow::Open<TfrmGrant>(a.Owner);
    });
    // The script-name table editor, opened by the script-output options dialog.
    kdopeners::Register(QStringLiteral("TfrmNameTable"), [](const TOpenerArgs &a) -> QWidget * {
        TfrmNameTable::ShowWindow(a.Owner);
        return nullptr;
    });
}
