#pragma once
// Where the program's windows stand: inside the screen's work area, inside the main window's
// work area (the area of its child windows), centred on what they belong to.
#include <QRect>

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
// Moves a top-level window to the top left corner of Owner's client area on the screen,
// shifted right by a caption's height, kept on the screen (the place of the dialogs that
// open beside the window they serve).
void PlaceAtClientCorner(QWidget *Window, const QWidget *Owner);
