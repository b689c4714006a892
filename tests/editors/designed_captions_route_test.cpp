// The editors show their designed captions word for word, as the window shows them: the
// sequence editor's NoMinValue, NoMaxValue and NONE, the privilege panels of the role, schema
// and tablespace editors. Before, they had been replaced by Japanese paraphrases (最小値なし,
// "ロール / ADMIN オプション", …).
#include "editors/editor_route_fixture.h"
#include "editors/role_editor.h"
#include "editors/schema_editor.h"
#include "editors/sequence_editor.h"
#include "editors/tablespace_editor.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace editorroute;

using DesignedCaptionsRouteTest = EditorRouteTest;

// The captions the window shows: its labels, buttons and check boxes that are not hidden.
QStringList ShownCaptions(QWidget *W)
{
    QStringList texts;
    for (QLabel *l : W->findChildren<QLabel *>())
        if (l->isVisibleTo(W))
            texts << l->text();
    for (QAbstractButton *b : W->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(W))
            texts << b->text();
    return texts;
}

} // namespace

TEST_F(DesignedCaptionsRouteTest, TheEditorsShowTheirDesignedCaptions)
{
    struct Case {
        const char *name;
        std::function<QWidget *()> open;
        QStringList captions;
    };
    const auto newObject = [this](int code) {
        return [this, code] {
            QWidget *w = Conn->OpenObject(code, QString(), QString(), omDefine);
            Flush();
            return w;
        };
    };
    const Case cases[] = {
        {"new SEQUENCE", [this] { return static_cast<QWidget *>(NewObject<TfrmSeq>("actNewSeq")); },
         {QStringLiteral("NoMinValue"), QStringLiteral("NoMaxValue"), QStringLiteral("NONE")}},
        {"new ROLE", newObject(68), {QStringLiteral("ロール / Admin Option"), QStringLiteral("スキーマ / Grant Option")}},
        {"new SCHEMA", newObject(4), {QStringLiteral("ロール / Grant Option"), QStringLiteral("ユーザー / Grant Option")}},
        {"new TABLESPACE", newObject(69), {QStringLiteral("ロール / GRANT OPTION")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *w = c.open();
        ASSERT_NE(w, nullptr) << Joined(Boxes).toStdString();
        const QStringList shown = ShownCaptions(w);
        for (const QString &caption : c.captions)
            EXPECT_TRUE(shown.contains(caption)) << caption.toStdString() << " not among " << Joined(shown).toStdString();
        if (auto *form = qobject_cast<TkdForm *>(w))
            Close(form);
        else
            CloseFrame(w);
    }
}
