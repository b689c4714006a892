/*
 * Describes the stored settings of sixteen option records as tables, and loads, saves and resets
 * the records by walking those tables. A row ties a stored value name to a member pointer, a kind
 * and a default; LoadRow, SaveRow and ResetRow visit the member pointer and choose the conversion
 * by the field's type. After a load or reset OptionRecordLoaded recomputes what has no row of its
 * own, so it has to follow the last row. The records are single shared instances reached through
 * Global(). The rest converts colours, date and time patterns, string lists and day numbers
 * between their stored form and Qt's.
 */
#include "core/kdsub_options.h"

#include "core/kdreg.h"
#include "core/kdreserve.h"
#include "core/kdsub_start.h"
#include "platform/db/dbfield.h"

#include <QGuiApplication>
#include <QPalette>
#include <cmath>

// ---------------------------------------------------------------------------------------
// Row builders: one line per stored value.
namespace {

// The default goes into the row's number as 1 or 0, since the rows keep Bool, Int and DateTime
// defaults in one numeric field; ResetRow and LoadRow turn it back with "!= 0".
template <class R, class F>
constexpr TOptionRow<R> Bool(const char *value, F R::*field, bool def)
{
    return {value, TOptionKind::Bool, field, def ? 1 : 0};
}

// F is deduced from the member pointer, so one builder serves int fields and enum fields alike;
// the readers cast the number back to F.
template <class R, class F>
constexpr TOptionRow<R> Int(const char *value, F R::*field, qint64 def)
{
    return {value, TOptionKind::Int, field, def};
}

// The row is filled by position, so the 0 is needed to fill the number slot before the default
// text and its base. The text is only the tail of the default: OptionDefaultText puts the folder
// named by base in front of it.
template <class R>
constexpr TOptionRow<R> Str(const char *value, QString R::*field, const char16_t *def = u"",
                            TDefaultBase base = TDefaultBase::None)
{
    return {value, TOptionKind::Str, field, 0, def, base};
}

// A list row carries no default. A reset clears the list, and a load without a stored text
// converts an empty string, which TextToList turns into an empty list.
template <class R>
constexpr TOptionRow<R> List(const char *value, QStringList R::*field)
{
    return {value, TOptionKind::List, field};
}

// The field is a plain QString like that of Str; only the kind Pass tells LoadRow and SaveRow to
// unscramble and scramble the text. Declaring such a field with Str would store it unchanged.
template <class R>
constexpr TOptionRow<R> Pass(const char *value, QString R::*field)
{
    return {value, TOptionKind::Pass, field};
}

// The default is a day number as DaysToDateTime reads it: 0 stands for 1899-12-30 00:00.
template <class R>
constexpr TOptionRow<R> DateTime(const char *value, QDateTime R::*field, qint64 days)
{
    return {value, TOptionKind::DateTime, field, days};
}

// A value read at start-up and never written back.
template <class R>
constexpr TOptionRow<R> ReadOnly(TOptionRow<R> row)
{
    // Only SaveOptionRecord looks at this flag. A load still reads the value and a reset still
    // sets its default.
    row.Written = false;
    return row;
}

// Rows hold the kind of folder, not its path. OptionDefaultText asks for the path each time a
// default is needed, so the static tables do not depend on the folders being known when they are
// built.
constexpr auto Doc = TDefaultBase::DocumentFolder;
constexpr auto App = TDefaultBase::AppDataFolder;

// The font that the stored defaults name; the controls map it to an installed font.
constexpr const char16_t *kGothic = u"ＭＳ ゴシック";

} // namespace

// ---------------------------------------------------------------------------------------
// The tables, rows in reading order.

template <>
std::span<const TOptionRow<TkdOption>> OptionTable<TkdOption>()
{
    using R = TkdOption;
    // The stored name and the field name often differ ("TypeTable" fills ShowTable, "TimeFormat"
    // fills TimeDelphi). The text is the key to values already saved, so a field can be renamed
    // freely, but a changed text no longer finds the old value.
    static const TOptionRow<R> rows[] = {
        Int("TreeSort", &R::TreeSort, 0),
        Bool("ShowLevel0", &R::ShowLevel0, true),
        Bool("ShowLevel1", &R::ShowLevel1, true),
        Bool("TypeTable", &R::ShowTable, true),
        Bool("TypeIndex", &R::ShowIndex, true),
        Bool("TypeView", &R::ShowView, true),
        Bool("TypeFunc", &R::ShowFunc, true),
        Bool("TypeType", &R::ShowType, true),
        Bool("TypeTrigger", &R::ShowTrigger, true),
        Bool("TypeRule", &R::ShowRule, true),
        Bool("TypeSeq", &R::ShowSeq, true),
        Bool("TypeConst", &R::ShowConst, true),
        Bool("UserFirst", &R::UserFirst, false),
        Bool("TreeData", &R::TreeData, false),
        Bool("Progress", &R::Progress, true),
        Bool("RowSelect", &R::RowSelect, false),
        Bool("DelErr", &R::DelErr, false),
        Bool("Find", &R::Find, true),
        Bool("FindAuto", &R::FindAuto, true),
        Int("OpenMode", &R::OpenMode, omDefine),
        Bool("DefaultAutoQuote", &R::DefaultAutoQuote, false),
        Bool("ShowDDL", &R::ShowDDL, false),
        Bool("CloseDDL", &R::CloseDDL, true),
        Bool("BackupData", &R::BackupData, true),
        Bool("ShowStorageSource", &R::ShowStorageSource, true),
        Bool("ShowColumnSource", &R::ShowColumnSource, true),
        Bool("SaveBeforeSource", &R::SaveBeforeSrc, false),
        Bool("SaveBeforeSrcDialog", &R::SaveBeforeSrcDialog, false),
        Bool("SaveBeforeSrcRenum", &R::SaveBeforeSrcRenum, false),
        Bool("SaveBeforeSrcHead", &R::SaveBeforeSrcHead, false),
        Str("SaveBeforeSrcDir", &R::SaveBeforeSrcDir, u"", App),
        Bool("SaveAfterSource", &R::SaveAfterSrc, false),
        Bool("SaveAfterSrcDialog", &R::SaveAfterSrcDialog, false),
        Bool("SaveAfterSrcRenum", &R::SaveAfterSrcRenum, false),
        Bool("SaveAfterSrcHead", &R::SaveAfterSrcHead, false),
        Str("SaveAfterSrcDir", &R::SaveAfterSrcDir, u"", App),
        Str("DataFontName", &R::DataFontName, kGothic),
        Int("DataFontSize", &R::DataFontSize, 10),
        Int("DataShowMode", &R::DataShowMode, 0),
        Int("DataColWidthV", &R::DataColWidthV, 30),
        Int("DataColWidthH", &R::DataColWidthH, 20),
        Bool("ShowWhereGrid", &R::ShowWhereGrid, true),
        Bool("WhereAutoQuote", &R::WhereAutoQuote, true),
        Int("DefTopRecord", &R::DefTopRecord, 1000),
        Str("DateFormat", &R::DateFormat, u"yyyy/MM/dd"),
        Str("TimeFormat", &R::TimeDelphi, u"HH:mm:ss"),
        Int("SQLBuf", &R::SQLBuf, 32),
        Bool("AddStripe", &R::AddStripe, true),
        Bool("UsePartial", &R::UsePartial, true),
        Str("DiagramFontName", &R::DiagramFontName, kGothic),
        Int("DiagramFontSize", &R::DiagramFontSize, 9),
        Str("GridFontName", &R::GridFontName, kGothic),
        Int("GridFontSize", &R::GridFontSize, 9),
        Int("PasteTitle", &R::PasteTitle, tmColumnName),
        Int("PasteColumn", &R::PasteColumn, 0),
        Bool("PasteDialog", &R::PasteDialog, false),
        Str("FileDir", &R::FileDir, u"", Doc),
        Str("ExcelDir", &R::ExcelDir, u"", Doc),
        Str("ScrExecDir", &R::ScrExecDir),
        Str("ExcelSheet", &R::ExcelSheet),
        Str("ExcelForm", &R::ExcelForm),
        Int("ExcelTop", &R::ExcelTop, 0),
        Int("ExcelLeft", &R::ExcelLeft, 0),
        Str("ExcelFormMatrix", &R::ExcelFormMatrix, u"xlsdef/kdmatrix.xls", App),
        Int("ExcelMatrixRow", &R::ExcelMatrixRow, 60),
        Int("ExcelMatrixCol", &R::ExcelMatrixCol, 30),
        Int("ExcelTitle", &R::ExcelTitle, tmColumnName),
        Int("ExcelMode", &R::ExcelMode, 0),
        Bool("ExcelRefresh", &R::ExcelRefresh, false),
        Bool("ExcelDialog", &R::ExcelDialog, false),
        Bool("UpdateToCommit", &R::UpdateToCommit, true),
        Bool("UpdateMode", &R::UpdateMode, true),
        Bool("ScriptCompDel", &R::ScriptCompDel, false),
        Bool("ScriptErrStop", &R::ScriptErrStop, false),
        Int("CrossLevel", &R::CrossLevel, 3),
        Int("DataGenCommit", &R::DataGenCommit, 50),
        Bool("CodeAssist", &R::CodeAssist, true),
        Bool("UserUpperName", &R::UseLowerName, true),
        Str("TempDir", &R::TempDir, u"temp/", App),
        ReadOnly(Str("ExcelExt", &R::ExcelExt)),
        ReadOnly(Bool("CLOB_TO_CHAR", &R::CLOB_TO_CHAR, false)),
        ReadOnly(Str("CharacterSet", &R::CharacterSet, u"UTF8")),
        ReadOnly(Int("ConnectTimeout", &R::ConnectTimeout, 30)),
        Int("Encoding", &R::Encoding, 2),
        List("AlertLogPas", &R::AlertLogPas),
        Int("IdxRebuild", &R::IdxRebuild, 20),
        Int("SleepTime", &R::SleepTime, 70),
        Str("NLS_LANG", &R::NLS_LANG),
    };
    // The caller gets a view, not a copy. It stays valid because the array is static; with an
    // ordinary local array the span would point to dead storage.
    return rows;
}

template <>
std::span<const TOptionRow<TkdPrintOption>> OptionTable<TkdPrintOption>()
{
    using R = TkdPrintOption;
    // The margin rows fill fields with an MM prefix that the stored names lack; both sides have to
    // be kept when a row is changed.
    static const TOptionRow<R> rows[] = {
        Int("Orientation", &R::Orientation, poPortrait),
        Int("LeftMargin", &R::MMLeftMargin, 20),
        Int("TopMargin", &R::MMTopMargin, 20),
        Int("RightMargin", &R::MMRightMargin, 20),
        Int("BottomMargin", &R::MMBottomMargin, 20),
        Str("FontName", &R::FontName, kGothic),
        Int("FontSize", &R::FontSize, 10),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TScriptOption>> OptionTable<TScriptOption>()
{
    using R = TScriptOption;
    // Two stored names here differ from their fields in more than spelling: "SubDir" fills Dir and
    // "Schema" fills Owner.
    static const TOptionRow<R> rows[] = {
        Bool("OneScript", &R::OneScript, false),
        Bool("SubDir", &R::Dir, false),
        Bool("SameName", &R::SameName, true),
        Str("Path", &R::Path, u"", Doc),
        List("NameTable", &R::NameTable),
        Int("Schema", &R::Owner, 1),
        Bool("Index", &R::Index, false),
        Bool("Insert", &R::Insert, false),
        Int("InsertMode", &R::InsertMode, 0),
        Bool("Storage", &R::Storage, true),
        Bool("ViewCol", &R::ViewCol, true),
        Bool("Grant", &R::Grant, false),
        Int("GrantMode", &R::GrantMode, 0),
        Bool("NullLine", &R::NullLine, false),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TFormatOption>> OptionTable<TFormatOption>()
{
    using R = TFormatOption;
    static const TOptionRow<R> rows[] = {
        Int("Indent", &R::Indent, 4),
        Int("ItemReturn", &R::ItemReturn, 0),
        Int("ReservePos", &R::ReservePos, 0),
        Int("CommaPos", &R::CommaPos, 0),
        Int("AndPos", &R::AndPos, 0),
        Int("ReserveTrans", &R::ReserveTrans, 0),
        Int("ItemTrans", &R::ItemTrans, 2),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TExpOption>> OptionTable<TExpOption>()
{
    using R = TExpOption;
    // "Schema" and "Owner" are two separate switches in this table, unlike in the script table,
    // where "Schema" is the stored name of the Owner field.
    static const TOptionRow<R> rows[] = {
        // The default format is the plain one, an SQL script.
        Str("FileName", &R::ExpFile, u"bkupdat.sql", Doc),
        Str("UserID", &R::UserID),
        Str("ExpPgm", &R::ExpPgm),
        Bool("Background", &R::Background, false),
        Str("LogFile", &R::LogFile, u"psql_bkup.log", Doc),
        Int("Format", &R::Format, 0),
        Str("Compres", &R::Compres),
        Str("Encoding", &R::Encoding),
        Str("RoleName", &R::RoleName),
        Bool("PreData", &R::PreData, false),
        Bool("SecData", &R::SecData, false),
        Bool("PostData", &R::PostData, false),
        Bool("Data", &R::Data, false),
        Bool("Schema", &R::Schema, false),
        Bool("Blobs", &R::Blobs, false),
        Bool("Owner", &R::Owner, false),
        Bool("Grants", &R::Grants, false),
        Bool("Tablespaces", &R::Tablespaces, false),
        Bool("UnlogTbl", &R::UnlogTbl, false),
        Bool("Securitylbl", &R::Securitylbl, false),
        Bool("CreateDataBase", &R::CreateDataBase, false),
        Bool("DropDataBase", &R::DropDataBase, false),
        Bool("ColumnInserts", &R::ColumnInserts, false),
        Bool("Inserts", &R::Inserts, false),
        Bool("Trigger", &R::Trigger, false),
        Bool("DollarQuoting", &R::DollarQuoting, false),
        Bool("Authorization", &R::Authorization, false),
        Bool("Oid", &R::Oid, false),
        Bool("Quote", &R::Quote, false),
        Bool("Serializable", &R::Serializable, false),
        Str("TimeOutMil", &R::TimeOutMil),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TImpOption>> OptionTable<TImpOption>()
{
    using R = TImpOption;
    // Several value names, such as "FileName", "UserID" and "LogFile", also occur in the export
    // table. The two records stay apart only because OptionKey gives them different keys.
    static const TOptionRow<R> rows[] = {
        Str("FileName", &R::ImpFile, u"bkupdat.dmp", Doc),
        Str("UserID", &R::UserID),
        Int("Format", &R::Format, 0),
        Int("Mode", &R::Mode, 0),
        Str("JobNo", &R::JobNo),
        Str("RoleName", &R::RoleName),
        Bool("PreData", &R::PreData, false),
        Bool("SecData", &R::SecData, false),
        Bool("PostData", &R::PostData, false),
        Bool("Data", &R::Data, false),
        Bool("Schema", &R::Schema, false),
        Bool("Owner", &R::Owner, false),
        Bool("Grants", &R::Grants, false),
        Bool("Tablespaces", &R::Tablespaces, false),
        Bool("Securitylbl", &R::Securitylbl, false),
        Bool("CreateDataBase", &R::CreateDataBase, false),
        Bool("Clean", &R::Clean, false),
        Bool("Transaction", &R::Transaction, false),
        Bool("Trigger", &R::Trigger, false),
        Bool("NoData", &R::NoData, false),
        Bool("Authorization", &R::Authorization, false),
        Bool("Error", &R::Error, false),
        Str("ImpPgm", &R::ImpPgm),
        Str("LogFile", &R::LogFile, u"psql_res.log", Doc),
        Str("SchemaList", &R::SchemaList),
        Str("TableList", &R::TableList),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TLoadOption>> OptionTable<TLoadOption>()
{
    using R = TLoadOption;
    // The rows come in two groups, names ending in "To" with Output and names ending in "From"
    // with Input. The defaults of the pairs agree except for the Oid switch, which is off for "To"
    // and on for "From".
    static const TOptionRow<R> rows[] = {
        Str("SaveDir", &R::SaveDir, u"", Doc),
        Str("DataFile", &R::DataFile),
        Int("Output", &R::Output, 0),
        Int("FormatTo", &R::FormatTo, 0),
        Str("EncodingTo", &R::EncodingTo),
        Str("DelimiterTo", &R::DelimiterTo),
        Str("NullTo", &R::NullTo),
        Bool("OidTo", &R::OidTo, false),
        Bool("HeaderTo", &R::HeaderTo, true),
        Bool("ForceQuote", &R::ForceQuote, true),
        Str("QuoteTo", &R::QuoteTo),
        Str("EscapeTo", &R::EscapeTo),
        Int("Input", &R::Input, 0),
        Int("FormatFrom", &R::FormatFrom, 0),
        Str("EncodingFrom", &R::EncodingFrom),
        Str("DelimiterFrom", &R::DelimiterFrom),
        Str("NullFrom", &R::NullFrom),
        Bool("OidFrom", &R::OidFrom, true),
        Bool("HeaderFrom", &R::HeaderFrom, true),
        Bool("ForceNotNull", &R::ForceNotNull, true),
        Str("QuoteFrom", &R::QuoteFrom),
        Str("EscapeFrom", &R::EscapeFrom),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TCompOption>> OptionTable<TCompOption>()
{
    using R = TCompOption;
    static const TOptionRow<R> rows[] = {
        Bool("Equrl", &R::Equrl, true),
        Bool("NotEqurl", &R::NotEqurl, true),
        Bool("Only1", &R::Only1, true),
        Bool("Only2", &R::Only2, true),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TPerformOption>> OptionTable<TPerformOption>()
{
    using R = TPerformOption;
    // The default day number 0 gives 1899-12-30 00:00, a valid date-time, so code that wants to
    // know whether a time was ever stored cannot test isValid() for it.
    static const TOptionRow<R> rows[] = {
        DateTime("LastAutoSave", &R::LastAutoSave, 0),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TExpdpOption>> OptionTable<TExpdpOption>()
{
    using R = TExpdpOption;
    // The file names here have no base folder, so their defaults are the bare names "EXPDPDAT.DMP"
    // and "EXPDP.LOG", not paths as in the EXPORT table.
    static const TOptionRow<R> rows[] = {
        Str("ExpdpDirObj", &R::ExpdpDirObj),
        Str("FileName", &R::ExpdpFile, u"EXPDPDAT.DMP"),
        Str("UserID", &R::UserID),
        Pass("Pass", &R::Pass),
        Bool("Grants", &R::Grants, true),
        Bool("Indexes", &R::Indexes, true),
        Bool("Rows", &R::Rows, true),
        Bool("Constraints", &R::Constraints, true),
        Str("ExpPgm", &R::ExpPgm),
        Bool("Background", &R::Background, false),
        Str("ExpdpLogDirObj", &R::ExpdpLogDirObj),
        Str("LogFile", &R::LogFile, u"EXPDP.LOG"),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TImpdpOption>> OptionTable<TImpdpOption>()
{
    using R = TImpdpOption;
    // The default "FileName" equals that of the table above, so with untouched settings both
    // records name the same file. Change the two together.
    static const TOptionRow<R> rows[] = {
        Str("ImpdpDirObj", &R::ImpdpDirObj),
        Str("FileName", &R::ImpFile, u"EXPDPDAT.DMP"),
        Str("UserID", &R::UserID),
        Pass("Pass", &R::Pass),
        Bool("Grants", &R::Grants, true),
        Bool("Indexes", &R::Indexes, true),
        Bool("Rows", &R::Rows, true),
        Bool("Constraints", &R::Constraints, true),
        Str("ImpdpInfoDirObj", &R::ImpdpInfoDirObj),
        Str("IndexFile", &R::IndexFile),
        Bool("Ignore", &R::Ignore, false),
        Int("IgnoreItem", &R::IgnoreItem, 0),
        Bool("Destroy", &R::Destroy, false),
        Str("ImpPgm", &R::ImpPgm),
        Bool("Background", &R::Background, false),
        Str("ImpdpLogDirObj", &R::ImpdpLogDirObj),
        Str("LogFile", &R::LogFile, u"IMPDP.LOG"),
        Str("UserList", &R::UserList),
        Str("TableList", &R::TableList),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TStatsOption>> OptionTable<TStatsOption>()
{
    using R = TStatsOption;
    static const TOptionRow<R> rows[] = {
        Str("STATSPACK", &R::StatsPack),
        Str("REPORT", &R::Report, u"REPORT.LST", Doc),
        Str("PURGE", &R::Purge),
        Str("TRUNCATE", &R::Truncate),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TTrcOption>> OptionTable<TTrcOption>()
{
    using R = TTrcOption;
    // PlanPass is a Pass row and goes through the scrambling pair. The default of TrcPgm is built
    // from the client home folder, and its tail brings its own leading slash.
    static const TOptionRow<R> rows[] = {
        List("Path", &R::Path),
        Bool("TKPROF", &R::TKProf, false),
        Bool("Explan", &R::ExplainPlan, true),
        Str("PlanUser", &R::PlanUserID),
        Pass("PlanPass", &R::PlanPass),
        Str("PlanTable", &R::PlanTable),
        Bool("Aggregate", &R::Aggregate, true),
        Bool("Sys", &R::Sys, false),
        Str("Sort", &R::Sort),
        Str("Print", &R::Print),
        Str("TrcPgm", &R::TrcPgm, u"/BIN/TKPROF.EXE", TDefaultBase::ClientHome),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TLockOption>> OptionTable<TLockOption>()
{
    using R = TLockOption;
    static const TOptionRow<R> rows[] = {
        List("AlertPath", &R::AlertPath),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TDBTestOption>> OptionTable<TDBTestOption>()
{
    using R = TDBTestOption;
    static const TOptionRow<R> rows[] = {
        Int("Session", &R::Session, 10),
        Int("SpanTime", &R::SpanTime, 0),
        Str("UserId", &R::UserId),
        Str("Password", &R::Password),
        Bool("Error", &R::Error, true),
    };
    return rows;
}

template <>
std::span<const TOptionRow<TkdEditorSettings>> OptionTable<TkdEditorSettings>()
{
    using R = TkdEditorSettings;
    // Colours are stored as integers with red in the lowest byte: 0x00FF0000 for the reserved
    // words is blue and 0x00008000 for comments is green. clNone in a mark's colour also hides
    // that mark, see ApplyFixedSettings.
    static const TOptionRow<R> rows[] = {
        Str("FontName", &R::FontName, kGothic),
        Int("FontSize", &R::FontSize, 12),
        Int("FontColor", &R::FontColor, clWindowText),
        Int("Color", &R::Color, clWindow),
        Bool("AutoIndent", &R::CaretAutoIndent, false),
        Bool("BackSpaceUnIndent", &R::CaretBackSpaceUnIndent, false),
        Bool("FreeCaret", &R::CaretFreeCaret, false),
        Bool("InTab", &R::CaretInTab, false),
        Bool("NextLine", &R::CaretNextLine, true),
        Bool("TabIndent", &R::CaretTabIndent, false),
        Bool("SoftTab", &R::CaretSoftTab, false),
        Int("TabSize", &R::CaretTabSpaceCount, 8),
        Bool("SelMove", &R::CaretSelMove, true),
        Bool("ShowRecNo", &R::LeftbarVisible, true),
        Bool("ShowRuler", &R::RulerVisible, true),
        Int("RulerSize", &R::RulerGaugeRange, 10),
        Int("EOFColor", &R::EofMarkColor, clNone),
        Int("CRColor", &R::RetMarkColor, 0x00808000),
        Int("ULColor", &R::UnderlineColor, clNone),
        Int("TABColor", &R::TabMarkColor, 0x00C0C0C0),
        Int("SemiSpaceColor", &R::SemiSpaceMarkColor, clNone),
        Int("SpaceColor", &R::SpaceMarkColor, 0x00C0C0C0),
        Int("CommentColor", &R::CommentColor, 0x00008000),
        Int("CommentBkColor", &R::CommentBkColor, clNone),
        Int("ConstColor", &R::StrColor, clNone),
        Int("ConstBkColor", &R::StrBkColor, clNone),
        Int("ReserveColor", &R::ReserveColor, 0x00FF0000),
        Int("ReserveBkColor", &R::ReserveBkColor, clNone),
        Int("SearchColor", &R::HitColor, clNone),
        Int("SearchBkColor", &R::HitBkColor, 0x00C0C0C0),
    };
    return rows;
}

// The key under which a record's values are kept, distinct for each record type. It has to be,
// because value names repeat between the tables and records sharing a key would overwrite each
// other's values. LoadOptionRecord and SaveOptionRecord do not use it themselves; they hand reg
// value names only.
template <> const char *OptionKey<TkdOption>() { return ""; }
template <> const char *OptionKey<TkdPrintOption>() { return "PRINTOPTION"; }
template <> const char *OptionKey<TScriptOption>() { return "TEXTOUT"; }
template <> const char *OptionKey<TFormatOption>() { return "FORMAT"; }
template <> const char *OptionKey<TExpOption>() { return "EXPORT"; }
template <> const char *OptionKey<TImpOption>() { return "IMPORT"; }
template <> const char *OptionKey<TLoadOption>() { return "LOADER"; }
template <> const char *OptionKey<TCompOption>() { return "COMP"; }
template <> const char *OptionKey<TPerformOption>() { return "PERFORM"; }
template <> const char *OptionKey<TExpdpOption>() { return "EXPORT_DP"; }
template <> const char *OptionKey<TImpdpOption>() { return "IMPORT_DP"; }
template <> const char *OptionKey<TStatsOption>() { return "STATSPACK"; }
template <> const char *OptionKey<TTrcOption>() { return "TRACE"; }
template <> const char *OptionKey<TLockOption>() { return "LOCK"; }
template <> const char *OptionKey<TDBTestOption>() { return "DBTEST"; }
template <> const char *OptionKey<TkdEditorSettings>() { return "EDITOR"; }

// ---------------------------------------------------------------------------------------
// Defaults

QString OptionDefaultText(const char16_t *text, TDefaultBase base)
{
    // Folder and tail are joined without adding a separator. The document and application data
    // tails start with a name ("temp/", "bkupdat.sql"), so those folder texts must end with a
    // separator, while the client home tail starts with "/".
    const QString tail = QString::fromUtf16(text);
    switch (base) {
    case TDefaultBase::None: return tail;
    case TDefaultBase::DocumentFolder: return DocumentFolder() + tail;
    case TDefaultBase::AppDataFolder: return AppDataFolder() + tail;
    case TDefaultBase::ClientHome: return ClientHomeFolder() + tail;
    }
    // Reached only for a value outside the enumerators; the switch has no default label, so a
    // compiler can still warn when a new base is not handled.
    return tail;
}

namespace {

// Puts one field back to its row's default without touching the registry. The lambda is compiled
// once for each member pointer type the row can hold, and the tests on F pick the one assignment
// that fits.
template <class R>
void ResetRow(R &record, const TOptionRow<R> &row)
{
    std::visit(
        [&](auto member) {
            // The reference is to the field inside record, so the assignments below change the
            // record itself.
            auto &field = record.*member;
            using F = std::remove_reference_t<decltype(field)>;
            // The chain has no final else: a field type that matches no branch compiles and is
            // silently left alone. A new type needs a branch here and in LoadRow and SaveRow.
            if constexpr (std::is_same_v<F, bool>)
                field = row.DefaultNumber != 0;
            else if constexpr (std::is_same_v<F, int> || std::is_enum_v<F>)
                field = static_cast<F>(row.DefaultNumber);
            else if constexpr (std::is_same_v<F, QString>)
                field = OptionDefaultText(row.DefaultText, row.DefaultBase);
            else if constexpr (std::is_same_v<F, QStringList>)
                field.clear();
            else if constexpr (std::is_same_v<F, QDateTime>)
                field = DaysToDateTime(static_cast<double>(row.DefaultNumber));
        },
        row.Field);
}

} // namespace

// What is derived from the stored values after every load and reset.
template <class R>
void OptionRecordLoaded(R &) {}
// Overload resolution prefers these two plain functions to the empty template above, so only these
// records get extra work. TimeOracle has no row; it is derived from TimeDelphi, the default
// "HH:mm:ss" giving "hh24:mi:ss". Code that changes TimeDelphi by hand has to refresh it too.
void OptionRecordLoaded(TkdOption &r) { r.TimeOracle = TimeOracleFormat(r.TimeDelphi); }
// Needs the colours already in place, since the visibility flags and the block comment colours are
// taken from them.
void OptionRecordLoaded(TkdEditorSettings &r) { r.ApplyFixedSettings(); }

// Sets every field that has a row, then the derived ones. Fields with neither a row nor a
// derivation keep the value they had.
template <class R>
void ResetOptionRecord(R &record)
{
    for (const TOptionRow<R> &row : OptionTable<R>())
        ResetRow(record, row);
    // Must stay after the loop: run earlier, it would derive from the old values.
    OptionRecordLoaded(record);
}

namespace {

// Reads one value into its field and passes the row's default to the registry as the fallback, so
// a load without stored values gives the same row values as a reset, Pass rows aside.
template <class R>
void LoadRow(TkdRegistry &reg, R &record, const TOptionRow<R> &row)
{
    const QString name = QLatin1String(row.Value);
    std::visit(
        [&](auto member) {
            auto &field = record.*member;
            using F = std::remove_reference_t<decltype(field)>;
            if constexpr (std::is_same_v<F, bool>) {
                // The default is kept as a number in the row and becomes a bool again here.
                field = reg.GetBool(name, row.DefaultNumber != 0);
            } else if constexpr (std::is_same_v<F, int> || std::is_enum_v<F>) {
                // Enum fields are stored as plain integers, so the numeric values of their
                // enumerators are part of the stored format. Renumbering them changes the meaning
                // of saved settings.
                field = static_cast<F>(reg.GetInteger(name, static_cast<int>(row.DefaultNumber)));
            } else if constexpr (std::is_same_v<F, QString>) {
                // Text and password rows have the same field type, so the kind has to decide. A
                // password falls back to an empty text and ignores the row's default text and
                // base.
                if (row.Kind == TOptionKind::Pass)
                    field = UnscramblePassword(reg.GetString(name, QString()));
                else
                    field = reg.GetString(name, OptionDefaultText(row.DefaultText, row.DefaultBase));
            } else if constexpr (std::is_same_v<F, QStringList>) {
                // A list is stored as one text with line ends; ListToText in SaveRow is the
                // counterpart.
                field = TextToList(reg.GetString(name, QString()));
            } else if constexpr (std::is_same_v<F, QDateTime>) {
                // The fallback is converted exactly as in ResetRow, so both paths agree on the
                // default.
                field = reg.GetDateTime(name, DaysToDateTime(static_cast<double>(row.DefaultNumber)));
            }
        },
        row.Field);
}

// Writes one field in the form LoadRow reads. The two must be changed together, or saved settings
// no longer read back as they were.
template <class R>
void SaveRow(TkdRegistry &reg, const R &record, const TOptionRow<R> &row)
{
    const QString name = QLatin1String(row.Value);
    std::visit(
        [&](auto member) {
            // The record is const here, so the field's type carries const as well. F has to drop
            // it together with the reference: "const bool" would not match bool, and no branch
            // would write anything.
            const auto &field = record.*member;
            using F = std::remove_cvref_t<decltype(field)>;
            // The order of the type tests is that of LoadRow. ScramblePassword in the text branch
            // pairs with UnscramblePassword there, and only Pass rows go through it.
            if constexpr (std::is_same_v<F, bool>)
                reg.WriteBool(name, field);
            else if constexpr (std::is_same_v<F, int> || std::is_enum_v<F>)
                reg.WriteInteger(name, static_cast<int>(field));
            else if constexpr (std::is_same_v<F, QString>)
                reg.WriteString(name, row.Kind == TOptionKind::Pass ? ScramblePassword(field) : field);
            else if constexpr (std::is_same_v<F, QStringList>)
                reg.WriteString(name, ListToText(field));
            else if constexpr (std::is_same_v<F, QDateTime>)
                reg.WriteDateTime(name, field);
        },
        row.Field);
}

} // namespace

// Fills the record from the values reg can reach at the moment. It does not open a key itself, so
// reg has to stand at the record's key before the call. Fields without a row are not reset first.
template <class R>
void LoadOptionRecord(TkdRegistry &reg, R &record)
{
    for (const TOptionRow<R> &row : OptionTable<R>())
        LoadRow(reg, record, row);
    // Runs once after the last row, because a derived value may depend on several stored ones, as
    // the block comment entry does on two colours.
    OptionRecordLoaded(record);
}

// Walks the same table as the load. Derived fields such as TimeOracle and the visibility flags
// have no row and are therefore not stored; they are recomputed at the next load.
template <class R>
void SaveOptionRecord(TkdRegistry &reg, const R &record)
{
    // Rows marked by ReadOnly are passed over, so a value such as "ConnectTimeout" keeps whatever
    // the registry holds, even if the field was changed meanwhile.
    for (const TOptionRow<R> &row : OptionTable<R>())
        if (row.Written)
            SaveRow(reg, record, row);
}

// The template bodies stand in this source file, so other files can link only against the
// instances created here. A new record type needs an entry in this list as well as a table, a key,
// a Reset, a Global and a place in ResetAllOptions and ClearAllOptions.
#define KD_INSTANTIATE(R)                                                                  \
    template void ResetOptionRecord<R>(R &);                                               \
    template void LoadOptionRecord<R>(TkdRegistry &, R &);                                 \
    template void SaveOptionRecord<R>(TkdRegistry &, const R &);
KD_INSTANTIATE(TkdOption)
KD_INSTANTIATE(TkdPrintOption)
KD_INSTANTIATE(TScriptOption)
KD_INSTANTIATE(TFormatOption)
KD_INSTANTIATE(TExpOption)
KD_INSTANTIATE(TImpOption)
KD_INSTANTIATE(TLoadOption)
KD_INSTANTIATE(TCompOption)
KD_INSTANTIATE(TPerformOption)
KD_INSTANTIATE(TExpdpOption)
KD_INSTANTIATE(TImpdpOption)
KD_INSTANTIATE(TStatsOption)
KD_INSTANTIATE(TTrcOption)
KD_INSTANTIATE(TLockOption)
KD_INSTANTIATE(TDBTestOption)
KD_INSTANTIATE(TkdEditorSettings)
#undef KD_INSTANTIATE

void TkdOption::Reset()
{
    *this = TkdOption();
    // Comes after the assignment, which gives fields without a row their constructor values too;
    // in the reverse order the assignment would wipe out the table defaults.
    ResetOptionRecord(*this);
}
// Unlike TkdOption::Reset, this and the following methods do not assign a fresh record first, so a
// field that has no row and is not derived survives the reset.
void TkdPrintOption::Reset() { ResetOptionRecord(*this); }
void TScriptOption::Reset() { ResetOptionRecord(*this); }
void TFormatOption::Reset() { ResetOptionRecord(*this); }
void TExpOption::Reset() { ResetOptionRecord(*this); }
void TImpOption::Reset() { ResetOptionRecord(*this); }
void TLoadOption::Reset() { ResetOptionRecord(*this); }
void TCompOption::Reset() { ResetOptionRecord(*this); }
void TPerformOption::Reset() { ResetOptionRecord(*this); }
void TExpdpOption::Reset() { ResetOptionRecord(*this); }
void TImpdpOption::Reset() { ResetOptionRecord(*this); }
void TStatsOption::Reset() { ResetOptionRecord(*this); }
void TTrcOption::Reset() { ResetOptionRecord(*this); }
void TLockOption::Reset() { ResetOptionRecord(*this); }
void TDBTestOption::Reset() { ResetOptionRecord(*this); }
void TkdEditorSettings::Reset() { ResetOptionRecord(*this); }

// Sets the editor properties that have no row in the table: fixed ones, and those that follow from
// stored colours. It runs after each load and reset through OptionRecordLoaded; code that changes
// a colour directly must call it again, or the flags and Brackets keep the old state.
void TkdEditorSettings::ApplyFixedSettings()
{
    FontFixedPitch = true;
    CaretAutoCursor = true;
    CaretLockScroll = false;
    CaretKeepCaret = true;
    ImagebarVisible = false;
    LeftbarLeftMargin = 2;
    LeftbarRightMargin = 2;
    LeftbarColumn = 5;
    LeftbarBkColor = clBtnFace;
    ScrollBars = ssBoth;
    // A mark is shown exactly when its colour is not clNone; there is no stored on/off value. With
    // the defaults the end-of-file mark is hidden (clNone) and the line-end mark is shown
    // (0x00808000).
    EofMarkVisible = EofMarkColor != clNone;
    RetMarkVisible = RetMarkColor != clNone;
    UnderlineVisible = UnderlineColor != clNone;
    TabMarkVisible = TabMarkColor != clNone;
    SemiSpaceMarkVisible = SemiSpaceMarkColor != clNone;
    SpaceMarkVisible = SpaceMarkColor != clNone;
    MarginLeft = 2;
    // The comment sign and the two quote characters are those of SQL; they are set here on each
    // load and cannot be changed through stored settings.
    Commenter = QStringLiteral("--");
    Quotation = QStringLiteral("'");
    DoubleQuotation = QStringLiteral("\"");
    // Block comments are coloured like line comments.
    Brackets = {TkdEditorBracket{QStringLiteral("/*"), QStringLiteral("*/"), CommentColor,
                                 CommentBkColor}};
    // Rebuilt from the keyword list on every load and reset, so words added to this list elsewhere
    // are lost at the next one.
    ReserveWordList = UniqueWordsCaseInsensitive(KeywordList());
}

// Gives all sixteen shared records their table defaults in memory; nothing is written to the
// registry. A record missing from this list would keep its old values.
void ResetAllOptions()
{
    // Goes through TkdOption::Reset, not ResetOptionRecord, so that the fields without a row are
    // renewed too.
    TkdOption::Global().Reset();
    TkdPrintOption::Global().Reset();
    TScriptOption::Global().Reset();
    TFormatOption::Global().Reset();
    TExpOption::Global().Reset();
    TImpOption::Global().Reset();
    TLoadOption::Global().Reset();
    TCompOption::Global().Reset();
    TPerformOption::Global().Reset();
    TExpdpOption::Global().Reset();
    TImpdpOption::Global().Reset();
    TStatsOption::Global().Reset();
    TTrcOption::Global().Reset();
    TLockOption::Global().Reset();
    TDBTestOption::Global().Reset();
    TkdEditorSettings::Global().Reset();
}

// Replaces each shared record with a newly constructed one. Unlike ResetAllOptions it does not
// read the tables or run OptionRecordLoaded, so the fields hold what their constructors give, not
// the table defaults.
void ClearAllOptions()
{
    // Assigns into the existing instance, so references obtained from Global() earlier stay valid
    // and see the new values.
    TkdOption::Global() = TkdOption();
    TkdPrintOption::Global() = TkdPrintOption();
    TScriptOption::Global() = TScriptOption();
    TFormatOption::Global() = TFormatOption();
    TExpOption::Global() = TExpOption();
    TImpOption::Global() = TImpOption();
    TLoadOption::Global() = TLoadOption();
    TCompOption::Global() = TCompOption();
    TPerformOption::Global() = TPerformOption();
    TExpdpOption::Global() = TExpdpOption();
    TImpdpOption::Global() = TImpdpOption();
    TStatsOption::Global() = TStatsOption();
    TTrcOption::Global() = TTrcOption();
    TLockOption::Global() = TLockOption();
    TDBTestOption::Global() = TDBTestOption();
    TkdEditorSettings::Global() = TkdEditorSettings();
}

// ---------------------------------------------------------------------------------------
// Colours

namespace {

// System colour indexes of the stored form and the palette roles that stand for them.
struct TSystemColor {
    // The low byte of a stored system colour, compared in TColorToQColor.
    int Index;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};
// Several indexes may share a role (1 and 4 both give Window), so the table works in one direction
// only and a palette colour cannot be traced back to its index.
constexpr TSystemColor kSystemColors[] = {
    {1, QPalette::Active, QPalette::Window},            // desktop
    {4, QPalette::Active, QPalette::Window},            // menu
    {5, QPalette::Active, QPalette::Base},              // window
    {7, QPalette::Active, QPalette::WindowText},        // menu text
    {8, QPalette::Active, QPalette::Text},              // window text
    {13, QPalette::Active, QPalette::Highlight},
    {14, QPalette::Active, QPalette::HighlightedText},
    {15, QPalette::Active, QPalette::Button},           // button face
    {16, QPalette::Active, QPalette::Mid},              // button shadow
    {17, QPalette::Disabled, QPalette::Text},           // grey text
    {18, QPalette::Active, QPalette::ButtonText},
    {20, QPalette::Active, QPalette::Light},            // button highlight
    {23, QPalette::Active, QPalette::ToolTipText},      // info text
    {24, QPalette::Active, QPalette::ToolTipBase},      // info background
};

} // namespace

// Turns a stored colour into one Qt can paint with. The top byte decides: 0 means plain red, green
// and blue, 0xFF means a system colour looked up in the palette. Any other top byte, or an index
// not in the table, gives an invalid QColor, so callers should check isValid().
QColor TColorToQColor(TColor color)
{
    // The unsigned copy keeps the shifts and mask tests below free of sign effects when the top
    // bit is set.
    const quint32 c = static_cast<quint32>(color);
    if ((c & 0xFF000000u) == 0)
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    // For 0xFF000008 the index is 8, which gives the palette's active Text colour. The palette is
    // asked at each call, so the result follows a change of the application's palette.
    if ((c & 0xFF000000u) == 0xFF000000u) {
        const int index = static_cast<int>(c & 0xFF);
        for (const TSystemColor &s : kSystemColors)
            if (s.Index == index)
                return QGuiApplication::palette().color(s.Group, s.Role);
    }
    return QColor();
}

// The reverse for plain colours: red goes to the low byte, so QColor(255, 128, 0) becomes
// 0x000080FF. Alpha is dropped. A system colour converted to QColor and back comes out as the
// fixed RGB value it had at that moment and no longer follows the palette.
TColor QColorToTColor(const QColor &color)
{
    // An invalid colour carries no usable components; clNone keeps "no colour" distinct from
    // black, which is 0.
    if (!color.isValid())
        return clNone;
    return static_cast<TColor>(static_cast<quint32>(color.red()) | (static_cast<quint32>(color.green()) << 8)
                               | (static_cast<quint32>(color.blue()) << 16));
}

// ---------------------------------------------------------------------------------------
// Global instances (created on first use, live until the program ends).

#define KD_GLOBAL_RECORD(R)                                                                \
    R &R::Global()                                                                         \
    {                                                                                      \
        static R instance;                                                                 \
        return instance;                                                                   \
    }
// Each instance starts with its constructor's values only. The table defaults or stored values
// arrive with Reset or LoadOptionRecord, so one of them has to run before the settings are relied
// on.
KD_GLOBAL_RECORD(TkdOption)
KD_GLOBAL_RECORD(TkdPrintOption)
KD_GLOBAL_RECORD(TScriptOption)
KD_GLOBAL_RECORD(TFormatOption)
KD_GLOBAL_RECORD(TExpOption)
KD_GLOBAL_RECORD(TImpOption)
KD_GLOBAL_RECORD(TLoadOption)
KD_GLOBAL_RECORD(TCompOption)
KD_GLOBAL_RECORD(TPerformOption)
KD_GLOBAL_RECORD(TExpdpOption)
KD_GLOBAL_RECORD(TImpdpOption)
KD_GLOBAL_RECORD(TStatsOption)
KD_GLOBAL_RECORD(TTrcOption)
KD_GLOBAL_RECORD(TLockOption)
KD_GLOBAL_RECORD(TDBTestOption)
KD_GLOBAL_RECORD(TkdEditorSettings)
#undef KD_GLOBAL_RECORD

// ---------------------------------------------------------------------------------------
// Formats, lists and date-times

QString TimeOracleFormat(const QString &timeDelphi)
{
    // Works on a copy by plain text replacement, ignoring case: "HH:nn:ss" becomes "hh24:mi:ss".
    // Both "mm" and "nn" turn into "mi", since in a time pattern both mean minutes.
    QString s = timeDelphi;
    s.replace(QStringLiteral("hh"), QStringLiteral("hh24"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("mm"), QStringLiteral("mi"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("nn"), QStringLiteral("mi"), Qt::CaseInsensitive);
    return s;
}

// Translates a date or time pattern letter by letter, reading runs of one letter as a unit:
// "yyyy/mm/dd hh:nn:ss" becomes "yyyy/MM/dd HH:mm:ss". The main difficulty is "m", which means
// month or minute by its position, while Qt tells them apart by case.
QString DelphiToQtFormat(const QString &format)
{
    QString out;
    const qsizetype n = format.size();
    // True once an hour has been read and until a year, month, day or minute follows. Separators
    // and seconds leave it alone, so in "hh:mm" the colon does not hide the hour from "mm".
    bool lastWasHour = false;
    // Length of the run of the same letter starting at i, ignoring case, so "Mm" counts as 2. It
    // is at least 1, which guarantees that the main loop moves on.
    auto run = [&](qsizetype i) {
        const QChar c = format.at(i).toLower();
        qsizetype j = i;
        while (j < n && format.at(j).toLower() == c)
            ++j;
        return j - i;
    };
    // Writes text that Qt must not interpret, in single quotes with inner quotes doubled: o'clock
    // becomes 'o''clock'. Empty text is left out, because Qt would read a bare pair of quotes as
    // one quote character.
    auto literal = [&](const QString &text) {
        if (text.isEmpty())
            return;
        QString t = text;
        t.replace(QLatin1Char('\''), QStringLiteral("''"));
        out += QLatin1Char('\'') + t + QLatin1Char('\'');
    };
    // The step is left out of the loop head on purpose of the body: each branch advances i by the
    // length it used, quoted text and am/pm marks included.
    for (qsizetype i = 0; i < n;) {
        const QChar ch = format.at(i);
        const QChar c = ch.toLower();
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            // Looks for the same quote character that opened the text, so the other kind may stand
            // inside it.
            const qsizetype end = format.indexOf(ch, i + 1);
            // Without a closing quote the rest of the pattern is taken as literal text, and i then
            // lands behind the end and stops the loop.
            const qsizetype stop = end < 0 ? n : end;
            literal(format.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        // The am/pm forms have to be tested before the single letters; otherwise the "a" would
        // become literal text and the "m" after it a month or minute.
        if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += QStringLiteral("AP");
            i += 5;
            continue;
        }
        if (format.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0
            || format.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            // Tells which of the two spellings matched, so that i skips 4 characters for "ampm"
            // and 3 for "a/p".
            const bool ampm = format.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0;
            out += QStringLiteral("AP");
            i += ampm ? 4 : 3;
            continue;
        }
        const qsizetype len = run(i);
        if (c == QLatin1Char('y')) {
            // Qt knows only two-digit and four-digit years, so one or two letters give "yy" and
            // three or more give "yyyy".
            out += len <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            lastWasHour = false;
        } else if (c == QLatin1Char('m')) {
            // One or two letters after an hour are minutes. A longer run is a month name even
            // there, so "hh:mmm" gives "HH:MMM". Without an hour before it, "mm" gives "MM".
            if (lastWasHour && len <= 2)
                out += len == 1 ? QStringLiteral("m") : QStringLiteral("mm");
            else
                out += QString(qMin<qsizetype>(len, 4), QLatin1Char('M'));
            lastWasHour = false;
        } else if (c == QLatin1Char('n')) {
            // "n" means minutes wherever it stands, so it needs no look at lastWasHour.
            out += len == 1 ? QStringLiteral("m") : QStringLiteral("mm");
            lastWasHour = false;
        } else if (c == QLatin1Char('d')) {
            // Qt's longest day form is "dddd", the full weekday name; longer runs are cut to it.
            out += QString(qMin<qsizetype>(len, 4), QLatin1Char('d'));
            lastWasHour = false;
        } else if (c == QLatin1Char('h')) {
            // Upper case is Qt's 24-hour form. The flag set below lets a following "m" or "mm" be
            // read as minutes.
            out += len == 1 ? QStringLiteral("H") : QStringLiteral("HH");
            lastWasHour = true;
        } else if (c == QLatin1Char('s')) {
            out += len == 1 ? QStringLiteral("s") : QStringLiteral("ss");
        } else if (c == QLatin1Char('z')) {
            // Qt writes milliseconds either without leading zeros ("z") or with three digits
            // ("zzz"), so a run of two falls to the short form.
            out += len >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
        } else if (ch.isLetter()) {
            // A letter with no meaning in the pattern is quoted, since Qt could otherwise give it
            // one of its own.
            literal(format.mid(i, len));
        } else {
            out += ch;  // separators and punctuation
            // Advances by one and skips the step at the end of the loop: only one character was
            // copied, even when run() found several equal separators.
            i += 1;
            continue;
        }
        i += len;
    }
    return out;
}

// The instance holds patterns in their stored notation, not Qt's; code that formats with Qt must
// convert them by DelphiToQtFormat.
TkdFormatSettings &TkdFormatSettings::Global()
{
    static TkdFormatSettings settings;
    return settings;
}

void ApplyDateTimeFormats(const QString &dateFormat, const QString &timeFormat)
{
    // Short and long forms get the same pattern, so it makes no difference which one a reader
    // uses. The two patterns come from the arguments, not from TkdOption, so a changed option
    // takes effect only when this is called with it.
    TkdFormatSettings &f = TkdFormatSettings::Global();
    f.ShortDateFormat = dateFormat;
    f.LongDateFormat = dateFormat;
    f.ShortTimeFormat = timeFormat;
    f.LongTimeFormat = timeFormat;
    // The data grids, their clipboard and file outputs and the reading of typed values.
    db::setDisplayFormats({DelphiToQtFormat(dateFormat), DelphiToQtFormat(timeFormat)});
}

// Converted anew at each call, so the result always matches the current DateFormat.
QString TkdOption::QtDateFormat() const { return DelphiToQtFormat(DateFormat); }
QString TkdOption::QtTimeFormat() const { return DelphiToQtFormat(TimeDelphi); }

// Ends every line with CR LF, the last one too. That keeps an empty list (empty text) apart from a
// list of one empty line ("\r\n"). A line that itself contains a line break comes back from
// TextToList as several.
QString ListToText(const QStringList &list)
{
    QString text;
    for (const QString &line : list)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Splits at CR LF, CR or LF, so texts with other line ends than ListToText writes are read as
// well. Empty lines in the middle are kept: "a\n\nb" gives "a", "" and "b".
QStringList TextToList(const QString &text)
{
    QStringList list;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            list.append(text.mid(start, i - start));
            // Takes CR LF as one line end; without this step the LF would add an empty line after
            // each line.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            // The next line starts behind the line end. When the text ends with one, start equals
            // n and nothing more is added.
            start = i + 1;
        }
    }
    // Adds a last line that has no line end: in "a\r\nb" start is 3 and n is 4, so "b" is added.
    if (start < n)
        list.append(text.mid(start));
    return list;
}

namespace {
// The date of day number 0, shared by both conversions below so that they cannot drift apart.
QDateTime DayZero() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }
} // namespace

// Gives the day number as a double: whole days from day zero, with the time of day as the
// fraction. 1900-01-01 12:00 is 2.5.
double DateTimeToDays(const QDateTime &dt)
{
    // An invalid date-time becomes 0, which DaysToDateTime reads back as 1899-12-30 00:00 and not
    // as invalid.
    if (!dt.isValid())
        return 0.0;
    const QDateTime zero = DayZero();
    // Days are counted between calendar dates and the time of day is added separately, so a day
    // shortened or lengthened by a clock change still counts as one.
    const qint64 days = zero.date().daysTo(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // The class library counts days before 1899-12-30 negative with a positive fraction.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime DaysToDateTime(double days)
{
    // Cuts toward zero, because the fraction is a time of day on both sides of day zero. For -1.25
    // the whole part is -1 and the fraction 0.25, that is 1899-12-29 06:00; rounding down would
    // give -2 and the wrong date.
    const double whole = days >= 0 ? std::floor(days) : std::ceil(days);
    const double frac = std::fabs(days - whole);
    const QDate date = DayZero().date().addDays(static_cast<qint64>(whole));
    // Rounding can reach 86400000 for a fraction just below 1, which is no valid time of day; the
    // bound holds it at 23:59:59.999 of the same date.
    const int ms = qBound(0, static_cast<int>(std::llround(frac * 86400000.0)), 86399999);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(ms));
}
