// Every route that reads SQL text and writes it again, over values and names whose tokens hold
// line breaks (LF, CR LF, a lone CR; support/token_samples.h): the CHECK text, the bodies of
// views and routines and the trigger arguments in script files and through 作成 with the DDL
// preview (and its SQL出力 file), the formatter and the user commands' placement. The tokens
// come back byte for byte; where the text runs, the server's catalog and answers are those of
// the original. A script file's lines end in CR LF; the line breaks inside tokens are the
// object's own and keep their bytes.
#include "browser/fddlpreview.h"
#include "browser/objcommands.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_service.h"
#include "core/kdsub_sql.h"
#include "editors/constraint_def.h"
#include "editors/editor_fixture.h"
#include "editors/trigger_def.h"
#include "editors/trigger_editor.h"
#include "platform/db/dbsqllex.h"
#include "support/modal.h"
#include "support/token_samples.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

using tokensamples::TSample;

QString u(const char *s) { return QString::fromUtf8(s); }

// Every token of Sample stands in Text as written.
void ExpectTokensIn(const QString &Text, const QString &Sample)
{
    for (const db::SqlToken &t : db::lexSql(Sample))
        EXPECT_TRUE(Text.contains(Sample.mid(t.FStart, t.FLength)))
            << Sample.mid(t.FStart, t.FLength).toStdString() << " in\n" << Text.toStdString();
}

class TextTokensTest : public EditorDbTest
{
protected:
    void SetUp() override
    {
        EditorDbTest::SetUp();
        S = QuoteIdentifier(schema(), true);
        FEncoding = TkdOption::Global().Encoding;
        TkdOption::Global().Encoding = 2; // UTF-8
    }
    void TearDown() override
    {
        SetSaveFileHook({});
        TkdOption::Global().Encoding = FEncoding;
        EditorDbTest::TearDown();
    }
    // Runs a script file with psql in the test database, the schema first on the search path
    // (as the SQL window runs a script in the login schema); a byte-order mark is left out.
    void RunFile(const QString &Path)
    {
        QFile in(Path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << Path.toStdString();
        QByteArray bytes = in.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        QFile plain(Dir.filePath(u("plain.sql")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly | QIODevice::Truncate));
        plain.write(bytes);
        plain.close();
        const testdb::Params &p = testdb::params();
        QProcess psql;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u("PGPASSWORD"), p.password);
        env.insert(u("PGCLIENTENCODING"), u("UTF8"));
        env.insert(u("PGOPTIONS"), u("-c search_path=%1,public").arg(S));
        psql.setProcessEnvironment(env);
        psql.start(u("psql"), {u("-X"), u("-q"), u("-v"), u("ON_ERROR_STOP=1"), u("-h"), p.host, u("-p"), p.port, u("-U"),
                               p.user, u("-d"), p.database, u("-f"), plain.fileName()});
        ASSERT_TRUE(psql.waitForFinished(280000)) << "psql did not finish";
        EXPECT_EQ(psql.exitCode(), 0) << QString::fromUtf8(psql.readAllStandardError()).toStdString() << "\n"
                                      << QString::fromUtf8(bytes).toStdString();
    }
    // The catalog's text of the schema's constraints, views, routines and triggers (each as
    // the bytes the server keeps), with the rows of its views and the answers of its
    // functions without arguments.
    QString State()
    {
        const QString n = QuoteLiteral(schema());
        QString s = scalar(u("SELECT string_agg(c.conname || '=' || encode(convert_to(pg_get_constraintdef(c.oid), 'UTF8'), "
                             "'hex'), ',' ORDER BY c.conname) FROM pg_constraint c JOIN pg_namespace s ON s.oid = "
                             "c.connamespace WHERE s.nspname = %1")
                               .arg(n));
        s += u("\n") + scalar(u("SELECT string_agg(r.relname || '=' || encode(convert_to(pg_get_viewdef(r.oid), 'UTF8'), "
                                "'hex'), ',' ORDER BY r.relname) FROM pg_class r JOIN pg_namespace s ON s.oid = "
                                "r.relnamespace WHERE s.nspname = %1 AND r.relkind = 'v'")
                                  .arg(n));
        s += u("\n") + scalar(u("SELECT string_agg(p.proname || '=' || encode(convert_to(p.prosrc, 'UTF8'), 'hex'), ',' "
                                "ORDER BY p.proname) FROM pg_proc p JOIN pg_namespace s ON s.oid = p.pronamespace "
                                "WHERE s.nspname = %1")
                                  .arg(n));
        s += u("\n") + scalar(u("SELECT string_agg(t.tgname || '=' || encode(t.tgargs, 'hex'), ',' ORDER BY t.tgname) "
                                "FROM pg_trigger t JOIN pg_class r ON r.oid = t.tgrelid JOIN pg_namespace s ON s.oid = "
                                "r.relnamespace WHERE s.nspname = %1 AND NOT t.tgisinternal")
                                  .arg(n));
        for (const QString &v : Names(u("SELECT relname FROM pg_class r JOIN pg_namespace s ON s.oid = r.relnamespace "
                                        "WHERE s.nspname = %1 AND relkind = 'v' ORDER BY relname").arg(n)))
            s += u("\n") + v + u(": ")
                 + scalar(u("SELECT json_agg(q)::text FROM %1.%2 q").arg(S, QuoteIdentifier(v, true)));
        for (const QString &f : Names(u("SELECT proname FROM pg_proc p JOIN pg_namespace s ON s.oid = p.pronamespace "
                                        "WHERE s.nspname = %1 AND pronargs = 0 AND prorettype <> 'trigger'::regtype "
                                        "ORDER BY proname").arg(n)))
            s += u("\n") + f + u(": ") + scalar(u("SELECT %1.%2()::text").arg(S, QuoteIdentifier(f, true)));
        return s;
    }
    // The names a query lists (one column).
    QStringList Names(const QString &Sql)
    {
        const QString joined = scalar(u("SELECT string_agg(n, '|') FROM (") + Sql + u(") x(n)"));
        return joined.isEmpty() ? QStringList() : joined.split(u'|');
    }
    quint32 Oid(const QString &Function)
    {
        return scalar(u("SELECT '%1.%2()'::regprocedure::oid").arg(S, Function)).toUInt();
    }
    // The objects of the tests: a table with a CHECK for each sample and each name sample, a
    // view and two functions for each sample, functions whose bodies hold each line break
    // between their tokens, and a trigger whose arguments hold line breaks and backslashes.
    void MakeObjects()
    {
        QStringList columns;
        for (const TSample &n : tokensamples::NameSamples())
            columns << n.Text + u(" text");
        exec(u("CREATE TABLE %1.ck (note text, %2)").arg(S, columns.join(u(", "))));
        int i = 0;
        for (const TSample &v : tokensamples::ValueSamples()) {
            ++i;
            exec(u("ALTER TABLE %1.ck ADD CONSTRAINT k%2 CHECK (note <> %3)").arg(S).arg(i).arg(v.Text));
            exec(u("CREATE VIEW %1.v%2 AS SELECT %3 AS x").arg(S).arg(i).arg(v.Text));
            exec(u("CREATE FUNCTION %1.fs%2() RETURNS text LANGUAGE sql AS $f$SELECT %3$f$").arg(S).arg(i).arg(v.Text));
            exec(u("CREATE FUNCTION %1.fp%2() RETURNS text LANGUAGE plpgsql AS $f$BEGIN RETURN %3; END$f$")
                     .arg(S)
                     .arg(i)
                     .arg(v.Text));
        }
        i = 0;
        for (const TSample &n : tokensamples::NameSamples()) {
            ++i;
            exec(u("ALTER TABLE %1.ck ADD CONSTRAINT kn%2 CHECK (%3 <> 'x')").arg(S).arg(i).arg(n.Text));
            exec(u("CREATE VIEW %1.vn%2 AS SELECT t.%3 FROM %1.ck t").arg(S).arg(i).arg(n.Text));
        }
        i = 0;
        for (const char *lineBreak : {"\n", "\r\n", "\r"})
            exec(u("CREATE FUNCTION %1.fb%2() RETURNS int LANGUAGE sql AS $f$SELECT 1%3+ 1$f$")
                     .arg(S)
                     .arg(++i)
                     .arg(u(lineBreak)));
        exec(u("CREATE FUNCTION %1.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$").arg(S));
        QStringList args;
        for (const QString &a : TriggerArgs())
            args << QuoteLiteral(a);
        exec(u("CREATE TRIGGER tg BEFORE INSERT ON %1.ck FOR EACH ROW EXECUTE FUNCTION %1.trg(%2)")
                 .arg(S, args.join(u(", "))));
    }
    static QStringList TriggerArgs()
    {
        return {u("a\nb"), u("c\r\nd"), u("e\rf"), u("g\\h"), u("i'j"), u("k\\'\nl")};
    }
    QString S;
    QTemporaryDir Dir;
    int FEncoding = 0;
};

// The script of each CHECK, view, routine and the trigger written to a file through the
// editor table (lines ended by CR LF), the objects dropped and the file run with psql: the
// catalog holds what it held, byte for byte. Before, a CHECK's line breaks became blanks (in a
// literal another value, in a quoted name another column), and every LF inside a view's or a
// routine's literal or body came back as CR LF.
TEST_F(TextTokensTest, ScriptFilesOfChecksViewsRoutinesAndTriggersKeepEveryToken)
{
    MakeObjects();
    const QString before = State();
    const QString path = Dir.filePath(u("script.sql"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        TScriptSink sink(&file, TFileEncoding::Utf8);
        for (const QString &k : Names(u("SELECT conname FROM pg_constraint WHERE conrelid = '%1.ck'::regclass").arg(S)))
            ASSERT_TRUE(Conn->OutputScript(66, schema(), k, sink, QString(), QString(), 0, u("ck"))) << k.toStdString();
        for (const QString &v : Names(u("SELECT relname FROM pg_class WHERE relnamespace = %1::regnamespace AND relkind = 'v'")
                                          .arg(QuoteLiteral(schema())))) {
            ASSERT_TRUE(Conn->OutputScript(47, schema(), v, sink)) << v.toStdString();
        }
        for (const QString &f : Names(u("SELECT proname FROM pg_proc WHERE pronamespace = %1::regnamespace AND proname <> 'trg'")
                                          .arg(QuoteLiteral(schema()))))
            ASSERT_TRUE(Conn->OutputScript(52, schema(), f, sink, QString(), QString(), Oid(f))) << f.toStdString();
        ASSERT_TRUE(Conn->OutputScript(57, schema(), u("tg"), sink, QString(), QString(), 0, u("ck")));
        sink.Flush();
    }
    exec(u("DROP TRIGGER tg ON %1.ck").arg(S));
    for (const QString &v : Names(u("SELECT relname FROM pg_class WHERE relnamespace = %1::regnamespace AND relkind = 'v'")
                                      .arg(QuoteLiteral(schema()))))
        exec(u("DROP VIEW %1.%2").arg(S, QuoteIdentifier(v, true)));
    for (const QString &f : Names(u("SELECT proname FROM pg_proc WHERE pronamespace = %1::regnamespace AND proname <> 'trg'")
                                      .arg(QuoteLiteral(schema()))))
        exec(u("DROP FUNCTION %1.%2()").arg(S, f));
    for (const QString &k : Names(u("SELECT conname FROM pg_constraint WHERE conrelid = '%1.ck'::regclass").arg(S)))
        exec(u("ALTER TABLE %1.ck DROP CONSTRAINT %2").arg(S, k));
    RunFile(path);
    EXPECT_EQ(State(), before);
}

// 作成 of existing objects, the DDL preview answered where it comes: a view and a routine from
// their text pages, a CHECK and the trigger from their definition pages (a blank typed at the end of
// the box, which changes nothing the server keeps). The catalog holds what it held, byte for
// byte; and so does the preview's SQL出力 file, run with psql. Before, CR LF inside a literal or body came back as LF, a CHECK's line breaks
// as blanks, and the preview's file wrote every LF inside a token as CR LF.
TEST_F(TextTokensTest, CompilingWithThePreviewKeepsEveryToken)
{
    MakeObjects();
    const QString before = State();
    struct Step {
        QString name;
        int code;
        QString object, table, box; // box: the definition page's box typed into; empty: the text page
    };
    QList<Step> steps;
    for (int i = 1; i <= tokensamples::ValueSamples().size(); ++i) {
        steps << Step{u("view v%1").arg(i), 47, u("v%1").arg(i), QString(), QString()};
        steps << Step{u("function fp%1").arg(i), 52, u("fp%1").arg(i), QString(), QString()};
        steps << Step{u("check k%1").arg(i), 66, u("k%1").arg(i), u("ck"), u("txtCheck")};
    }
    for (int i = 1; i <= tokensamples::NameSamples().size(); ++i)
        steps << Step{u("check kn%1").arg(i), 66, u("kn%1").arg(i), u("ck"), u("txtCheck")};
    for (int i = 1; i <= 3; ++i)
        steps << Step{u("function fb%1").arg(i), 52, u("fb%1").arg(i), QString(), QString()};
    steps << Step{u("trigger"), 57, u("tg"), u("ck"), u("txtParam")};
    for (const Step &st : steps) {
        SCOPED_TRACE(st.name.toStdString());
        QWidget *w = Conn->OpenObject(st.code, schema(), st.object, st.box.isEmpty() ? omSource : omDefine, false,
                                      0, st.code == 52 ? Oid(st.object) : 0, st.table);
        FlushEvents();
        auto *e = qobject_cast<TObjectEditor *>(w);
        ASSERT_NE(e, nullptr);
        if (st.box.isEmpty()) {
            e->pagObject->setCurrentWidget(e->tabSource);
            FlushEvents();
        }
        QWidget *box = st.box.isEmpty() ? static_cast<QWidget *>(e->txtSource) : e->findChild<QWidget *>(st.box);
        ASSERT_NE(box, nullptr);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Space);
        FlushEvents();
        ASSERT_TRUE(e->Modified());
        QWidget *compile = e->tolCmd->widgetForAction(e->actCompile);
        ASSERT_NE(compile, nullptr);
        TBoxes boxes;
        // (The source editor runs its text without the preview.)
        const bool preview = st.code != 52;
        const QString saved = Dir.filePath(st.object + u(".sql"));
        if (preview) {
            SetSaveFileHook([saved](const TSaveFileRequest &) { return std::optional<QString>(saved); });
            const bool shown = WhileModalShows<TfrmDDLPreview>([&] { QTest::mouseClick(compile, Qt::LeftButton); },
                                                               [](TfrmDDLPreview *d) {
                                                                   d->btnSave->click();
                                                                   d->btnOK->click();
                                                               });
            ASSERT_TRUE(shown) << boxes.Texts.join(u("|")).toStdString();
        } else {
            QTest::mouseClick(compile, Qt::LeftButton);
        }
        FlushEvents();
        EXPECT_FALSE(e->Modified()) << boxes.Texts.join(u("|")).toStdString();
        CloseEditor(e);
        EXPECT_EQ(State(), before);
        // The preview's file (a view replaced, a CHECK or trigger dropped and made
        // again) leaves the catalog as it was.
        if (preview) {
            RunFile(saved);
            EXPECT_EQ(State(), before);
        }
    }
}

// The routes that read and write text without the server, each over every sample: the CHECK
// text, the lines of a view's or routine's text, the trigger argument box, the formatter and
// a user command's placement keep every token; the formatted text and the user command run
// on the server give the original's answer.
TEST_F(TextTokensTest, TextRoutesKeepEveryTokenAndTheServersAnswer)
{
    QList<TSample> all = tokensamples::ValueSamples();
    for (const TSample &v : all) {
        SCOPED_TRACE(v.Name);
        const QString select = u("SELECT ") + v.Text + u(" AS x");
        const QString answer = scalar(select);
        ExpectTokensIn(ConstraintCheckText(u("note <> ") + v.Text), v.Text);
        ExpectTokensIn(SqlTextLines(select).join(u("\r\n")), v.Text);
        const QString formatted = FormatSQL(select);
        ExpectTokensIn(formatted, v.Text);
        EXPECT_EQ(scalar(formatted), answer) << formatted.toStdString();
        const QString command = ExpandUserMacros(select + u(", '&NAME' AS n, \"&OWNER\" AS o FROM (SELECT 1 AS \"&OWNER\") q"),
                                                 u("t\r\n'\\"), {u("o\nw")});
        ExpectTokensIn(command, v.Text);
        EXPECT_EQ(scalar(u("SELECT x || '|' || n FROM (") + command + u(") q")), answer + u("|t\r\n'\\"))
            << command.toStdString();
    }
    for (const TSample &n : tokensamples::NameSamples()) {
        SCOPED_TRACE(n.Name);
        ExpectTokensIn(ConstraintCheckText(n.Text + u(" <> 'x'")), n.Text);
        ExpectTokensIn(SqlTextLines(u("SELECT 1 AS ") + n.Text).join(u("\r\n")), n.Text);
        ExpectTokensIn(FormatSQL(u("SELECT 1 AS ") + n.Text), n.Text);
    }
    // The trigger's argument box reads back every argument.
    QStringList again;
    QString error;
    ASSERT_TRUE(ParseTriggerArgs(TriggerArgsText(TriggerArgs()), again, error)) << error.toStdString();
    EXPECT_EQ(again, TriggerArgs());
}

} // namespace
