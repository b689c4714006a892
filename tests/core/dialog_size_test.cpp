// The stored size of resizable dialogs: WindowState, Width and Height under the dialog's
// key, the dialog's own values only for a window that is not maximised, and the size kept
// when an error ends the dialog's run.
#include "core/kddialogsupport.h"
#include "settings_fixture.h"

#include <QWidget>
#include <stdexcept>

namespace {
const QString kKey = QStringLiteral("\\Software\\Test\\GUI\\Sized");

int Stored(const QString &Name, int Default = -1)
{
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kKey, false))
        return Default;
    const int v = reg.GetInteger(Name, Default);
    reg.CloseKey();
    return v;
}
} // namespace

class DialogSizeTest : public FreshSettingsTest {};

TEST_F(DialogSizeTest, NormalAndMaximisedWindowsRoundTrip)
{
    // A window that is not maximised: its size and its own value are written and read back.
    QWidget a;
    a.resize(432, 321);
    SaveDialogSize(&a, kKey, [](TkdRegistry &reg) { reg.WriteInteger(QStringLiteral("Extra"), 7); });
    EXPECT_EQ(Stored(QStringLiteral("WindowState")), 0);
    EXPECT_EQ(Stored(QStringLiteral("Width")), 432);
    EXPECT_EQ(Stored(QStringLiteral("Height")), 321);
    QWidget b;
    b.resize(100, 100);
    int extra = 0;
    LoadDialogSize(&b, kKey, [&](TkdRegistry &reg) { extra = reg.GetInteger(QStringLiteral("Extra"), 0); });
    EXPECT_EQ(b.size(), QSize(432, 321));
    EXPECT_EQ(extra, 7);

    // A maximised window: only the state is written; loading maximises and reads nothing more.
    QWidget c;
    c.resize(200, 150);
    c.setWindowState(Qt::WindowMaximized);
    bool wrote = false;
    SaveDialogSize(&c, kKey, [&](TkdRegistry &) { wrote = true; });
    EXPECT_FALSE(wrote);
    EXPECT_EQ(Stored(QStringLiteral("WindowState")), 2);
    EXPECT_EQ(Stored(QStringLiteral("Width")), 432);
    QWidget d;
    bool read = false;
    LoadDialogSize(&d, kKey, [&](TkdRegistry &) { read = true; });
    EXPECT_TRUE(d.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(read);
}

TEST_F(DialogSizeTest, SizeIsSavedWhenAnErrorEndsTheRun)
{
    QWidget w;
    w.resize(300, 200);
    try {
        TStoredDialogSize size(&w, kKey);
        w.resize(510, 260);
        throw std::runtime_error("query failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(Stored(QStringLiteral("Width")), 510);
    EXPECT_EQ(Stored(QStringLiteral("Height")), 260);
}
