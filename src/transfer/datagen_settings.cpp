/*
 * Turns the generator's options and column parameters into an XML document and back, and finds and
 * reads the value lists that template columns draw from. Saving goes from WriteSettings to
 * SaveSettings under the table's own file name; loading starts from bytes the caller has already
 * read and fills a column model that must exist beforehand. The small text helpers come in pairs,
 * a writer and a more tolerant reader, so a change to one side has to be matched on the other.
 * Template columns save just their list names here; LoadTemplates fetches the values themselves
 * from the folder.
 */
#include "transfer/datagen_settings.h"
#include "platform/file_write.h"

#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "core/kdsub_text.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamWriter>

namespace {

// QXmlStreamWriter writes CR and LF inside an attribute as character references, so the breaks
// survive the parser, which would turn bare ones into blanks.
const QString kCrLf = QStringLiteral("\r\n");

// Lines joined by CR LF, each ended by one (the form of VARIABLE and UPDWHERE).
QString LinesText(const QStringList &Lines)
{
    QString text;
    for (const QString &l : Lines)
        text += l + kCrLf;
    return text;
}

// Inverse of LinesText that also takes bare LF or CR. One closing break ends the last line rather
// than starting another: "a\r\n\r\n" gives "a" and an empty line, while a lone break gives no
// lines at all.
QStringList TextLines(QString Text)
{
    // The pair has to go first; replacing CR on its own beforehand would make two breaks out of
    // each CR LF.
    Text.replace(kCrLf, QStringLiteral("\n"));
    Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (Text.endsWith(QLatin1Char('\n')))
        Text.chop(1);
    return Text.isEmpty() ? QStringList() : Text.split(QLatin1Char('\n'));
}

// A missing, blank or non-integer attribute reads as 0, so callers can't tell it from a written 0;
// "1.5" gives 0 as well.
int ReadInt(const QDomElement &E, const char *Name)
{
    bool ok = false;
    const int v = E.attribute(QLatin1String(Name)).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Takes both spellings WriteSettings uses, "1"/"0" for STRFULL and "true"/"false" for FLGPREFIX.
// Any nonzero integer counts as set; "false" is no integer, converts to 0 and so reads as unset.
bool ReadFlag(const QDomElement &E, const char *Name)
{
    const QString t = E.attribute(QLatin1String(Name)).trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    return t.toInt() != 0;
}

} // namespace

QString DataGenFolder()
{
    return AppDataFolder() + QStringLiteral("DATAGEN/");
}

QString SettingsFileName(const QString &Schema, const QString &Table)
{
    return DataGenFolder() + ObjectFileName({Schema, Table}, QStringLiteral(".prm"));
}

QString SharedSettingsFileName(const QString &Table)
{
    return DataGenFolder() + ObjectFileName({Table}, QStringLiteral(".prm"));
}

QString SettingsFileToOffer(const QString &Schema, const QString &Table)
{
    // A file of a table's own always has a "." between schema and table, and a "." inside
    // either is written %2E; a table name without a "." gives a shared name without one.
    QStringList files{SettingsFileName(Schema, Table)};
    if (!Table.contains(u'.'))
        files << SharedSettingsFileName(Table);
    for (const QString &file : std::as_const(files))
        if (QFileInfo::exists(file))
            return file;
    return QString();
}

// Fifteen significant digits drop binary noise: 0.1 + 0.2 is written as 0.3. The decimal sign is a
// period whatever the user's locale.
QString SettingsNumberText(double V)
{
    return QString::number(V, 'g', 15);
}

// An invalid value is written as the zero date-time, so the attribute is never empty. Milliseconds
// are not kept.
QString SettingsDateText(const QDateTime &V)
{
    const QDateTime v = V.isValid() ? V : ZeroDateTime();
    if (v.time() == QTime(0, 0))
        return v.toString(QStringLiteral("yyyy/MM/dd"));
    return v.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

double ReadSettingsNumber(const QString &Text)
{
    const QString t = Text.trimmed();
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    // Reached when the plain reading fails. The comma is taken as a decimal sign just when it is
    // the single one and no period is present, since otherwise it could be separating thousands.
    if (!ok && t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.')))
        v = QLocale::c().toDouble(QString(t).replace(QLatin1Char(','), QLatin1Char('.')), &ok); // "1,5"
    return ok ? v : 0;
}

QDateTime ReadSettingsDate(const QString &Text)
{
    return VarToDateTimeDef(Text, ZeroDateTime());
}

QByteArray WriteSettings(const TDataGenOptions &Options, const std::vector<TColParams> &Columns)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("KDDOC"));
    w.writeAttribute(QStringLiteral("KDDOC-VERSION"), QStringLiteral("2"));
    w.writeStartElement(QStringLiteral("DATAGEN"));
    w.writeAttribute(QStringLiteral("MODE"), QString::number(int(Options.Mode)));
    w.writeAttribute(QStringLiteral("COUNT"), QString::number(Options.Count));
    w.writeAttribute(QStringLiteral("MASTOWNER"), Options.MasterSchema);
    w.writeAttribute(QStringLiteral("MASTTABLE"), Options.MasterTable);
    w.writeAttribute(QStringLiteral("COUNTF"), QString::number(Options.CountFrom));
    w.writeAttribute(QStringLiteral("COUNTT"), QString::number(Options.CountTo));
    // Passing the text through TextLines first brings mixed line breaks to one form. ReadSettings
    // joins the lines with "\n" again, so a final break typed by the user is not restored.
    w.writeAttribute(QStringLiteral("UPDWHERE"), LinesText(TextLines(Options.Where)));
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        const TColParams &c = Columns[i];
        // The number makes the element name valid and distinct whatever the column is called;
        // ReadSettings matches on NAME and ignores it, so settings still fit after the columns
        // change order.
        w.writeStartElement(QStringLiteral("COL") + QString::number(i));
        w.writeAttribute(QStringLiteral("NAME"), c.ColumnName);
        w.writeAttribute(QStringLiteral("SETTYPE"), QString::number(int(c.SetType)));
        w.writeAttribute(QStringLiteral("NULLPAR"), QString::number(c.NullPar));
        w.writeAttribute(QStringLiteral("NUMFROM"), SettingsNumberText(c.NumFrom));
        w.writeAttribute(QStringLiteral("NUMTO"), SettingsNumberText(c.NumTo));
        w.writeAttribute(QStringLiteral("MARUME"), SettingsNumberText(c.Marume));
        w.writeAttribute(QStringLiteral("STRTYPE"), QString::number(c.StrType));
        w.writeAttribute(QStringLiteral("STRFULL"), c.StrFull ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("FLGPREFIX"), c.FlgPrefix ? QStringLiteral("true") : QStringLiteral("false"));
        w.writeAttribute(QStringLiteral("STRPREFIX"), c.StrPrefix);
        w.writeAttribute(QStringLiteral("STRDIGIT"), c.StrDigit);
        w.writeAttribute(QStringLiteral("DATEFROM"), SettingsDateText(c.DateFrom));
        w.writeAttribute(QStringLiteral("DATETO"), SettingsDateText(c.DateTo));
        w.writeAttribute(QStringLiteral("VARIABLE"), LinesText(c.Variable));
        w.writeAttribute(QStringLiteral("TEMP1"), c.TemplateName1);
        w.writeAttribute(QStringLiteral("TEMP2"), c.TemplateName2);
        w.writeAttribute(QStringLiteral("TEMPSEP"), c.TemplateSep);
        w.writeAttribute(QStringLiteral("LINKOWNER"), c.LinkOwner);
        w.writeAttribute(QStringLiteral("LINKTABLE"), c.LinkTable);
        w.writeAttribute(QStringLiteral("LINKCOLUMN"), c.LinkColumn);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool SaveSettings(const QString &Schema, const QString &Table, const TDataGenOptions &Options,
                  const std::vector<TColParams> &Columns)
{
    // The folder has to exist before the file can be written; if it can't be made, no write is
    // tried.
    if (!MakePrivateFolder(DataGenFolder()))
        return false;
    return SaveFileBytes(SettingsFileName(Schema, Table), WriteSettings(Options, Columns), TFileAccess::Private, nullptr);
}

bool ReadSettings(const QByteArray &Document, TDataGenOptions &Options, std::vector<TColParams> &Columns)
{
    QDomDocument doc;
    if (!doc.setContent(Document))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("KDDOC"))
        return false;
    // A missing or unreadable version counts as 2. Anything below 2 switches the column lookup
    // further down to element names.
    bool ok = false;
    double version = root.attribute(QStringLiteral("KDDOC-VERSION")).trimmed().toDouble(&ok);
    if (!ok)
        version = 2;
    if (version > 2)
        return false;
    // Should there be several DATAGEN elements, each is applied in turn and the later ones
    // overwrite the earlier.
    for (QDomElement gen = root.firstChildElement(QStringLiteral("DATAGEN")); !gen.isNull();
         gen = gen.nextSiblingElement(QStringLiteral("DATAGEN"))) {
        const int mode = ReadInt(gen, "MODE");
        // A missing MODE reads as 0 and counts as known; a 7 leaves Options.Mode untouched and
        // clears ModeRead. The range check must come before the cast to the enumeration.
        Options.ModeRead = mode >= 0 && mode <= 2;
        if (Options.ModeRead)
            Options.Mode = TGenMode(mode);
        Options.Count = ReadInt(gen, "COUNT");
        Options.CountFrom = ReadInt(gen, "COUNTF");
        Options.CountTo = ReadInt(gen, "COUNTT");
        Options.MasterSchema = gen.attribute(QStringLiteral("MASTOWNER"));
        Options.MasterTable = gen.attribute(QStringLiteral("MASTTABLE"));
        Options.Where = TextLines(gen.attribute(QStringLiteral("UPDWHERE"))).join(QLatin1Char('\n'));
        // Elements whose name matches no column, such as one dropped since, are skipped; columns
        // the document does not mention keep the values they came in with.
        for (QDomElement e = gen.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString name = version < 2 ? e.tagName() : e.attribute(QStringLiteral("NAME"));
            auto it = std::find_if(Columns.begin(), Columns.end(), [&](const TColParams &c) { return c.ColumnName == name; });
            if (it == Columns.end())
                continue;
            TColParams &c = *it;
            c.SetType = KindOfOrdinal(ReadInt(e, "SETTYPE"));
            // A percentage: RowValues compares it with a draw from 0 to 99, so 0 means no nulls
            // and 100 means nothing but nulls.
            c.NullPar = std::clamp(ReadInt(e, "NULLPAR"), 0, 100);
            // Kept within the list of names, so the value can serve as an index into it.
            c.StrType = std::clamp(ReadInt(e, "STRTYPE"), 0, int(StrTypeNames().size()) - 1);
            c.NumFrom = ReadSettingsNumber(e.attribute(QStringLiteral("NUMFROM")));
            c.NumTo = ReadSettingsNumber(e.attribute(QStringLiteral("NUMTO")));
            c.Marume = ReadSettingsNumber(e.attribute(QStringLiteral("MARUME")));
            c.StrFull = ReadFlag(e, "STRFULL");
            c.FlgPrefix = ReadFlag(e, "FLGPREFIX");
            c.StrPrefix = e.attribute(QStringLiteral("STRPREFIX"));
            c.StrDigit = e.attribute(QStringLiteral("STRDIGIT"));
            c.TemplateName1 = e.attribute(QStringLiteral("TEMP1"));
            c.TemplateName2 = e.attribute(QStringLiteral("TEMP2"));
            c.TemplateSep = e.attribute(QStringLiteral("TEMPSEP"));
            c.LinkOwner = e.attribute(QStringLiteral("LINKOWNER"));
            c.LinkTable = e.attribute(QStringLiteral("LINKTABLE"));
            c.LinkColumn = e.attribute(QStringLiteral("LINKCOLUMN"));
            c.DateFrom = ReadSettingsDate(e.attribute(QStringLiteral("DATEFROM")));
            c.DateTo = ReadSettingsDate(e.attribute(QStringLiteral("DATETO")));
            c.Variable = TextLines(e.attribute(QStringLiteral("VARIABLE")));
            // Overrides the percentage read above and depends on SetType, so it has to stay behind
            // both.
            if (c.SetType == stVar)
                c.NullPar = 0;
        }
    }
    // True means the document was acceptable, not that something in it matched: without a DATAGEN
    // element nothing changes and the result is still true.
    return true;
}

QStringList TemplateNames()
{
    QStringList names;
    const QFileInfoList files = QDir(DataGenFolder()).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    // completeBaseName removes the last suffix alone, so "a.b.txt" is listed as "a.b" and
    // ReadValueList gets the same file back by adding ".txt".
    for (const QFileInfo &f : files)
        names << f.completeBaseName();
    return names;
}

QStringList ReadValueList(const QString &Name)
{
    // A list that is there but cannot be read, is larger than a text file the program reads,
    // or holds bytes that are no text in its encoding stops the run with the file named: its
    // values would otherwise be garbage or none, without a word. A list that is not there
    // gives no values, as it always did.
    const QString path = DataGenFolder() + Name + QStringLiteral(".txt");
    // QFileInfo::exists is false for a link whose target is gone. The second test keeps such a
    // link from passing as a missing list and sends it on to the read.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return {};
    return TextLines(ReadTextFile(path, GetFileEncoding()));
}

void LoadTemplates(TDataGenModel &Model)
{
    for (TColParams &c : Model.Columns) {
        // Cleared for every column before the kind is checked, so values from an earlier load
        // don't linger once a column changes to another kind or loses its list name.
        c.Template1.clear();
        c.Template2.clear();
        if (c.SetType != stTemplate)
            continue;
        // An empty name means no list was chosen. An exception from ReadValueList passes through
        // and leaves the columns after this one as they were.
        if (!c.TemplateName1.isEmpty())
            c.Template1 = ReadValueList(c.TemplateName1);
        if (!c.TemplateName2.isEmpty())
            c.Template2 = ReadValueList(c.TemplateName2);
    }
}
