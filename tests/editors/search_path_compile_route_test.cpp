// What a re-created object names is what its window loaded, whatever the session's search path,
// on the real program logged on with no schema chosen (the server's path "$user", public): a
// rule's action table, an index expression's function, a trigger's WHEN function, a check's
// function, a view's table (its source page), a composite type's attribute domain and a
// function's argument domain, each in public with a change typed, while another session makes
// the login's own schema ("$user", earlier on the path) with a newcomer of the same name in it,
// or renames a domain and makes a newcomer under its name, committed before 作成 or held open
// across it. The catalog is the judge, by OID: the object (found by its names afterwards)
// depends on exactly what it depended on, and either the typed change is in or the box says why
// nothing stays.
#include "controls/kdmemo.h"
#include "controls/kdgrid.h"
#include "editors/isolation_route_fixture.h"
#include "editors/table_editor.h"
#include "support/session_wait.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>

using editorroute::Joined;
using editorroute::kIsolations;
using editorroute::TIsolation;

namespace {

// One object an editor re-creates and what the other session does meanwhile. Texts hold {n}
// (a number of the case's own), {u} (the login's own schema, quoted) and {user} (its name).
struct TPathCase {
    const char *What;
    QString Make;
    int Code;         // the list node the object is opened from
    const char *Name; // its caption there
    std::function<void(TObjectEditor *, int)> Type; // the change typed (the case's number given)
    QString Lock;     // the other session's first statement: the lock the program waits for when held
    QString Newcomer; // what it makes
    bool Holds;       // the case is tried held open across 作成 too
    QString Uses;     // the OIDs the object of those names depends on now
    QString Typed;    // 't' when the typed change is in the catalog
    QString Told;     // empty: the compile goes through; else what the refusal says
    // Refused only once the statements have run (by what the server recorded for the object):
    // taken back whether the other session committed before 作成 or held its change open.
    bool After = false;
};

class SearchPathCompileTest : public editorroute::IsolationRouteTest
{
protected:
    // No schema chosen: the session keeps the server's path, "$user" first.
    QString LogonSchema() const override { return QString(); }
    QString UserSchema() const { return QLatin1Char('"') + testdb::params().user + QLatin1Char('"'); }
    QString Sub(QString Text, int N) const
    {
        return Text.replace(QStringLiteral("{u}"), UserSchema())
            .replace(QStringLiteral("{user}"), testdb::params().user)
            .replace(QStringLiteral("{n}"), QString::number(N));
    }
    static QString u(const char *Text) { return QString::fromUtf8(Text); }

    void Check(const QList<TPathCase> &Cases)
    {
        for (const TPathCase &c : Cases)
            for (const bool held : {false, true}) {
                if (held && !c.Holds)
                    continue;
                const int n = ++FCase;
                SCOPED_TRACE(std::string(c.What) + (held ? ", held" : ", committed"));
                // The login's own schema does not exist while the window loads.
                Db(Sub(u("DROP SCHEMA IF EXISTS {u} CASCADE; ") + c.Make, n));
                const QString before = Ask(Sub(c.Uses, n));
                ASSERT_FALSE(before.isEmpty());
                ShowFreshList();
                QPointer<TObjectEditor> w = OpenListed<TObjectEditor>(c.Code, Sub(u(c.Name), n));
                ASSERT_NE(w.data(), nullptr);
                c.Type(w, n);
                if (HasFatalFailure())
                    return;
                ASSERT_TRUE(w->Modified());

                bool committed = false;
                const auto other = Other(held, Sub(c.Lock, n), Sub(c.Newcomer, n), committed);
                ClearBoxes();
                const QStringList logs = ClickTold(w);
                const QString told = Joined(Boxes + logs);
                if (held) {
                    EXPECT_TRUE(committed) << told.toStdString();
                }
                if (other)
                    other->Release();
                EXPECT_EQ(Ask(Sub(c.Uses, n)), before) << told.toStdString();
                if (c.Told.isEmpty()) {
                    EXPECT_EQ(Ask(Sub(c.Typed, n)), u("t")) << told.toStdString();
                } else {
                    EXPECT_EQ(Ask(Sub(c.Typed, n)), u("f")) << told.toStdString();
                    EXPECT_TRUE(told.contains(Sub(c.Told, n))) << told.toStdString();
                    EXPECT_TRUE(told.contains(held || c.After ? u("実行した文はすべて取り消しました。") : u("何も実行しませんでした。")))
                        << told.toStdString();
                    EXPECT_FALSE(told.contains(u("コンパイルは正常に終了しました。"))) << told.toStdString();
                    ASSERT_FALSE(w.isNull());
                    EXPECT_TRUE(w->Modified()) << "what was typed is kept";
                }
                CloseWindow(w);
                if (HasFatalFailure())
                    return;
            }
        Db(Sub(u("DROP SCHEMA IF EXISTS {u} CASCADE"), 0));
    }
    int FCase = 0;
    // The cases under READ COMMITTED and REPEATABLE READ, each the database's default, the
    // program logged on again for each (the login's own schema gone meanwhile).
    void CheckEachLevel(const QList<TPathCase> &Cases)
    {
        for (const TIsolation &k : {kIsolations[0], kIsolations[1]}) {
            SCOPED_TRACE(k.What);
            Db(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(UserSchema()));
            Use(k);
            if (HasFatalFailure())
                return;
            Check(Cases);
            if (HasFatalFailure())
                return;
        }
    }

    static std::function<void(TObjectEditor *, int)> Click(const char *Box)
    {
        return [Box](TObjectEditor *W, int) {
            auto *box = W->findChild<QAbstractButton *>(QLatin1String(Box));
            ASSERT_NE(box, nullptr) << Box;
            ClickBox(box);
        };
    }
    // The text Found in the memo (of that name, or the source page's) replaced by Typed.
    static std::function<void(TObjectEditor *, int)> Retype(const char *Memo, const QString &Found, const QString &Typed)
    {
        return [=](TObjectEditor *W, int N) {
            if (!Memo && W->tabSource)
                ShowPage(W, W->tabSource);
            TkdMemo *memo = Memo ? W->findChild<TkdMemo *>(QLatin1String(Memo)) : W->txtSource;
            ASSERT_NE(memo, nullptr);
            memo->setFocus();
            const QString n = QString::number(N);
            ASSERT_TRUE(memo->findFirst(QString(Found).replace(QStringLiteral("{n}"), n), false, true, false, false, true, 0, 0))
                << memo->text().toStdString();
            QTest::keyClicks(memo, QString(Typed).replace(QStringLiteral("{n}"), n));
            Flush();
        };
    }

    // What the program writes again from the loaded definition, with the login's own schema made
    // by the other session and a newcomer of the same name in it.
    static QList<TPathCase> Cases()
    {
        const QString userSchema = u("CREATE SCHEMA {u}; ");
        const QString boolFunction = u("CREATE FUNCTION public.sgx{n}(int) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 > 0'");
        const QString boolNewcomer = userSchema + u("CREATE FUNCTION {u}.sgx{n}(int) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT true'");
        const QString callsOf = u("SELECT string_agg(refobjid::text, ',' ORDER BY refobjid) FROM pg_depend WHERE classid = "
                                  "'%1'::regclass AND objid = (%2) AND refclassid = '%3'::regclass AND deptype = 'n'");
        const QString rule = u("SELECT oid FROM pg_rewrite WHERE ev_class = 'public.srt{n}'::regclass AND rulename = 'sr_ins{n}'");
        const QString trigger = u("SELECT oid FROM pg_trigger WHERE tgrelid = 'public.stw{n}'::regclass AND tgname = 'stg{n}'");
        const QString check = u("SELECT oid FROM pg_constraint WHERE conrelid = 'public.skc{n}'::regclass AND conname = 'sck{n}'");
        const QString viewRule = u("SELECT oid FROM pg_rewrite WHERE ev_class = 'public.svq{n}'::regclass");
        return {
            {"a rule's action table",
             u("CREATE TABLE public.srt{n} (x int); CREATE TABLE public.srlog{n} (x int); "
               "CREATE RULE sr_ins{n} AS ON INSERT TO public.srt{n} DO ALSO INSERT INTO public.srlog{n} VALUES (new.x)"),
             127, "sr_ins{n}", Click("rdoInstead"), u("LOCK TABLE public.srt{n} IN SHARE MODE"),
             userSchema + u("CREATE TABLE {u}.srlog{n} (x int)"), true,
             callsOf.arg(u("pg_rewrite"), rule, u("pg_class")) + u(" AND refobjid <> 'public.srt{n}'::regclass"),
             u("SELECT is_instead FROM pg_rewrite WHERE oid = (") + rule + u(")"), QString()},
            {"an index expression's function",
             u("CREATE TABLE public.sit{n} (v text); "
               "CREATE FUNCTION public.snorm{n}(text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT lower($1)'; "
               "CREATE INDEX six{n} ON public.sit{n} (public.snorm{n}(v))"),
             46, "six{n}", Click("chkUnique"), u("LOCK TABLE public.sit{n} IN SHARE MODE"),
             userSchema + u("CREATE FUNCTION {u}.snorm{n}(text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT $1'"), true,
             callsOf.arg(u("pg_class"), u("SELECT to_regclass('public.six{n}')"), u("pg_proc")),
             u("SELECT indisunique FROM pg_index WHERE indexrelid = to_regclass('public.six{n}')"), QString()},
            {"a trigger's WHEN function",
             u("CREATE TABLE public.stw{n} (a int); ") + boolFunction
                 + u("; CREATE FUNCTION public.stf{n}() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'; "
                     "CREATE TRIGGER stg{n} BEFORE UPDATE ON public.stw{n} FOR EACH ROW WHEN (public.sgx{n}(old.a)) "
                     "EXECUTE FUNCTION public.stf{n}()"),
             57, "stg{n}", Click("chkDelete"), u("LOCK TABLE public.stw{n} IN SHARE MODE"), boolNewcomer, true,
             callsOf.arg(u("pg_trigger"), trigger, u("pg_proc")),
             u("SELECT tgtype & 8 <> 0 FROM pg_trigger WHERE oid = (") + trigger + u(")"), QString()},
            {"a check's function",
             boolFunction + u("; CREATE TABLE public.skc{n} (v int, CONSTRAINT sck{n} CHECK (public.sgx{n}(v)))"), 66, "sck{n}",
             [](TObjectEditor *W, int) { TypeAtEnd(W->findChild<TkdMemo *>(QStringLiteral("txtCheck")), QStringLiteral(" AND v < 100")); },
             u("LOCK TABLE public.skc{n} IN SHARE MODE"), boolNewcomer, true,
             callsOf.arg(u("pg_constraint"), check, u("pg_proc")),
             u("SELECT pg_get_constraintdef(oid) LIKE '%100%' FROM pg_constraint WHERE oid = (") + check + u(")"), QString()},
            {"a view's table, from its source page",
             u("CREATE TABLE public.svt{n} (a int); CREATE VIEW public.svq{n} AS SELECT a FROM public.svt{n}"), 47, "svq{n}",
             Retype(nullptr, u("SELECT"), u("SELECT DISTINCT")), u("LOCK TABLE public.svq{n} IN SHARE MODE"),
             userSchema + u("CREATE TABLE {u}.svt{n} (a int)"), true,
             callsOf.arg(u("pg_rewrite"), viewRule, u("pg_class")) + u(" AND refobjid <> 'public.svq{n}'::regclass"),
             u("SELECT pg_get_viewdef('public.svq{n}'::regclass) LIKE '%DISTINCT%'"), QString()},
            // The user's own text: the action retyped with the table's name alone, which the
            // path leads to the newcomer now. Refused by what the rule made again writes into.
            {"a rule's action table typed without its schema",
             u("CREATE TABLE public.srt{n} (x int); CREATE TABLE public.srlog{n} (x int); "
               "CREATE RULE sr_ins{n} AS ON INSERT TO public.srt{n} DO ALSO INSERT INTO public.srlog{n} VALUES (new.x)"),
             127, "sr_ins{n}",
             [](TObjectEditor *W, int N) {
                 Retype("txtAction", u("public.srlog{n}"), u("srlog{n}"))(W, N);
                 Click("rdoInstead")(W, N);
             },
             u("LOCK TABLE public.srt{n} IN SHARE MODE"), userSchema + u("CREATE TABLE {u}.srlog{n} (x int)"), true,
             callsOf.arg(u("pg_rewrite"), rule, u("pg_class")) + u(" AND refobjid <> 'public.srt{n}'::regclass"),
             u("SELECT is_instead FROM pg_rewrite WHERE oid = (") + rule + u(")"),
             u("「public.srlog{n}」ではなく、その後に作成された別のオブジェクト「{user}.srlog{n}」"), true},
            // A call typed without its schema: the loaded public.spot{n}(numeric) and a newcomer
            // of the login's own schema whose argument type fits the call better. The server
            // calls the newcomer; refused by what the trigger made again calls.
            {"a trigger's WHEN call typed without its schema",
             u("CREATE TABLE public.stb{n} (a int); "
               "CREATE FUNCTION public.spot{n}(numeric) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 > 0'; "
               "CREATE FUNCTION public.stf{n}() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'; "
               "CREATE TRIGGER stb{n} BEFORE UPDATE ON public.stb{n} FOR EACH ROW WHEN (public.spot{n}(new.a)) "
               "EXECUTE FUNCTION public.stf{n}()"),
             57, "stb{n}",
             [](TObjectEditor *W, int N) {
                 auto *when = W->findChild<QLineEdit *>(QStringLiteral("txtWhen"));
                 ASSERT_NE(when, nullptr);
                 when->setFocus();
                 when->selectAll();
                 QTest::keyClicks(when, QStringLiteral("(spot%1(new.a) AND new.a < 77)").arg(N));
                 Flush();
             },
             u("LOCK TABLE public.stb{n} IN SHARE MODE"),
             userSchema + u("CREATE FUNCTION {u}.spot{n}(integer) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT false'"), true,
             callsOf.arg(u("pg_trigger"), u("SELECT oid FROM pg_trigger WHERE tgrelid = 'public.stb{n}'::regclass AND tgname = 'stb{n}'"),
                         u("pg_proc")),
             u("SELECT pg_get_triggerdef(oid) LIKE '%77%' FROM pg_trigger WHERE tgrelid = 'public.stb{n}'::regclass "
               "AND tgname = 'stb{n}'"),
             u("「public.spot{n}(numeric)」ではなく、その後に作成された別のオブジェクト「{user}.spot{n}(integer)」"), true},
        };
    }

    // The source editor's texts: a composite type whose attribute is a domain, a function whose
    // argument is one; the domain met by a newcomer earlier on the path, or renamed with a
    // newcomer under its name.
    static QList<TPathCase> TypeCases()
    {
        const QString composite = u("CREATE DOMAIN public.sdom{n} AS int CHECK (VALUE > 0); "
                                    "CREATE TYPE public.sct{n} AS (a public.sdom{n}, b int)");
        const QString attributes = u("SELECT string_agg(atttypid::text, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = "
                                     "(SELECT typrelid FROM pg_type WHERE oid = to_regtype('public.sct{n}')) AND attnum IN (1, 2)");
        const QString third = u("SELECT count(*) = 3 FROM pg_attribute WHERE attrelid = (SELECT typrelid FROM pg_type WHERE oid = "
                                "to_regtype('public.sct{n}')) AND attnum > 0 AND NOT attisdropped");
        // The last attribute, b, is the text's one "integer" (a is of the domain).
        const auto addAttribute = Retype(nullptr, u("integer"), u("integer, c integer"));
        const QString function = u("CREATE DOMAIN public.sd{n} AS int; "
                                   "CREATE FUNCTION public.sfd{n}(x public.sd{n}) RETURNS int LANGUAGE sql AS 'SELECT 1'");
        const QString routines = u("SELECT string_agg(oid::text || ':' || proargtypes::text, ',' ORDER BY oid) FROM pg_proc "
                                   "WHERE proname = 'sfd{n}'");
        const QString body = u("SELECT string_agg(prosrc, ',') = 'SELECT 2' FROM pg_proc WHERE proname = 'sfd{n}'");
        const auto editBody = Retype(nullptr, u("SELECT 1"), u("SELECT 2"));
        return {
            {"a composite type's attribute domain, a newcomer on the path", composite, 55, "sct{n}", addAttribute,
             u("COMMENT ON TYPE public.sct{n} IS 'held'"), u("CREATE SCHEMA {u}; CREATE DOMAIN {u}.sdom{n} AS text"), true,
             attributes, third, QString()},
            {"a composite type's attribute domain, renamed and replaced", composite, 55, "sct{n}", addAttribute,
             u("COMMENT ON TYPE public.sct{n} IS 'held'; ALTER DOMAIN public.sdom{n} RENAME TO sdom{n}_keep"),
             u("CREATE DOMAIN public.sdom{n} AS text"), true, attributes, third,
             u("「public.sdom{n}」（現在の名前は「public.sdom{n}_keep」）ではなく、その後に作成された別のオブジェクト「public.sdom{n}」"), true},
            {"a function's argument domain, a newcomer on the path", function, 52, "sfd{n}", editBody, QString(),
             u("CREATE SCHEMA {u}; CREATE DOMAIN {u}.sd{n} AS text"), false, routines, body, QString()},
            {"a function's argument domain, renamed and replaced", function, 52, "sfd{n}", editBody,
             u("ALTER DOMAIN public.sd{n} RENAME TO sd{n}_keep"), u("CREATE DOMAIN public.sd{n} AS text"), false, routines, body,
             u("「public.sd{n}」（現在の名前は「public.sd{n}_keep」）ではなく、その後に作成された別のオブジェクト「public.sd{n}」"), true},
        };
    }
};

} // namespace

// Each re-created object, logged on with no schema chosen, under READ COMMITTED and REPEATABLE
// READ (the database's default), with the other session's newcomer in the login's own schema
// committed before 作成 or held open across it: the object is made again on exactly what it
// stood on (every name the program wrote carried its schema), or, where the user typed a name
// alone that now leads to the newcomer, refused with what the name reaches. Before, the loaded
// definitions wrote those names bare: the rule wrote into the newcomer table, the index, the
// trigger and the check called the newcomer function, the view read the newcomer table, with no
// word.
TEST_F(SearchPathCompileTest, ARecreatedObjectReachesWhatItsTextNamedWhateverThePath)
{
    CheckEachLevel(Cases());
}

// The source editor's composite type and function: a domain they name met by a newcomer of the
// login's own schema, or renamed with a newcomer made under its name. The type and the function
// stay on the domain they were loaded with: made again on it, or refused with the rename and
// nothing left. Before, the type was dropped and made again on the newcomer domain (its CHECK
// gone) and a second function was made on the newcomer domain with the edited body, each with
// "コンパイルは正常に終了しました。".
TEST_F(SearchPathCompileTest, TheSourceEditorFollowsEveryTypeItsTextNames)
{
    CheckEachLevel(TypeCases());
}

namespace {

// A sound statement whose text writes, as something other than a name of the object it depends
// on, a word that is also the name of an object the search path reaches first: the login's own
// schema ({u}) or the window's own temporary schema holds an object of the name of something the
// definition depends on, made before the window loads it.
struct TSoundCase {
    const char *What;
    QString Make;    // the objects, the decoy on the path among them
    QString Session; // run on the program's own session before the load (its temporary table)
    int Code;
    const char *Name;
    std::function<void(TObjectEditor *, int)> Type;
    QString Typed; // 't' once the typed change is in the catalog
};

} // namespace

// Sound saves that the gate refused while it read the words of the text as names: a column
// alias, a table alias, a WITH name, a word inside a literal, a column of a check, a routine's
// parameter, pg_catalog's routine beside the user's one of the same name, and a temporary table
// of the window's own session, each named like what the definition depends on while an object of
// that name stands earlier on the path. Each saves ("コンパイルは正常に終了しました。" or a run log
// without an error), the typed change in the catalog. Before, every one was refused with
// 「…スキーマ名を付けずに書かれた「…」は…別のオブジェクト「…」を指しています。何も実行しませんでした。」.
TEST_F(SearchPathCompileTest, AWordThatIsNoNameOfWhatTheTextUsesNeverRefusesASave)
{
    const QString customer = u("CREATE SCHEMA {u}; CREATE TABLE {u}.cus{n} (id int); CREATE TABLE public.cus{n} (id int); ");
    const auto distinct = Retype(nullptr, u("SELECT"), u("SELECT DISTINCT"));
    const QString viewDistinct = u("SELECT pg_get_viewdef('public.sv{n}'::regclass) LIKE '%DISTINCT%'");
    const TSoundCase cases[] = {
        {"a column alias", customer + u("CREATE VIEW public.sv{n} AS SELECT c.id AS cus{n} FROM public.cus{n} c"), QString(), 47,
         "sv{n}", distinct, viewDistinct},
        {"a table alias", customer + u("CREATE VIEW public.sv{n} AS SELECT cus{n}.id FROM public.cus{n} cus{n}"), QString(), 47,
         "sv{n}", distinct, viewDistinct},
        {"a WITH name",
         customer + u("CREATE VIEW public.sv{n} AS WITH cus{n} AS (SELECT id FROM public.cus{n}) SELECT id FROM cus{n}"), QString(),
         47, "sv{n}", Retype(nullptr, u("SELECT cus{n}.id"), u("SELECT DISTINCT cus{n}.id")), viewDistinct},
        {"a word inside a literal", customer + u("CREATE VIEW public.sv{n} AS SELECT 'cus{n}'::text AS k, id FROM public.cus{n}"),
         QString(), 47, "sv{n}", distinct, viewDistinct},
        {"a column of a check",
         u("CREATE SCHEMA {u}; CREATE FUNCTION {u}.sps{n}(int) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT false'; "
           "CREATE FUNCTION public.sps{n}(int) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT true'; "
           "CREATE TABLE public.skk{n} (sps{n} int, CONSTRAINT skc{n} CHECK (public.sps{n}(sps{n})))"),
         QString(), 66, "skc{n}",
         [](TObjectEditor *W, int N) {
             TypeAtEnd(W->findChild<TkdMemo *>(QStringLiteral("txtCheck")), QStringLiteral(" AND sps%1 < 100").arg(N));
         },
         u("SELECT pg_get_constraintdef(oid) LIKE '%100%' FROM pg_constraint WHERE conname = 'skc{n}'")},
        {"a routine's parameter",
         u("CREATE SCHEMA {u}; CREATE DOMAIN {u}.sst{n} AS text; CREATE DOMAIN public.sst{n} AS int; "
           "CREATE FUNCTION public.sfs{n}(sst{n} public.sst{n}) RETURNS int LANGUAGE sql AS 'SELECT 1'"),
         QString(), 52, "sfs{n}", Retype(nullptr, u("SELECT 1"), u("SELECT 2")),
         u("SELECT prosrc = 'SELECT 2' FROM pg_proc WHERE oid = 'public.sfs{n}(public.sst{n})'::regprocedure")},
        {"pg_catalog's routine beside the user's own of its name",
         u("CREATE OR REPLACE FUNCTION public.lower(text) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT $1'; "
           "CREATE TABLE public.slt{n} (v text); "
           "CREATE VIEW public.sv{n} AS SELECT lower(v) AS a, public.lower(v) AS b FROM public.slt{n}"),
         QString(), 47, "sv{n}", distinct, viewDistinct},
        {"a temporary table of the window's session",
         u("CREATE TABLE public.stm{n} (id int); CREATE VIEW public.sv{n} AS SELECT t.id AS stm{n} FROM public.stm{n} t"),
         u("CREATE TEMPORARY TABLE stm{n} (id int)"), 47, "sv{n}", distinct, viewDistinct},
    };
    for (const TIsolation &k : {kIsolations[0], kIsolations[4]}) {
        SCOPED_TRACE(k.What);
        Db(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(UserSchema()));
        Use(k);
        if (HasFatalFailure())
            return;
        for (const TSoundCase &c : cases) {
            const int n = ++FCase;
            SCOPED_TRACE(c.What);
            Db(Sub(u("DROP SCHEMA IF EXISTS {u} CASCADE; ") + c.Make, n));
            if (!c.Session.isEmpty())
                Conn->dbsMain()->execute(Sub(c.Session, n));
            UserCommits(k);
            ShowFreshList();
            QPointer<TObjectEditor> w = OpenListed<TObjectEditor>(c.Code, Sub(u(c.Name), n));
            ASSERT_NE(w.data(), nullptr);
            c.Type(w, n);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(w->Modified());
            ClearBoxes();
            const QStringList logs = ClickTold(w);
            const QString told = Joined(Boxes + logs);
            UserCommits(k);
            EXPECT_EQ(Ask(Sub(c.Typed, n)), u("t")) << told.toStdString();
            EXPECT_FALSE(told.contains(u("何も実行しませんでした。")) || told.contains(u("取り消しました")) || told.contains(u("エラー")))
                << told.toStdString();
            ASSERT_FALSE(w.isNull());
            EXPECT_FALSE(w->Modified()) << told.toStdString();
            CloseWindow(w);
            if (HasFatalFailure())
                return;
        }
    }
    Db(u("DROP FUNCTION IF EXISTS public.lower(text) CASCADE"));
}

// The table editor's rebuild, logged on with no schema chosen, under READ COMMITTED, REPEATABLE
// READ and SERIALIZABLE as the database's or the role's default: a column moved, while the
// rebuild waits for the lock of a dependent view (of a table whose foreign key references the
// table, of the table the table's rule writes into) another session makes the login's own schema
// with a table of the name the view joins (the key references, the rule writes into). Every text
// the rebuild makes again is read with its names qualified: the view reads public.su3, the key
// references public.srt2 and the rule writes into public.srlog4 again, by OID, and the view's
// rows are the two it had. Before, they were read under the session's path: the view was made
// again on the newcomer (0 rows) and the key referenced the newcomer table, with no word, and the
// rebuild refused its own rule's text 「スキーマ名を付けずに書かれた「srlog4」…」.
TEST_F(SearchPathCompileTest, ARebuildMakesItsDependentsAgainOnWhatTheyNamed)
{
    const struct {
        const char *What;
        const char *Table;
        QString Make;
        QString Lock;     // held by the other session: what the rebuild waits for
        QString Newcomer; // in the login's own schema
        QString Judge;    // what the catalog holds afterwards, by OID
        QString Expected;
    } cases[] = {
        {"a dependent view", "srt3",
         u("CREATE TABLE public.srt3 (id int, a int, b int); CREATE TABLE public.su3 (b int); "
           "INSERT INTO public.srt3 VALUES (1, 1, 10), (2, 2, 20); INSERT INTO public.su3 VALUES (10), (20); "
           "CREATE VIEW public.srv3 AS SELECT srt3.a, su3.b FROM public.srt3 JOIN public.su3 ON srt3.b = su3.b"),
         u("LOCK TABLE public.srv3 IN ACCESS SHARE MODE"), u("CREATE SCHEMA {u}; CREATE TABLE {u}.su3 (b int)"),
         u("SELECT (SELECT count(*) FROM public.srv3) || ':' || (SELECT string_agg(DISTINCT n.nspname || '.' || c.relname, ',') "
           "FROM pg_depend d JOIN pg_rewrite r ON d.classid = 'pg_rewrite'::regclass AND d.objid = r.oid "
           "JOIN pg_class c ON c.oid = d.refobjid JOIN pg_namespace n ON n.oid = c.relnamespace "
           "WHERE r.ev_class = 'public.srv3'::regclass AND d.refclassid = 'pg_class'::regclass AND d.refobjid <> r.ev_class)"),
         u("2:public.srt3,public.su3")},
        {"another table's foreign key", "srt2",
         u("CREATE TABLE public.srt2 (a int PRIMARY KEY, c int, d int); INSERT INTO public.srt2 VALUES (1, 1, 1); "
           "CREATE TABLE public.schild2 (x int REFERENCES public.srt2 (a)); INSERT INTO public.schild2 VALUES (1)"),
         u("LOCK TABLE public.schild2 IN ACCESS SHARE MODE"), u("CREATE SCHEMA {u}; CREATE TABLE {u}.srt2 (a int PRIMARY KEY)"),
         u("SELECT confrelid = 'public.srt2'::regclass FROM pg_constraint WHERE conrelid = 'public.schild2'::regclass "
           "AND contype = 'f'"),
         u("t")},
        {"the table's own rule", "srt4",
         u("CREATE TABLE public.srt4 (id int, a int, b int); CREATE TABLE public.srlog4 (id int); "
           "CREATE RULE sr4 AS ON INSERT TO public.srt4 DO ALSO INSERT INTO public.srlog4 VALUES (new.id)"),
         u("LOCK TABLE public.srlog4 IN ACCESS EXCLUSIVE MODE"), u("CREATE SCHEMA {u}; CREATE TABLE {u}.srlog4 (id int)"),
         u("SELECT string_agg(DISTINCT n.nspname || '.' || c.relname, ',') FROM pg_depend d JOIN pg_rewrite r "
           "ON d.classid = 'pg_rewrite'::regclass AND d.objid = r.oid JOIN pg_class c ON c.oid = d.refobjid "
           "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE r.ev_class = 'public.srt4'::regclass AND r.rulename = 'sr4' "
           "AND d.refclassid = 'pg_class'::regclass AND d.refobjid <> r.ev_class"),
         u("public.srlog4")},
    };
    // The rows are kept through the rebuild (and no question asks whether to give them up).
    TkdOption::Global().BackupData = true;
    for (const TIsolation &k : {kIsolations[0], kIsolations[1], kIsolations[2]}) {
        SCOPED_TRACE(k.What);
        Db(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(UserSchema()));
        Use(k);
        if (HasFatalFailure())
            return;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.What);
            Db(Sub(u("DROP SCHEMA IF EXISTS {u} CASCADE; DROP TABLE IF EXISTS public.srt3, public.su3, public.srt2, public.schild2, "
                     "public.srt4, public.srlog4 CASCADE; ") + c.Make, 0));
            ShowFreshList();
            QPointer<TfrmTable> w = OpenListed<TfrmTable>(45, QString::fromUtf8(c.Table));
            ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
            // The second column moved down: the table is made again.
            MoveSecondColumnDown(w);
            if (HasFatalFailure())
                return;
            bool committed = false;
            const auto other = Other(true, Sub(c.Lock, 0), Sub(c.Newcomer, 0), committed);
            ClearBoxes();
            const QStringList logs = ClickTold(w);
            const QString told = Joined(Boxes + logs);
            EXPECT_TRUE(committed) << told.toStdString();
            if (other)
                other->Release();
            EXPECT_EQ(Ask(Sub(c.Judge, 0)), Sub(c.Expected, 0)) << told.toStdString();
            for (const QString &l : logs)
                EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
            ASSERT_FALSE(w.isNull());
            EXPECT_FALSE(w->Modified()) << "the table was made again\n" << told.toStdString();
            CloseWindow(w.data());
            if (HasFatalFailure())
                return;
        }
    }
    Db(Sub(u("DROP SCHEMA IF EXISTS {u} CASCADE"), 0));
}
