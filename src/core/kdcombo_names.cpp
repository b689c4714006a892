/*
 * Looks for the untrimmed text in the list first; a null box gives an empty string.
 */
#include "core/kdcombo_names.h"

#include "core/kdsub_text.h"

#include <QComboBox>

QString ListedOrTrimmedText(const QComboBox *Combo)
{
    if (!Combo)
        return QString();
    const QString shown = Combo->currentText();
    return IndexOfComboItem(Combo, shown) >= 0 ? shown : shown.trimmed();
}
