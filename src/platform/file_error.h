#pragma once
// The reason, in Japanese, why a file could not be opened, read, written or created.
//
// Qt and the C library give that reason in English ("No such file or directory"); every
// message the program shows about a file puts this text in its place.
#include <QString>

class QIODevice;

// The reason for the system error number Errno (an errno value); an error number this
// table does not know keeps the system's own text, so nothing is lost.
QString FileErrorReason(int Errno);

// The reason for the last failure of Device (a QFile, QSaveFile or QTemporaryFile whose open,
// read, write, flush or commit failed); any other text of the device is returned as it is,
// the error text of our writers among them (platform/file_write.h), which is the reason of
// their first failed write in Japanese already.
QString FileErrorReason(const QIODevice &Device);
