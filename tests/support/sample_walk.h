#pragma once
// The program logged on to a copy of the sample database of the test's own (schema sales), at
// the main window's first size, for the walks over many windows: every question is answered as
// by a user who wants nothing to happen (キャンセル, いいえ, OK where the box only tells), and
// while the windows close what was typed is dropped. The copy is dropped at the end.
#include "core/kdsub_start.h"
#include "support/key_sweep.h"
#include "support/testdb_program.h"

#include <QDialog>
#include <QPointer>
#include <utility>

namespace testdb {

class SampleWalkTest : public ProgramTest
{
protected:
    // Makes the copy, its name beginning with APrefix; Qt's own texts in Japanese, as the
    // program installs them at start: the walk reads what the user reads.
    void CopySample(const QString &APrefix)
    {
        InstallJapaneseLanguage();
        FDatabase = copySampleDatabase(APrefix);
    }
    QString LogonDatabase() const override { return FDatabase; }
    QString LogonSchema() const override { return QStringLiteral("sales"); }
    void SetUp() override
    {
        ProgramTest::SetUp();
        OnBox = [this](MessageBoxRequest &r) {
            Answers.push_back(FDropping ? keysweep::DropAnswer(r) : keysweep::CancelAnswer(r));
        };
        // The walk runs at the main window's first size, where each window must open inside
        // the work area.
        ASSERT_EQ(Main->size(), QSize(1024, 720));
        Flush();
    }
    void TearDown() override
    {
        FDropping = true;
        ProgramTest::TearDown();
        if (!FDatabase.isEmpty())
            dropDatabase(FDatabase);
    }

    // Closes the windows not in AKeep, as the user leaves them; what was typed is dropped.
    // ATry, when given, goes first on each window that is not a dialog (its own key that
    // closes it). Each window must close.
    void CloseAllBut(const QList<QWidget *> &AKeep, const QString &AWhere, const std::function<void(QWidget *)> &ATry = {})
    {
        FDropping = true;
        for (int round = 0; round < 3; ++round) {
            // A window may take others with it (a connection window its editors).
            QList<QPointer<QWidget>> open;
            for (QWidget *w : Windows())
                if (!AKeep.contains(w))
                    open << w;
            for (const QPointer<QWidget> &w : open)
                keysweep::WithModalsAnswered(
                    [&] {
                        // A child window closes also while it is minimised.
                        if (ATry && w && w->isVisible() && !qobject_cast<QDialog *>(w.data()))
                            ATry(w);
                        if (w && (w->isVisible() || Main->ChildWindows().contains(w.data())))
                            keysweep::CloseWaitingWindow(w);
                        Flush();
                    },
                    {}, Closer());
        }
        FDropping = false;
        for (QWidget *w : Windows())
            if (!AKeep.contains(w))
                ADD_FAILURE() << AWhere.toStdString() << ": " << w->metaObject()->className() << " \""
                              << w->windowTitle().toStdString() << "\" does not close";
    }

    // Closes a window that waits for the user with what was typed in it dropped.
    std::function<void(QWidget *)> Closer()
    {
        return [this](QWidget *AWindow) {
            const bool dropping = std::exchange(FDropping, true);
            keysweep::CloseWaitingWindow(AWindow);
            FDropping = dropping;
        };
    }

    QString FDatabase;
    bool FDropping = false; // what was typed is dropped (the windows close)
};

} // namespace testdb
