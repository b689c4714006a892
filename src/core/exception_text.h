#pragma once
// The text a message box shows for an exception that reached a window's guard.
#include <QString>

#include <exception>

// The exception's own message; for a failure no text of the program's own describes (memory
// exhausted: "std::bad_alloc") a Japanese sentence in place of the library's bare text.
QString ExceptionText(const std::exception &e);
