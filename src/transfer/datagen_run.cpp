#include "transfer/datagen_run.h"

#include "core/kdcallwait.h"
#include "core/kdforms.h"
#include "core/kdobjectgate.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "platform/db/dbprepared.h"
#include "transfer/datagen_settings.h"

#include <QRegularExpression>

namespace {

QString Quoted(const QString &Name)
{
    return QuoteIdentifier(Name, true);
}

QString Qualified(const QString &Schema, const QString &Table)
{
    return Schema.isEmpty() ? Quoted(Table) : Quoted(Schema) + QLatin1Char('.') + Quoted(Table);
}

quint64 &CursorCounter()
{
    static quint64 counter = 0;
    return counter;
}

const QString kTestSchema = QStringLiteral("pg_temp");

// A test run's statement for one row: the row goes into the copy, whose rows the window shows,
// and in the same statement (with the same values) into the table itself, so that it meets
// everything a run meets: foreign keys (a temporary copy can hold none), the table's rows
// under its unique keys, its triggers and privileges. Both are rolled back with the test.
QString TestStatement(const QString &CopyText, const QString &TableText)
{
    return QStringLiteral("WITH vantor_test_copy AS (\n") + CopyText + QStringLiteral("\n)\n") + TableText;
}

} // namespace

// ---- rows read through a held cursor ------------------------------------------------------------

TCursorRows::TCursorRows(db::Connection *Conn, const QString &SelectSQL, int BlockRows)
    : FConn(Conn), FSQL(SelectSQL), FBlockRows(std::max(1, BlockRows))
{
}

TCursorRows::~TCursorRows()
{
    Close();
}

std::unique_ptr<TCursorRows> TCursorRows::ForTable(db::Connection *Conn, const QString &Schema, const QString &Table,
                                                   const QStringList &Columns)
{
    QStringList names;
    for (const QString &c : Columns)
        names << Quoted(c);
    return std::make_unique<TCursorRows>(
        Conn, QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + Qualified(Schema, Table));
}

void TCursorRows::Open()
{
    Close();
    FName = "vantor_dg" + QByteArray::number(++CursorCounter());
    db::Query declare(FConn);
    declare.setParamCreation(false);
    declare.setSingleStatement(true); // the text holds a condition the user typed: one statement only
    declare.setSql(QStringLiteral("DECLARE ") + QString::fromLatin1(FName) + QStringLiteral(" NO SCROLL CURSOR WITH HOLD FOR ") + FSQL);
    declare.execute();
    FOpen = true;
    FLastBlock = false;
    Fetch();
}

void TCursorRows::Fetch()
{
    if (!FBlock) {
        FBlock = std::make_unique<db::Query>(FConn);
        FBlock->setParamCreation(false);
        FBlock->setSmallResult(true);
    }
    FBlock->close();
    FBlock->setSql(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(FBlockRows).arg(QString::fromLatin1(FName)));
    FBlock->open();
    FBlock->fetchAll();
    FRow = 0;
    FLastBlock = FBlock->fetchedCount() < FBlockRows;
}

void TCursorRows::Close()
{
    if (!FOpen)
        return;
    FOpen = false;
    FBlock.reset();
    if (!FConn || !FConn->isConnected() || FConn->isBusy())
        return;
    try {
        db::Query close(FConn);
        close.setParamCreation(false);
        close.setSql(QStringLiteral("CLOSE ") + QString::fromLatin1(FName));
        close.execute();
    } catch (const std::exception &) {
        // Gone with a rolled-back transaction: nothing to close.
    }
}

bool TCursorRows::Eof() const
{
    return !FOpen || !FBlock || (FRow >= FBlock->fetchedCount() && FLastBlock);
}

void TCursorRows::Next()
{
    if (!FOpen || !FBlock)
        return;
    ++FRow;
    if (FRow >= FBlock->fetchedCount() && !FLastBlock)
        Fetch();
}

int TCursorRows::FieldCount() const
{
    return FBlock ? FBlock->fieldCount() : 0;
}

bool TCursorRows::IsNull(int Col) const
{
    return Eof() || FBlock->isNull(FRow, Col);
}

QString TCursorRows::Text(int Col) const
{
    return Eof() ? QString() : FBlock->valueString(FRow, Col);
}

// ---- host ---------------------------------------------------------------------------------------------

QString DataGenWaitingText(const QString &Rows)
{
    return QStringLiteral("%1のデータを送り、サーバーの応答を待っています。"
                          "他のセッションがロックしている行があると、そのロックが解放されるまで待ちます。")
               .arg(Rows)
           + EscHintText();
}

bool TDataGenRunHost::AskContinue(const QString &Question, bool &IgnoreLater)
{
    QList<MsgCheckItem> items{MsgCheckItem{QStringLiteral("以降のエラーを無視する"), IgnoreLater}};
    const int answer = ShowCheckMessageBox(Question, MB_YESNO | MB_ICONWARNING, items);
    IgnoreLater = items.value(0).Checked;
    return answer == IDYES;
}

// ---- runs ---------------------------------------------------------------------------------------------

TDataGenRunner::TDataGenRunner(TkdConnForm *Owner, TDataGenModel &Model, TRandomSource &Random, TDataGenRunHost &Host)
    : FOwner(Owner), FConn(Owner->dbsMain()), FModel(Model), FRandom(Random), FHost(Host)
{
}

TDataGenRunner::~TDataGenRunner() = default;

QString TDataGenRunner::CopyName(const QString &Table, const QDateTime &Now, const TNameLength &Length,
                                 const std::function<bool(const QString &)> &Taken)
{
    QString part = Table.left(19);
    if (!part.isEmpty() && part.back().isHighSurrogate())
        part.chop(1);
    return Length.FreeName(part, Now.toString(QStringLiteral("MMddHHmmss")), 1, Taken);
}

QString TDataGenRunner::EndLine() const
{
    return FMode == TGenMode::Update ? QStringLiteral("データ更新処理が終了しました。")
                                     : QStringLiteral("データ作成処理が終了しました。");
}

QString TDataGenRunner::LeftText() const
{
    return QStringLiteral("%1 件のデータが%2済みです。").arg(FCommitted).arg(FOwnBlock ? QStringLiteral("確定") : QStringLiteral("登録"));
}

void TDataGenRunner::LogLines(const QString &Text, bool Focus)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    for (const QString &line : Text.split(lineBreak))
        FHost.Log(line, Focus);
}

void TDataGenRunner::Prepare(const QString &Text)
{
    FStmt = std::make_unique<db::PreparedStatement>(FConn);
    FStmt->setSql(Text);
}

void TDataGenRunner::OpenLinks()
{
    db::Connection *conn = FConn;
    FGen->OpenLinkQueries([conn](const QString &Schema, const QString &Table, const QStringList &Columns) {
        return std::unique_ptr<TRowSource>(TCursorRows::ForTable(conn, Schema, Table, Columns));
    });
}

void TDataGenRunner::Begin()
{
    FConn->startTransaction();
    FSegmentOpen = true;
}

void TDataGenRunner::CommitPoint()
{
    if (FTest || FInterval <= 0 || FOk == FCommitted || FOk % FInterval != 0)
        return;
    FSegmentFull = true;
}

bool TDataGenRunner::Fill(const std::function<bool()> &NextRow)
{
    FSegmentFull = false;
    while (!FSegmentFull) {
        if (FHost.StopRequested())
            throw TStop();
        if (!NextRow()) {
            Flush(true);
            return false;
        }
        if (FStmt->pendingRows() >= Target())
            Flush(false);
    }
    return true;
}

void TDataGenRunner::RunSegments(const std::function<bool()> &NextRow)
{
    // Each segment runs through the gate: in a transaction of its own (a savepoint inside the
    // user's block), the table and the statement's columns checked before its rows and again
    // after them, committed only when the rows went into the table the window read. A rename in
    // another session with a newcomer under the name (also one held open while a row waited for
    // it) sent them elsewhere: nothing of the segment stays.
    for (bool more = true; more;) {
        bool answeredNo = false;
        struct Closed {
            bool &open;
            ~Closed() { open = false; }
        } closed{FSegmentOpen};
        FGate->Run(
            true,
            [&] {
                FSegmentOpen = true;
                return FGate->CheckBefore();
            },
            [&] {
                try {
                    more = Fill(NextRow);
                } catch (const TEnd &) {
                    // The user answered No: the rows that succeeded are committed.
                    answeredNo = true;
                    more = false;
                }
            });
        if (FGate->Refused()) {
            ClearRows();
            throw TkdGateRefusal(FGate->FindingText(FGate->FindingIndex(), true, TkdObjectGate::TEnd::Route));
        }
        // Committed (a COMMIT the server answers with ROLLBACK throws: nothing is reported as
        // committed).
        const bool rows = FOk > FCommitted;
        FCommitted = FOk;
        if (rows)
            FHost.Log(QStringLiteral("%1 件のデータを%2").arg(FOk).arg(FOwnBlock ? QStringLiteral("確定") : QStringLiteral("登録")), true);
        if (answeredNo)
            throw TEnd();
    }
}

void TDataGenRunner::CheckDeferredConstraints()
{
    if (FOk == 0)
        return;
    // Under a savepoint of its own: a refusal leaves the test's rows and its copy readable.
    // SET CONSTRAINTS ends with the transaction the test rolls back (or with its savepoint).
    FConn->startTransaction();
    try {
        FOwner->ExecuteSQL(QStringLiteral("SET CONSTRAINTS ALL IMMEDIATE"));
        FConn->commit();
    } catch (const db::Error &e) {
        if (e.kind == db::Error::Kind::ConnectionLost)
            throw;
        FConn->rollback();
        if (e.kind == db::Error::Kind::Cancelled)
            throw TStop();
        ShowMessageBox(QStringLiteral("テストに失敗しました。\r\n") + e.message, MB_OK | MB_ICONERROR);
        throw TEnd();
    }
}

void TDataGenRunner::ClearRows()
{
    if (FStmt)
        FStmt->clearRows();
    FLabels.clear();
}

void TDataGenRunner::Rollback()
{
    ClearRows();
    if (!FSegmentOpen)
        return;
    FSegmentOpen = false;
    if (!FConn->isConnected())
        return;
    try {
        FConn->rollback();
    } catch (const std::exception &) {
        // The connection went away meanwhile: the server rolled back itself.
    }
}

void TDataGenRunner::AddRow(const std::vector<std::optional<QString>> &Values, const QString &Label, const QStringList &Keys)
{
    if (int(Values.size()) + Keys.size() != FStmt->paramCount())
        throw db::Error(db::Error::Kind::Usage, QStringLiteral("生成した値の数が文のパラメータの数と一致しません。"));
    int p = 0;
    for (const std::optional<QString> &v : Values) {
        if (v)
            FStmt->param(p++).setAsString(*v);
        else
            FStmt->param(p++).clear();
    }
    for (const QString &k : Keys)
        FStmt->param(p++).setAsString(k);
    FStmt->addRow();
    FLabels << Label;
    ++FQueued;
}

int TDataGenRunner::Target() const
{
    if (FTest || FInterval <= 0)
        return kBatchRows;
    return int(std::min<qint64>(kBatchRows, FInterval - FOk % FInterval));
}

void TDataGenRunner::Flush(bool All)
{
    do {
        if (FStmt->pendingRows() == 0)
            return;
        // The rows by their numbers alone ("12 行目～61 行目").
        auto number = [](const QString &Label) { return Label.left(Label.indexOf(QStringLiteral(" ("))); };
        const int pending = FStmt->pendingRows();
        FHost.Sending(pending == 1 ? number(FLabels.value(0))
                                   : number(FLabels.value(0)) + QStringLiteral("～") + number(FLabels.value(pending - 1)));
        // The server has answered once the batch returns, also with a failure: the question
        // about a failed row below must not be taken for a wait on the server.
        db::PreparedStatement::BatchResult r;
        {
            struct Answer {
                TDataGenRunHost &h;
                ~Answer() { h.Answered(); }
            } answer{FHost};
            r = FStmt->executeBatch();
        }
        FOk += r.succeeded;
        FLabels.remove(0, std::min<qsizetype>(r.succeeded, FLabels.size()));
        FHost.Progress(FOk);
        if (r.failure) {
            if (r.failure->kind == db::Error::Kind::Cancelled)
                throw TStop();
            // The failing row leaves the batch: it is named, with what the server said.
            const QString row = FLabels.isEmpty() ? QString() : FLabels.takeFirst();
            const QString where = row.isEmpty() ? QString() : row + QStringLiteral("のデータでエラーが発生しました。");
            if (FTest) {
                ClearRows();
                ShowMessageBox(QStringLiteral("テストに失敗しました。\r\n") + (where.isEmpty() ? QString() : where + QStringLiteral("\r\n"))
                                   + r.failure->message,
                               MB_OK | MB_ICONERROR);
                throw TEnd();
            }
            if (!where.isEmpty())
                LogLines(where, true);
            LogLines(r.failure->message, true);
            if (!FIgnore) {
                const QString question = FMode == TGenMode::Update
                                             ? QStringLiteral("データ更新中にエラーが発生しました。\r\n処理を継続しますか？")
                                             : QStringLiteral("データ生成中にエラーが発生しました。\r\n処理を継続しますか？");
                if (!FHost.AskContinue(question, FIgnore)) {
                    ClearRows();
                    throw TEnd();
                }
            }
        }
        CommitPoint();
    } while (All);
}

void TDataGenRunner::Insert(const TRunOptions &Options, qint64 Limit, const TDrive &Drive)
{
    const qint64 rows = Limit >= 0 ? std::min(Options.Count, Limit) : Options.Count;
    qint64 row = 0;
    Drive([&] {
        if (row >= rows)
            return false;
        AddRow(FGen->RowValues(row), QStringLiteral("%1 行目").arg(row + 1));
        ++row;
        return true;
    });
}

void TDataGenRunner::ChildRows(const TRunOptions &Options, qint64 Limit, const TDrive &Drive)
{
    TCursorRows parent(FConn, QStringLiteral("SELECT * FROM ") + Qualified(Options.MasterSchema, Options.MasterTable));
    const QStringList columns = ReadColumnNames(FOwner, Options.MasterSchema, Options.MasterTable);
    parent.Open();
    FGen->SetMaster(&parent, columns);
    struct Detach {
        TValueGenerator &g;
        ~Detach() { g.SetMaster(nullptr, {}); }
    } detach{*FGen};
    auto full = [&] { return Limit >= 0 && FQueued >= Limit; };
    qint64 parentRow = 0;
    int k = 0; // the number of the current parent's next child; 0: on to the next parent
    Drive([&] {
        for (;;) {
            if (full())
                return false;
            if (k == 0) {
                // The parent's row moves on once its children were sent.
                if (parentRow > 0)
                    parent.Next();
                if (parent.Eof())
                    return false;
                ++parentRow;
                k = 1;
            }
            // Beyond the least number each further child comes with a falling chance.
            if (k > Options.CountTo || (Options.CountFrom < k && FRandom.Random(Options.CountTo - k + 2) < 1)) {
                k = 0;
                continue;
            }
            // Sequences start again for each parent, but those of a key the parent's values
            // do not tell apart run on over the whole run.
            AddRow(FGen->RowValues(k - 1, FQueued),
                   QStringLiteral("%1 行目 (親テーブルの %2 行目の %3 件目)").arg(FQueued + 1).arg(parentRow).arg(k));
            ++k;
            return true;
        }
    });
}

bool TDataGenRunner::Update(const TRunOptions &Options, const QString &Schema, const QString &Table, qint64 Limit,
                            const TDrive &Drive)
{
    QStringList keys;
    for (const QString &k : FModel.Primary)
        keys << Quoted(k);
    QString select = QStringLiteral("SELECT ") + keys.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + Qualified(Schema, Table);
    if (!Options.Where.trimmed().isEmpty())
        select += QStringLiteral("\nWHERE ") + Options.Where;
    TCursorRows rows(FConn, select);
    try {
        rows.Open();
    } catch (const db::Error &e) {
        if (e.kind == db::Error::Kind::ConnectionLost)
            throw;
        LogLines(e.message, true);
        ShowMessageBox(QStringLiteral("エラーが発生しました。WHERE句の指定に誤りがないかご確認ください。"), MB_OK | MB_ICONERROR);
        return false;
    }
    qint64 row = 0;
    bool sent = false; // the cursor moves on from a row once it was queued
    Drive([&] {
        if (sent)
            rows.Next();
        if (rows.Eof() || (Limit >= 0 && row >= Limit))
            return false;
        QStringList values, shown;
        for (int k = 0; k < keys.size(); ++k) {
            values << rows.Text(k);
            shown << keys.at(k) + QStringLiteral(" = ") + QuoteLiteral(values.last());
        }
        AddRow(FGen->RowValues(row), QStringLiteral("%1 行目 (%2)").arg(row + 1).arg(shown.join(QStringLiteral(", "))), values);
        ++row;
        sent = true;
        return true;
    });
    return true;
}

void TDataGenRunner::Run(const TRunOptions &Options)
{
    TkdWaitCursor wait;
    FMode = Options.Mode;
    FInterval = std::max(0, Options.CommitInterval);
    FTest = false;
    FIgnore = false;
    FOk = FCommitted = FQueued = 0;
    FSegmentOpen = false;
    FOwnBlock = !FConn->inTransaction(); // what the log calls the rows, also when nothing ran
    const bool update = Options.Mode == TGenMode::Update;
    FHost.ClearLog();
    FHost.Log(QStringLiteral("SQL 文の生成中..."));
    FGen = std::make_unique<TValueGenerator>(FModel, Options.Mode, FRandom);
    struct Cleanup {
        TDataGenRunner &r;
        ~Cleanup()
        {
            if (r.FGen)
                r.FGen->CloseLinkQueries();
            r.FStmt.reset();
        }
    } cleanup{*this};
    auto fail = [&](const QString &Message) {
        // A segment whose COMMIT was on its way when the connection went may be stored or not.
        const qint64 unknown = FConn->commitOutcomeUnknown() ? FOk - FCommitted : 0;
        Rollback();
        LogLines(Message, true);
        FHost.Log(QString());
        FHost.Log(QStringLiteral("処理を中断しました。"), true);
        FHost.Log(LeftText());
        if (unknown > 0)
            FHost.Log(QStringLiteral("最後の %1 件のデータは、確定されたかどうか不明です。").arg(unknown), true);
    };
    try {
        LoadTemplates(FModel);
        const QString text = update ? BuildUpdateText(FModel) : BuildInsertText(FModel, Options.Mode);
        // The table and the columns the statement names, by OID and number: checked alone
        // before anything reads the table, then in each segment's transaction before its rows
        // and after them (RunSegments).
        FGate = std::make_unique<TkdObjectGate>(FOwner);
        FGate->Add(FModel.Followed.WrittenAs(FModel.Schema, FModel.Table), FModel.Followed.NamedIn(text));
        FGate->Run(false, [this] { return FGate->CheckBefore(); }, {});
        if (FGate->Refused())
            throw TkdGateRefusal(FGate->FindingText(FGate->FindingIndex(), true, TkdObjectGate::TEnd::Route));
        Prepare(text);
        OpenLinks();
        FHost.Log(update ? QStringLiteral("データ更新開始") : QStringLiteral("データ生成開始"));
        const TDrive segments = [this](const std::function<bool()> &NextRow) { RunSegments(NextRow); };
        try {
            if (update) {
                if (!Update(Options, FModel.Schema, FModel.Table, -1, segments))
                    return;
            } else if (Options.Mode == TGenMode::Master) {
                ChildRows(Options, -1, segments);
            } else {
                Insert(Options, -1, segments);
            }
        } catch (const TEnd &) {
            // The user answered No: the rows that succeeded were committed.
        }
    } catch (const TStop &) {
        Rollback();
        FHost.Log(QString());
        FHost.Log(QStringLiteral("処理を中断しました。"), true);
        FHost.Log(QString());
        FHost.Log(EndLine());
        return;
    } catch (const db::Error &e) {
        fail(e.message);
        throw;
    } catch (const EDataGenConvert &e) {
        fail(e.Message());
        throw;
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        throw;
    }
    FHost.Log(QString());
    FHost.Log(EndLine());
}

bool TDataGenRunner::TestRun(const TRunOptions &Options, const std::function<void(const QString &SelectSQL)> &ShowCopy)
{
    TkdWaitCursor wait;
    FMode = Options.Mode;
    FInterval = 0;
    FTest = true;
    FGate.reset(); // nothing of a test run stays: its rows are rolled back with it
    FIgnore = false;
    FOk = FCommitted = FQueued = 0;
    FSegmentOpen = false;
    const QString copy = CopyName(FModel.Table, QDateTime::currentDateTime(), FOwner->NameLength(),
                                  SchemaNameTest(FConn, QStringLiteral("pg_temp")));
    FGen = std::make_unique<TValueGenerator>(FModel, Options.Mode, FRandom);
    struct Cleanup {
        TDataGenRunner &r;
        ~Cleanup()
        {
            r.Rollback(); // drops the copy and undoes every row, whatever happened
            if (r.FGen)
                r.FGen->CloseLinkQueries();
            r.FStmt.reset();
        }
    } cleanup{*this};
    LoadTemplates(FModel);
    // Everything below runs in one transaction (or under one savepoint of the user's) that is
    // rolled back at the end: the rows go into it without a commit point.
    Begin();
    const TDrive fill = [this](const std::function<bool()> &NextRow) { Fill(NextRow); };
    const int ver = FOwner->DBVer();
    FOwner->ExecuteSQL(QStringLiteral("CREATE TEMP TABLE ") + Quoted(copy) + QStringLiteral(" (LIKE ")
                       + Qualified(FModel.Schema, FModel.Table)
                       + QStringLiteral(" INCLUDING DEFAULTS INCLUDING CONSTRAINTS INCLUDING INDEXES")
                       + (ver >= 120000   ? QStringLiteral(" INCLUDING IDENTITY INCLUDING GENERATED")
                          : ver >= 100000 ? QStringLiteral(" INCLUDING IDENTITY")
                                          : QString())
                       + QLatin1Char(')'));
    try {
        if (Options.Mode == TGenMode::Update) {
            // A hundred rows of the table to update; the server fills its generated columns.
            QStringList columns;
            bool identity = false;
            for (const TColParams &c : FModel.Columns) {
                if (!c.Generated)
                    columns << Quoted(c.ColumnName);
                identity = identity || c.IdentityAlways;
            }
            FOwner->ExecuteSQL(QStringLiteral("INSERT INTO ") + Qualified(kTestSchema, copy) + QStringLiteral(" (")
                               + columns.join(QStringLiteral(", ")) + QLatin1Char(')')
                               + (identity ? QStringLiteral(" OVERRIDING SYSTEM VALUE") : QString())
                               + QStringLiteral(" SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                               + Qualified(FModel.Schema, FModel.Table) + QStringLiteral(" LIMIT 100"));
            Prepare(TestStatement(BuildUpdateText(FModel, kTestSchema, copy), BuildUpdateText(FModel)));
            OpenLinks();
            if (!Update(Options, kTestSchema, copy, -1, fill))
                return false;
        } else {
            Prepare(TestStatement(BuildInsertText(FModel, Options.Mode, kTestSchema, copy), BuildInsertText(FModel, Options.Mode)));
            OpenLinks();
            if (Options.Mode == TGenMode::Master)
                ChildRows(Options, 100, fill);
            else
                Insert(Options, 100, fill);
        }
        CheckDeferredConstraints();
    } catch (const TEnd &) {
        // The first failure ended the test; the rows made before it are shown.
    } catch (const TStop &) {
        return false;
    }
    ShowCopy(QStringLiteral("SELECT * FROM ") + Qualified(kTestSchema, copy));
    return true;
}
