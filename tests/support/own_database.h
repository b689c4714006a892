#pragma once
// A database of the test's own beside its fixture's: for a test that reads what the whole
// database holds, which other tests running at the same time change in the test database.
#include "support/testdb.h"

namespace testdb {

// UTF8 (or `encoding`, under the C locale), from template0, named from prefix; dropped with its
// sessions when the object goes.
class OwnDatabase {
public:
    explicit OwnDatabase(const QString &prefix, const QString &encoding = QStringLiteral("UTF8")) : FName(uniqueName(prefix))
    {
        ConnPtr admin = connect();
        const QString locale = encoding == QLatin1String("UTF8") ? QString() : QStringLiteral(" LC_COLLATE 'C' LC_CTYPE 'C'");
        exec(admin.get(), QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING '%2'%3").arg(FName, encoding, locale));
    }
    ~OwnDatabase() { dropDatabase(FName); }
    OwnDatabase(const OwnDatabase &) = delete;
    OwnDatabase &operator=(const OwnDatabase &) = delete;
    const QString &name() const { return FName; }

private:
    QString FName;
};

} // namespace testdb
