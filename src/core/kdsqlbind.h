#pragma once
// The type table of the SQL window's bind-variable grid: which type names the grid knows,
// and how a value typed in the grid is bound to a parameter of that type. A value goes to
// the server as the text typed, typed as the chosen type (an array type for a name with
// "[]"), and the server reads it as it reads a literal of that type, its error shown for a
// text it refuses. Numbers, dates and times in the system locale's own form (grouped
// digits, a decimal comma, a regional date) are written in the server's form first.
#include <QLocale>
#include <QString>
#include <stdexcept>

namespace db { class Param; enum class ParamType; }

// The type name as looked up: a name holding "[]" loses its last two characters.
QString BindTypeKey(const QString &TypeName);
// True when the table knows the name (after the "[]" rule); the pick list keeps only those.
bool IsKnownBindType(const QString &TypeName);
// The parameter type a name binds as (Text for an unknown or empty name).
db::ParamType BindParamType(const QString &TypeName);
// The type OID a value of that name is sent with: the array type for a name with "[]"; 0
// (untyped) for a text type and an unknown or empty name.
unsigned BindTypeOid(const QString &TypeName);

// A value that does not convert to its type.
class EBindConvertError : public std::runtime_error
{
public:
    explicit EBindConvertError(const QString &Message)
        : std::runtime_error(Message.toStdString()), FMessage(Message) {}
    const QString &Message() const { return FMessage; }
private:
    QString FMessage;
};

// Binds Value to Param as TypeName says: a text type (and an unknown name) binds the text
// unchanged, untyped, the empty text as the empty string; any other known type binds the
// text with its type OID, an empty value as NULL.
void BindParamValue(db::Param &Param, const QString &TypeName, const QString &Value,
                    const QLocale &Locale = QLocale::system());
