/*
 * Picks display text by the exception's dynamic type, otherwise decoding what() as UTF-8.
 */
#include "core/exception_text.h"

#include <new>

QString ExceptionText(const std::exception &e)
{
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("メモリが足りないため、処理を続けられませんでした。");
    return QString::fromUtf8(e.what());
}
