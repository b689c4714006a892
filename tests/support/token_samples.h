#pragma once
// Values written in SQL whose tokens hold line breaks (LF, CR LF, a lone CR): literals, escape
// strings, Unicode literals, literals continued on the next line (which the server joins into
// one, read as its first part), dollar-quoted bodies and quoted names. A route that reads SQL
// text and writes it again must give back each of them byte for byte: a line break made
// another inside one changes the value the server keeps (another row, another column, another
// body).
#include <QList>
#include <QString>

namespace tokensamples {

struct TSample {
    const char *Name;
    QString Text; // SQL text of one value of type text (or one name, for NameSamples)
};

// Literals and bodies: each is one text value to the server.
inline QList<TSample> ValueSamples()
{
    return {
        {"literal LF", QStringLiteral("'x\ny'")},
        {"literal CR LF", QStringLiteral("'x\r\ny'")},
        {"literal CR", QStringLiteral("'x\ry'")},
        {"escape string", QStringLiteral("E'x\n\\t\\'y'")},
        {"escape string continued CR LF", QStringLiteral("E'x\\''\r\n'\\'y'")},
        {"escape string continued CR after a comment", QStringLiteral("E'x' -- c\r'\\ny'")},
        {"Unicode literal", QStringLiteral("U&'\\0041\r\n\\0042'")},
        {"Unicode literal continued", QStringLiteral("U&'!0041'\n'!0042!!' UESCAPE '!'")},
        {"dollar LF", QStringLiteral("$q$a\nb$q$")},
        {"dollar CR LF", QStringLiteral("$q$a\r\nb$q$")},
        {"dollar CR", QStringLiteral("$q$a\rb$q$")},
    };
}

// Names holding line breaks (columns of the tests' tables), as SQL writes them.
inline QList<TSample> NameSamples()
{
    return {
        {"name LF", QStringLiteral("\"c\nd\"")},
        {"name CR LF", QStringLiteral("\"c\r\nd\"")},
        {"name CR", QStringLiteral("\"c\rd\"")},
    };
}

} // namespace tokensamples
