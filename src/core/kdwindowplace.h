#pragma once
// Where the program's windows stand: inside the screen's work area, inside the main window's
// work area (the area of its child windows), centred on what they belong to.
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <Qt>

class QScreen;
class QWidget;

// r moved, where it reaches past an edge of area, back inside it; a larger r keeps its top
// left corner inside.
QRect KeptInside(QRect r, const QRect &area);
// The same for the work area of a screen; r unchanged without a screen.
QRect KeptOnScreen(QRect r, const QScreen *screen);
// Moves a top-level window so that its frame stands centred on area (a screen rectangle),
// kept on the screen; with cornerInside a window larger than area keeps its top left corner
// inside area (below the bars of a main window's work area).
void CenterOnArea(QWidget *Window, const QRect &area, const QScreen *screen, bool cornerInside = false);
// Moves a top-level window so that it stands centred on the main window's work area (below
// its menu and tool bars; the screen without a visible main window), kept on the screen.
void CenterOnWorkArea(QWidget *Window);
// Moves a top-level window back inside the work area of the screen it stands on, where it
// reaches past an edge (a stored place of another screen layout).
void KeepOnScreen(QWidget *Window);
// Keeps the frame of a shown top-level window inside area once the window manager has framed
// it: under load the frame arrives after show() has returned, and a window placed by its own
// size then reaches past the edge by the width of the borders. Each time the frame's margins
// change the window moves back inside; a window the user moves later is left where it is.
void KeepFrameInsideWhenFramed(QWidget *Window, const QRect &area);
// Centres a dialog on its owner's window when it is shown and again each time the owner's
// window moves or changes size while the dialog is open, until the dialog is moved away from
// where it was put. A dialog opened at start-up is placed before the window manager has
// placed the main window; without this it stays where the main window stood before.
void KeepCentredOnOwnerUntilMoved(QWidget *Dialog);
// The margins of the frame the window manager adds around a top-level window (title bar and
// borders): the frame's own once the window has been shown, before that a title bar and thin
// borders.
QMargins FrameMarginsOf(const QWidget *Window);
// Shrinks a top-level window that is larger than the work area of its screen (with the frame
// the window manager adds) to fit it, never below what its layout needs.
void FitOnScreen(QWidget *Window);
// The same for an area of the screen.
void FitInto(QWidget *Window, const QRect &area);
// Places a top-level window (shown or not yet) with the top left corner of its frame at `at`,
// its whole frame, title bar and borders included, moved back inside area where it would reach
// past an edge (a window larger than area first shrinks to fit it); and keeps the frame inside
// once the window manager has framed the window (KeepFrameInsideWhenFramed), whose frame may
// be larger than reckoned before it was shown.
void PlaceFrameInside(QWidget *Window, const QPoint &at, const QRect &area);
// Moves a top-level window to the top left corner of Owner's client area on the screen,
// shifted right by a caption's height, kept on the screen (the place of the dialogs that
// open beside the window they serve).
void PlaceAtClientCorner(QWidget *Window, const QWidget *Owner);

// The frames of child windows tiled in area (the main window's work area), in the order given:
// one above the other (Qt::Vertical) or side by side (Qt::Horizontal), each at least its
// minimum size. When the minimums do not fit one line, the windows take more lines (columns
// of windows one above the other, rows of windows side by side) as long as every window fits
// whole; when even that fails they overlap in one line, each one leaving `reach` pixels of its
// own (its title bar) to the next, the last one in front. Overlapping says which it was.
struct TTiledFrames {
    QList<QRect> Frames;
    bool Overlapping = false;
};
TTiledFrames TileFrames(const QRect &area, const QList<QSize> &minimums, Qt::Orientation orientation, int reach);

// The frames of n child windows cascaded in area (the main window's work area): each one
// step right and down from the one before, all of one size, the last one reaching the area's
// lower right corner; every frame inside the area, and each title bar (step pixels of the
// frame's top) free of the windows after it, which stand in front of it. An area too low for
// that many title bars makes the steps smaller (the title bars then overlap).
QList<QRect> CascadeFrames(const QRect &area, int n, int step);

// A size the main window forced on a child window's frame (tiling, fitting the frame into a
// work area that shrank) is not the user's. The frame remembers the size the user gave it
// (userSize) as long as it keeps the forced one; a size the user gives it afterwards is the
// user's again.
void NoteForcedFrameSize(QWidget *frame, const QSize &userSize);
// The size of a child window (its content or its frame) as the user gave it, the size a window
// stores for its next opening: its size now, unless its frame still has a size the main window
// forced on it.
QSize UserSize(const QWidget *window);
