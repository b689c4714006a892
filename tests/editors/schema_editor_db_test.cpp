// The schema editor against the sandbox server: the editor table's contract for codes 4 and
// 126, loading owner and access lists into the two-box lists (red lines for grant options),
// compiles of grants and owner changes, the source page of a schema that holds objects,
// Delete with and without CASCADE, the script round trip, and screenshots of both editors.
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "editors/privilege_list.h"
#include "editors/schema_editor.h"
#include "editors/sequence_editor.h"
#include "support/editor_contract.h"
#include "support/roundtrip.h"
#include "support/testdb.h"
#include "editors/editor_fixture.h"

#include <QImage>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

// Each test works with three roles of its own: U and U2, which may log in, and Dev, which may not
// and is looked up in chkRole. Schema names go through NewSchema, so that TearDown can remove what
// a failed test leaves behind.
class SchemaEditorTest : public EditorDbTest
{
protected:
    void SetUp() override
    {
        EditorDbTest::SetUp();
        // U is a prefix of U2, so a lookup that matched only the start of a role name would find
        // the wrong line.
        U = testdb::uniqueName("u");
        U2 = U + "2";
        Dev = testdb::uniqueName("dev");
        exec("CREATE ROLE " + U + " LOGIN");
        exec("CREATE ROLE " + U2 + " LOGIN");
        exec("CREATE ROLE " + Dev);
        // Membership in the roles lets the test's login create schemas for them, hand schemas over
        // and use SET ROLE without being a superuser.
        exec("GRANT " + U + ", " + U2 + ", " + Dev + " TO CURRENT_USER");
    }
    // The order matters: the windows close first, then the schemas go, then the roles. The server
    // refuses to drop a role that still owns something or is named in an access list, so DROP
    // OWNED clears both before DROP ROLE.
    void TearDown() override
    {
        EditorDbTest::TearDownWindows();
        for (const QString &s : Schemas)
            exec("DROP SCHEMA IF EXISTS " + QuoteIdentifier(s, true) + " CASCADE");
        for (const QString &r : {U, U2, Dev}) {
            exec("DROP OWNED BY " + r);
            exec("DROP ROLE IF EXISTS " + r);
        }
        EditorDbTest::TearDown();
    }
    // Only makes up and records the name; the caller creates the schema. The name is kept
    // unquoted, so a caller whose suffix has capitals or blanks must quote it in SQL. A repeated
    // suffix gives the same name twice, which IF EXISTS in TearDown allows for.
    QString NewSchema(const QString &suffix)
    {
        const QString s = schema() + "_" + suffix;
        Schemas << s;
        return s;
    }
    // The schema argument stays empty because a schema lies in no other schema. An empty name
    // opens the window for a new one.
    TfrmSchema *Open(const QString &name, TOpenMode mode = omDefine, int code = 4)
    {
        return OpenEditor<TfrmSchema>(code, QString(), name, mode);
    }
    static void Compile(TObjectEditor *e)
    {
        GuardedCall([e] { e->Compile(); });
        FlushEvents();
    }
    QString Acl(const QString &s) { return scalar("SELECT nspacl::text FROM pg_namespace WHERE nspname = '" + s + "'"); }
    QString U, U2, Dev;
    QStringList Schemas;
};

// The map gives the page each open mode must land on: 1, the source page, for omSource and 0 for
// the other three. Codes 4 and 126 have to behave alike.
TEST_F(SchemaEditorTest, EditorTableContractForBothCodes)
{
    for (int code : {4, 126}) {
        TEditorContract c;
        c.Owner = Conn;
        c.Code = code;
        c.Name = schema();
        c.PagesOfModes = {{omDefine, 0}, {omSource, 1}, {omGrant, 0}, {omCross, 0}};
        SCOPED_TRACE(code);
        CheckEditorContract(c);
    }
}

TEST_F(SchemaEditorTest, LoadsOwnerAndAccessLists)
{
    struct Case {
        const char *what;
        // May hold several statements, run in one exec. The case with SET ROLE must end with RESET
        // ROLE, or the statements after it would still run as U2.
        QString setup; // %1 schema
        bool publicCreate, publicUsage;
        // role, privilege (0 CREATE, 1 USAGE), L, R
        QList<std::tuple<QString, int, bool, bool>> lines;
    };
    const QList<Case> cases = {
        {"NULL list", "", false, false, {{U, 0, true, false}, {U, 1, true, false}, {U2, 0, false, false}}},
        {"PUBLIC usage", "GRANT USAGE ON SCHEMA %1 TO PUBLIC", false, true, {{U, 0, true, false}}},
        {"dev with U*C", "GRANT USAGE ON SCHEMA %1 TO " + Dev + " WITH GRANT OPTION; GRANT CREATE ON SCHEMA %1 TO " + Dev,
         false, false, {{Dev, 0, true, false}, {Dev, 1, true, true}}},
        {"granted by a non-owner",
         "GRANT USAGE ON SCHEMA %1 TO " + U2 + " WITH GRANT OPTION; SET ROLE " + U2 + "; GRANT USAGE ON SCHEMA %1 TO "
             + Dev + "; RESET ROLE",
         false, false, {{Dev, 1, true, false}, {U2, 1, true, true}}},
    };
    int i = 0;
    for (const Case &c : cases) {
        const QString s = NewSchema(QString::number(++i));
        exec("CREATE SCHEMA " + s + " AUTHORIZATION " + U);
        // The NULL list case has no setup: a schema that never had a GRANT or REVOKE keeps a NULL
        // access list, and the owner's lines must be ticked all the same.
        if (!c.setup.isEmpty())
            exec(QString(c.setup).arg(s));
        TfrmSchema *w = Open(s);
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_EQ(w->cmbOwner->Text(), U) << c.what;
        EXPECT_EQ(w->chkCreate->isChecked(), c.publicCreate) << c.what;
        EXPECT_EQ(w->chkUsage->isChecked(), c.publicUsage) << c.what;
        for (const auto &[role, priv, l, r] : c.lines) {
            // A role stands in only one of the two lists; if chkRole does not know it, it is
            // looked for in chkUser.
            TPrivilegeList *list = w->chkRole->LineOf(role, 0) >= 0 ? w->chkRole : w->chkUser;
            const int line = list->LineOf(role, priv);
            ASSERT_GE(line, 0) << role;
            EXPECT_EQ(list->CheckedL(line), l) << c.what << " " << role << " " << priv;
            EXPECT_EQ(list->CheckedR(line), r) << c.what << " " << role << " " << priv;
        }
        // Filling the boxes while loading must not count as an edit by the user.
        EXPECT_FALSE(w->Modified());
        CloseEditor(w);
    }
}

TEST_F(SchemaEditorTest, Pg15PublicSchemaLoads)
{
    TfrmSchema *w = Open("public");
    ASSERT_NE(w, nullptr);
    // From PostgreSQL 15 on, the public schema of a new database belongs to pg_database_owner.
    // With any other owner the access checks are left out and the test only opens and closes the
    // window.
    if (w->cmbOwner->Text() == "pg_database_owner") {
        EXPECT_TRUE(w->chkUsage->isChecked());
        EXPECT_FALSE(w->chkCreate->isChecked());
        const int line = w->chkRole->LineOf("pg_database_owner", 0);
        ASSERT_GE(line, 0);
        EXPECT_TRUE(w->chkRole->CheckedL(line));
        // The USAGE line of a role directly follows its CREATE line.
        EXPECT_TRUE(w->chkRole->CheckedL(line + 1));
    }
    CloseEditor(w);
}

TEST_F(SchemaEditorTest, CompilesGrantsAndOwnerChanges)
{
    // Keeps the statements of each compile as one entry in Ran, so the text sent and its order can
    // be compared.
    TRecordingRunner runner;
    const QString s = NewSchema("g");
    exec("CREATE SCHEMA " + s + " AUTHORIZATION " + U);
    exec("GRANT CREATE ON SCHEMA " + s + " TO PUBLIC");
    exec("GRANT CREATE ON SCHEMA " + s + " TO " + Dev + " WITH GRANT OPTION");
    TfrmSchema *w = Open(s);
    ASSERT_NE(w, nullptr);
    const int dev = w->chkRole->LineOf(Dev, 0);
    ASSERT_TRUE(w->chkRole->CheckedR(dev));
    // Owner to u2 and PUBLIC CREATE off, in that order; dev's grant option removed.
    w->cmbOwner->setEditText(U2);
    // The box was loaded ticked from the grant to PUBLIC, so this click clears it.
    w->chkCreate->click();
    w->chkRole->SetCheckedR(dev, false);
    // The list was set from code, so the test reports the change itself.
    w->OnChange();
    Compile(w);
    ASSERT_EQ(runner.Ran.size(), 1);
    EXPECT_EQ(runner.Ran[0], QStringList({"ALTER SCHEMA " + s, "OWNER TO " + U2, ";", "REVOKE CREATE ON SCHEMA " + s + " FROM public",
                                          ";", "REVOKE CREATE ON SCHEMA " + s + " FROM " + Dev, ";",
                                          "GRANT CREATE ON SCHEMA " + s + " TO " + Dev, ";"}));
    EXPECT_EQ(runner.PreviewArgs.value(0), "|" + s) << "schemas are never qualified";
    // After a compile the window must show the saved state as its new starting point. The line
    // number dev is used again here, which relies on the roles keeping their order.
    EXPECT_FALSE(w->Modified());
    EXPECT_EQ(w->cmbOwner->Text(), U2);
    EXPECT_FALSE(w->chkCreate->isChecked());
    EXPECT_TRUE(w->chkRole->CheckedL(dev));
    EXPECT_FALSE(w->chkRole->CheckedR(dev));
    // Asks the server itself, where 'public' stands for the PUBLIC pseudo-role.
    EXPECT_EQ(scalar("SELECT has_schema_privilege('public', '" + s + "', 'CREATE')"), "f");
    // Ticking and unticking leaves Modified set, and there is nothing to run.
    w->chkUsage->click();
    w->chkUsage->click();
    {
        TBoxes boxes;
        Compile(w);
        // Modified alone does not decide what is run: the definitions are compared, and equal ones
        // give this message instead of a statement.
        EXPECT_EQ(boxes.Texts, QStringList{"変更箇所が見つかりませんでした。"});
    }
    // Owner empty on the definition page.
    w->cmbOwner->setEditText("");
    {
        TBoxes boxes;
        Compile(w);
        EXPECT_EQ(boxes.Texts, QStringList{"オーナーを入力して下さい。"});
    }
    CloseEditor(w);
}

TEST_F(SchemaEditorTest, NewSchemaThenSourcePageOfAFullSchemaRollsBack)
{
    TRecordingRunner runner;
    TfrmSchema *w = Open(QString());
    ASSERT_NE(w, nullptr);
    // A new schema can still be named, has no source page yet and starts with the login role as
    // owner.
    EXPECT_TRUE(w->pnlName->isEnabled());
    EXPECT_FALSE(w->pagObject->isTabVisible(1));
    EXPECT_EQ(w->cmbOwner->Text(), testdb::params().user);
    const QString s = NewSchema("new");
    w->txtName->setText(s);
    w->cmbOwner->setEditText(U);
    w->chkUsage->click();
    Compile(w);
    ASSERT_EQ(runner.Ran.size(), 1);
    // The owner U gets no GRANT line, since AUTHORIZATION already brings both rights.
    EXPECT_EQ(runner.Ran[0], QStringList({"CREATE SCHEMA " + s, "AUTHORIZATION " + U, ";",
                                          "GRANT USAGE ON SCHEMA " + s + " TO public", ";"}));
    EXPECT_EQ(w->windowTitle(), TObjectEditor::CaptionFor(Conn, TfrmSchema::SchemaPolicy(), QString(), s));
    EXPECT_TRUE(w->pagObject->isTabVisible(1));

    // The table makes the DROP fail that compiling the source page runs ahead of its CREATE.
    exec("CREATE TABLE " + s + ".holds (x int)");
    w->pagObject->setCurrentWidget(w->tabSource);
    FlushEvents();
    EXPECT_TRUE(w->txtSource->text().startsWith("CREATE SCHEMA " + s));
    Compile(w);
    ASSERT_EQ(runner.Ran.size(), 2);
    EXPECT_EQ(runner.Ran[1].mid(0, 2), QStringList({"DROP SCHEMA " + s, ";"}));
    EXPECT_EQ(runner.Errors, 1) << "the server refuses to drop a schema that holds objects";
    EXPECT_TRUE(Exists(s + ".holds")) << "rolled back";
    // After the failure the window stays on the source page and still stands for an existing
    // schema.
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabSource);
    EXPECT_FALSE(w->IsNew());
    CloseEditor(w);
}

TEST_F(SchemaEditorTest, DeleteWithAndWithoutCascade)
{
    for (bool cascade : {false, true}) {
        const QString s = NewSchema(cascade ? "c" : "nc");
        exec("CREATE SCHEMA " + s);
        exec("CREATE TABLE " + s + ".t (x int)");
        TfrmSchema *w = Open(s);
        ASSERT_NE(w, nullptr);
        // Turns null when the window is destroyed, which tells whether the editor closed itself
        // after the delete.
        QPointer<TfrmSchema> p(w);
        TBoxes boxes;
        boxes.Answers = {IDYES};
        boxes.OnBox = [cascade](MessageBoxRequest &r) {
            if (!r.items.isEmpty()) {
                EXPECT_EQ(r.items[0].Caption, "CASCADE オプション");
                EXPECT_FALSE(r.items[0].Checked);
                // The request is passed by reference, so the tick set here is what the editor
                // reads back as the user's choice.
                r.items[0].Checked = cascade;
            }
        };
        w->actDelete->trigger();
        FlushEvents();
        EXPECT_EQ(boxes.Texts.value(0), "オブジェクトを削除しますか？");
        if (cascade) {
            EXPECT_EQ(boxes.Texts.value(1), "オブジェクトが削除されました。");
            EXPECT_EQ(scalar("SELECT count(*) FROM pg_namespace WHERE nspname = '" + s + "'"), "0");
            EXPECT_FALSE(p);
        } else {
            EXPECT_NE(boxes.Texts.value(1), "オブジェクトが削除されました。");
            EXPECT_TRUE(Exists(s + ".t"));
            EXPECT_TRUE(p);
            // Only a refused delete leaves the window open, so only this branch closes it.
            CloseEditor(w);
        }
    }
}

TEST_F(SchemaEditorTest, ScriptRoundTrip)
{
    // The last setup takes the owner's own rights away. That leaves an empty list, not a NULL one,
    // and the script has to carry it over with REVOKE lines.
    const QStringList setups = {
        "",
        "GRANT USAGE ON SCHEMA %1 TO PUBLIC; GRANT CREATE ON SCHEMA %1 TO " + Dev + " WITH GRANT OPTION; GRANT USAGE ON SCHEMA %1 TO " + U2,
        "REVOKE ALL ON SCHEMA %1 FROM " + U,
    };
    for (const QString &name : {QString("rt"), QString("Mixed Case"), QString("表")}) {
        SCOPED_TRACE(name.toStdString());
        for (const QString &setup : setups) {
            const QString s = NewSchema(name);
            // SQL gets the quoted form, while the editor and the pattern get the plain name.
            const QString q = QuoteIdentifier(s, true);
            exec("CREATE SCHEMA " + q + " AUTHORIZATION " + U);
            if (!setup.isEmpty())
                exec(QString(setup).arg(q));
            roundtrip::CheckScriptRoundTrip(Conn, 4, QString(), s, "DROP SCHEMA " + q, {"-n", roundtrip::ExactPattern(s)});
            // The three setups of one name share the same schema name, so it has to be gone before
            // the next CREATE.
            exec("DROP SCHEMA " + q);
        }
    }
}

// An owner whose name ends with a blank is another role than the one without: the editor
// shows it, offers it and scripts it whole. Before, it was trimmed and the script gave the
// schema to the other role.
TEST_F(SchemaEditorTest, AnOwnerNameEndingWithABlankStaysWhole)
{
    const QString edged = U + " ";
    exec("CREATE ROLE " + QuoteIdentifier(edged, true));
    // Runs at the end of the test, also when an ASSERT leaves early, and before TearDown. The
    // schema still belongs to this role then; DROP OWNED removes it, so that the role can be
    // dropped.
    const auto dropRole = qScopeGuard([&] {
        exec("DROP OWNED BY " + QuoteIdentifier(edged, true));
        exec("DROP ROLE IF EXISTS " + QuoteIdentifier(edged, true));
    });
    exec("GRANT " + QuoteIdentifier(edged, true) + " TO CURRENT_USER");
    const QString s = NewSchema("edged");
    exec("CREATE SCHEMA " + s + " AUTHORIZATION " + QuoteIdentifier(edged, true));
    TfrmSchema *w = Open(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->cmbOwner->Text(), edged);
    w->cmbOwner->showPopup();
    // An exact match is needed, because U without the blank may be in the list as well.
    EXPECT_GE(w->cmbOwner->findText(edged, Qt::MatchExactly | Qt::MatchCaseSensitive), 0);
    w->cmbOwner->hidePopup();
    CloseEditor(w);
    roundtrip::CheckScriptRoundTrip(Conn, 4, QString(), s, "DROP SCHEMA " + s, {"-n", roundtrip::ExactPattern(s)});
}

TEST_F(SchemaEditorTest, ScreenshotsOfBothEditors)
{
    const QString s = NewSchema("shot");
    exec("CREATE SCHEMA " + s + " AUTHORIZATION " + U);
    exec("GRANT USAGE ON SCHEMA " + s + " TO " + Dev + " WITH GRANT OPTION");
    exec("GRANT CREATE ON SCHEMA " + s + " TO " + U2 + " WITH GRANT OPTION");
    exec("GRANT USAGE ON SCHEMA " + s + " TO PUBLIC");
    exec("CREATE SEQUENCE " + s + ".orders_seq AS integer START 100");
    TfrmSchema *w = Open(s);
    ASSERT_NE(w, nullptr);
    w->parentWidget()->resize(760, 560);
    FlushEvents();
    const QImage shot = w->grab().toImage();
    EXPECT_TRUE(shot.save("/tmp/editor_schema.png"));
    // A line with its grant option is drawn in red.
    const int line = w->chkRole->LineOf(Dev, 1);
    const QRect r = w->chkRole->visualItemRect(w->chkRole->item(line));
    const QImage list = w->chkRole->viewport()->grab(r).toImage();
    bool red = false;
    for (int y = 0; y < list.height() && !red; ++y)
        for (int x = 0; x < list.width() && !red; ++x) {
            const QColor c = list.pixelColor(x, y);
            // One clearly red pixel is enough. The limits leave room for smoothed text edges and
            // keep black, white and grey from passing.
            red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_TRUE(red);
    CloseEditor(w);
    TfrmSeq *seq = OpenEditor<TfrmSeq>(58, s, "orders_seq");
    ASSERT_NE(seq, nullptr);
    seq->parentWidget()->resize(780, 460);
    FlushEvents();
    EXPECT_TRUE(seq->grab().toImage().save("/tmp/editor_sequence.png"));
    CloseEditor(seq);
    // With an empty name the sequence editor opens for a new sequence in this schema.
    TfrmSeq *fresh = OpenEditor<TfrmSeq>(58, s, QString());
    ASSERT_NE(fresh, nullptr);
    fresh->parentWidget()->resize(780, 460);
    FlushEvents();
    EXPECT_TRUE(fresh->grab().toImage().save("/tmp/editor_sequence_new.png"));
    CloseEditor(fresh);
}

} // namespace
