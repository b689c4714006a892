#pragma once
// A page whose controls need more height than the work area of a small main window gives the
// window (the main window's first size, 1024 × 720): the controls stand in a frameless scroll
// area that fills the page. The window then fits the work area with its title bar and close
// button, and the page scrolls inside itself while it is lower than its controls need; in a
// window of room enough the controls fill the page as before and nothing scrolls.
class QWidget;

// Puts Content into a new scroll area of Parent (Content takes the area's whole width and
// height when the area is larger than Content needs) and returns the area, for the page's
// layout. A stacked widget as Content asks for the room of the page it shows only, not for
// that of its largest page (pages added later are followed from the next page change).
QWidget *KdPageScroller(QWidget *Content, QWidget *Parent);
