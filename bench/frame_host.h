#pragma once
// A data frame of the benchmarks that open results in it: a window of 1280 x 800 holding the
// frame on `conn`, shown and painted once empty, so that the fonts and styles are loaded as in a
// running program. Paints go into the window's backing store (repaint), not into a new picture
// each time (grab).
#include "frames/data_frame.h"

#include <QWidget>

namespace bench {

struct TFrameHost {
    explicit TFrameHost(db::Connection &conn)
    {
        Host.resize(1280, 800);
        Frame = new TfraData(&Host);
        Frame->resize(1280, 800);
        Frame->SetConnection(&conn);
        Host.show();
        Host.repaint();
    }
    // Sets, prepares and opens `sql`, then paints the window: the first rows on the screen.
    void Open(const QString &sql)
    {
        Frame->SetSQL(sql);
        Frame->Prepare();
        Frame->Open();
        Host.repaint();
    }
    QWidget Host;
    TfraData *Frame = nullptr;
};

} // namespace bench
