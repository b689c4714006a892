#pragma once
// The text of the editable boxes that offer catalog names to choose from.
#include <QString>

class QComboBox;

// The box's text whole when it is one of the box's items (a name chosen from the list is
// data, blanks at its ends included), otherwise typed text without the blanks at its ends.
QString ListedOrTrimmedText(const QComboBox *Combo);
