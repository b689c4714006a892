// The workbook as a package: opening, the workbook part, shared strings, cell formats,
// sheet management and saving. Cells live in workbook_sheet.cpp.
#include "platform/workbook_p.h"
#include "platform/file_error.h"
#include "platform/file_write.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>
#include <QXmlStreamReader>

#include <new>
#include "platform/zip_module.h"

#include <memory>
#include <zlib.h>

namespace wb {

namespace {

const char *const NsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char *const NsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char *const NsPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a slash, so a full relationship type is made by appending its last segment, as in
// RelBase + "styles"; relTypeIs looks at that same last segment.
const char *const RelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// What the types and namespaces of the Strict variant begin with. loadPackage refuses a book whose
// root relationships or workbook namespace start this way, since the names used elsewhere here
// would match nothing in it.
const char *const StrictNs = "http://purl.oclc.org/ooxml/";

const char *const CtWorkbook = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const char *const CtMacroWorkbook = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
const char *const CtSheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char *const CtStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
const char *const CtStrings = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

// The ZIP module, loaded at the first workbook opened or saved; an error the user reads when it
// cannot be loaded.
const zip::Module &zipModule()
{
    QString error;
    const zip::Module *m = zip::module(&error);
    if (!m)
        throw Error(error);
    return *m;
}

bool relTypeIs(const QString &type, const char *tail)
{
    // Only the last segment of the type is compared, whatever stands before it. The slash in front
    // keeps a tail such as "sheet" from matching a type that ends in "/worksheet".
    return type.endsWith(QLatin1Char('/') + QLatin1String(tail));
}

QString fileFolder(const QString &part)
{
    // "xl/worksheets/sheet1.xml" gives "xl/worksheets". A part at the root of the package gives an
    // empty text, and the result carries no closing slash, so callers add one themselves.
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

QByteArray domBytes(const QDomDocument &doc)
{
    // An indent of -1 makes Qt add no line breaks or spaces between elements, so a part read into
    // a tree and written again gains no whitespace text. The declaration is put in front only when
    // the tree does not carry one already.
    QByteArray out = doc.toByteArray(-1);
    if (!out.startsWith("<?xml"))
        out.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    return out;
}

QList<QDomElement> childElements(const QDomElement &parent, const QString &local)
{
    // The match is on the local name, so "x:sheet" and "sheet" are found alike. The list is
    // complete before the caller's loop starts, which is what lets callers remove or insert
    // children while they walk it. A null parent gives an empty list.
    QList<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localName(e.tagName()) == local)
            out.append(e);
    return out;
}

QDomElement firstChild(const QDomElement &parent, const QString &local)
{
    // Gives a null element when nothing matches or when the parent is itself null, so look-ups can
    // be nested, as in loadStyles, and tested once at the end.
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localName(e.tagName()) == local)
            return e;
    return {};
}

QString prefixOf(const QDomElement &e)
{
    // The colon stays on the result, so it can be put straight before a local name: "x:workbook"
    // gives "x:", "workbook" gives an empty text. The trees are parsed without namespace
    // processing, so a new element belongs to its parent's namespace only if it is spelled with
    // the same prefix.
    const int colon = e.tagName().indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : e.tagName().left(colon + 1);
}

// The value of an attribute given by local name with any prefix ("r:id", "ns1:id").
QString prefixedAttribute(const QDomElement &e, const QString &local, QString *qname = nullptr)
{
    const QDomNamedNodeMap attrs = e.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        // An attribute without a prefix is passed over even when its name is the one asked for,
        // and so are namespace declarations, because "xmlns:id" also has the local name "id".
        // qname is written only when an attribute is found.
        if (a.name().contains(QLatin1Char(':')) && localName(a.name()) == local
            && !a.name().startsWith(QLatin1String("xmlns"))) {
            if (qname)
                *qname = a.name();
            return a.value();
        }
    }
    return {};
}

const QByteArray CfbSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

QByteArray utf16Bytes(const char *latin)
{
    // Puts a zero byte after each character, which is UTF-16 little-endian for Latin text: "AB"
    // becomes 41 00 42 00. openWithin uses it to look for names in the raw bytes of a file without
    // reading that file's structure.
    QByteArray out;
    for (const char *p = latin; *p; ++p) {
        out.append(*p);
        out.append('\0');
    }
    return out;
}

} // namespace

QString message(const char *utf8) { return QString::fromUtf8(utf8); }

QString localName(const QString &qname)
{
    const int colon = qname.indexOf(QLatin1Char(':'));
    return colon < 0 ? qname : qname.mid(colon + 1);
}

QString relsPartOf(const QString &part)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The empty name stands for the package
    // itself and gives "_rels/.rels", which is how loadPackage and reachableParts get at the root
    // relationships.
    const QString folder = fileFolder(part);
    const QString file = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QLatin1String("_rels/") + file
        + QLatin1String(".rels");
}

QString resolveTarget(const QString &sourcePart, const QString &target)
{
    // The result has no leading slash, the form in which parts are keyed. From
    // "xl/worksheets/sheet1.xml" the target "../media/a.png" gives "xl/media/a.png": the folder
    // yields two segments, ".." drops the second, and the rest is appended. A fragment behind # is
    // cut off first.
    QString t = target;
    const int hash = t.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        t.truncate(hash);
    QStringList segments;
    // A target that begins with a slash counts from the root of the package, so the folder of the
    // source part is left out.
    if (!t.startsWith(QLatin1Char('/'))) {
        const QString folder = fileFolder(sourcePart);
        if (!folder.isEmpty())
            segments = folder.split(QLatin1Char('/'));
    }
    for (const QString &seg : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A ".." with no segment left is ignored, so a target cannot lead above the root of the
        // package.
        if (seg == QLatin1String(".."))
            segments.isEmpty() ? void() : segments.removeLast();
        else if (seg != QLatin1String("."))
            segments.append(seg);
    }
    return segments.join(QLatin1Char('/'));
}

Error::Error(const QString &message) : std::runtime_error(message.toStdString()), FMessage(message) {}

// ---- package helpers ------------------------------------------------------------------

qint64 documentMemory(const QByteArray &xml)
{
    // Estimates what a parsed tree of this XML will take by one pass over its bytes, so that hold
    // can refuse a part before the tree is built. It counts start tags, start tags that have
    // attributes, and equals signs inside tags; an equals sign within a value counts too, so the
    // result is an estimate and not an exact size.
    qint64 elements = 0, withAttributes = 0, attributes = 0;
    bool inTag = false, tagHasAttributes = false;
    const char *p = xml.constData();
    const qsizetype n = xml.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        // End tags, declarations, comments and processing instructions begin with "</", "<!" or
        // "<?" and open no element, so they add nothing but their bytes.
        if (c == '<' && i + 1 < n && p[i + 1] != '/' && p[i + 1] != '?' && p[i + 1] != '!') {
            ++elements;
            inTag = true;
            tagHasAttributes = false;
        } else if (inTag && c == '=') {
            ++attributes;
            if (!tagHasAttributes)
                ++withAttributes;
            tagHasAttributes = true;
        } else if (inTag && c == '>') {
            inTag = false;
        }
    }
    // For the ten bytes <a b="1"/> this gives 2 * 10 + 300 + 2000 + 500 = 2820: the tree of a
    // small element is hundreds of times its text, which is why the size of the part alone would
    // say little.
    return 2 * qint64(n) + elements * 300 + withAttributes * 2000 + attributes * 500;
}

void Workbook::Data::hold(qint64 bytes, const QString &part)
{
    // Callers charge an amount before they build what it stands for, and fail throws, so nothing
    // over the limit gets built. The total is not lowered here when a part is replaced or dropped;
    // reaching the limit exactly still passes.
    held += bytes;
    if (held > streamLimits().bookMemory)
        fail(part, message("読み込むには %1 MB を超えるメモリが必要になるため、開けません。").arg(streamLimits().bookMemory >> 20));
}

void Workbook::Data::fail(const QString &part, const QString &what) const
{
    // Both branches throw, so callers go on after a call as if the check had held and need no
    // return. An empty part leaves the part out of the text, and an empty file name, as in a book
    // made by blank(), reads as a new book.
    const QString file = fileName.isEmpty() ? message("新しいブック") : QDir::toNativeSeparators(fileName);
    if (part.isEmpty())
        throw Error(message("%1: %2").arg(file, what));
    throw Error(message("%1 の部品 %2: %3").arg(file, part, what));
}

QDomDocument &Workbook::Data::dom(const QString &part)
{
    // A part is parsed at its first use and the tree is kept. From then on its bytes are gone from
    // parts, so each part lives in one form at a time and a change made in the tree is what save
    // writes. Qt's DOM documents and elements are handles on shared data: an element taken from
    // here edits the kept tree, without any writing back.
    auto it = domParts.find(part);
    if (it != domParts.end())
        return *it;
    if (!parts.contains(part))
        fail(part, message("部品が見つかりません。"));
    QDomDocument doc;
    QString err;
    int line = 0, column = 0;
    // Charged ahead of setContent, because the tree is the expensive step.
    hold(documentMemory(parts.value(part)), part);
    if (!doc.setContent(parts.value(part), false, &err, &line, &column))
        fail(part, message("XMLが正しくありません(%1 行 %2 桁: %3)。").arg(line).arg(column).arg(err));
    parts.remove(part);
    return *domParts.insert(part, doc);
}

QDomDocument &Workbook::Data::rels(const QString &part, bool create)
{
    const QString relsPart = relsPartOf(part);
    // A missing relationships part is normal, since many parts own nothing. Without create the
    // answer is a document with no root, so callers that care test documentElement() for null; the
    // others pass it to childElements and get no entries.
    if (!hasPart(relsPart)) {
        static QDomDocument empty;
        if (!create) {
            // Replaced at each such call, so nothing put into the shared empty document by one
            // caller shows up for the next.
            empty = QDomDocument();
            return empty;
        }
        // addRelationship needs a root to append to, so a part holding just the root element is
        // entered in the package and handed out like any other.
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("Relationships"));
        root.setAttribute(QStringLiteral("xmlns"), QLatin1String(NsPkgRel));
        doc.appendChild(root);
        putDom(relsPart, doc);
    }
    return dom(relsPart);
}

void Workbook::Data::putPart(const QString &part, const QByteArray &bytes)
{
    // A tree of the same part has to go, or dom would keep answering with the old content and save
    // would write it, since save prefers a tree to bytes.
    domParts.remove(part);
    parts.insert(part, bytes);
    addToOrder(part);
}

void Workbook::Data::putDom(const QString &part, const QDomDocument &doc)
{
    // The mirror of putPart: the bytes go, and the tree becomes the one form of the part.
    parts.remove(part);
    domParts.insert(part, doc);
    addToOrder(part);
}

void Workbook::Data::addToOrder(const QString &part)
{
    // ordered is the set beside the list, for quick look-up, and the two have to change together.
    // save takes the sequence of the parts from order and writes no part absent from it. A part
    // put a second time keeps its first place.
    if (!ordered.contains(part)) {
        ordered.insert(part);
        order.append(part);
    }
}

QString Workbook::Data::uniquePartName(const QString &like) const
{
    // The digits that end the stem are cut and counting starts at 1, so
    // "xl/worksheets/sheet12.xml" tries sheet1.xml, sheet2.xml and so on in the same folder. The
    // name is only found, not reserved: a caller that asks again before using it has to enter an
    // empty part under it first, as addSheet and clonePart do.
    const QString folder = fileFolder(like);
    QString file = like.mid(folder.size() + 1);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : file.mid(dot);
    QString stem = dot < 0 ? file : file.left(dot);
    while (!stem.isEmpty() && stem.back().isDigit())
        stem.chop(1);
    for (int n = 1;; ++n) {
        const QString name = folder + QLatin1Char('/') + stem + QString::number(n) + ext;
        if (!hasPart(name))
            return name;
    }
}

void Workbook::Data::setOverride(const QString &part, const QString &contentType)
{
    // An empty content type means removal; otherwise the entry is changed or added. Names in the
    // content types begin with a slash while the keys of the parts do not, hence the slash added
    // here, and the comparison ignores case.
    QDomDocument &ct = dom(QStringLiteral("[Content_Types].xml"));
    QDomElement root = ct.documentElement();
    const QString name = QLatin1Char('/') + part;
    for (QDomElement e : childElements(root, QStringLiteral("Override"))) {
        if (e.attribute(QStringLiteral("PartName")).compare(name, Qt::CaseInsensitive) == 0) {
            if (contentType.isEmpty())
                root.removeChild(e);
            else
                e.setAttribute(QStringLiteral("ContentType"), contentType);
            return;
        }
    }
    // Removing an override that does not exist leaves the list as it is.
    if (contentType.isEmpty())
        return;
    QDomElement o = ct.createElement(prefixOf(root) + QStringLiteral("Override"));
    o.setAttribute(QStringLiteral("PartName"), name);
    o.setAttribute(QStringLiteral("ContentType"), contentType);
    root.appendChild(o);
}

QString Workbook::Data::contentTypeOf(const QString &part)
{
    // An override naming the part is looked for first and wins over the default of its extension.
    // With neither, the answer is an empty text, which clonePart takes as nothing to carry over.
    QDomElement root = dom(QStringLiteral("[Content_Types].xml")).documentElement();
    const QString name = QLatin1Char('/') + part;
    for (const QDomElement &e : childElements(root, QStringLiteral("Override")))
        if (e.attribute(QStringLiteral("PartName")).compare(name, Qt::CaseInsensitive) == 0)
            return e.attribute(QStringLiteral("ContentType"));
    const QString ext = part.mid(part.lastIndexOf(QLatin1Char('.')) + 1);
    for (const QDomElement &e : childElements(root, QStringLiteral("Default")))
        if (e.attribute(QStringLiteral("Extension")).compare(ext, Qt::CaseInsensitive) == 0)
            return e.attribute(QStringLiteral("ContentType"));
    return {};
}

QString Workbook::Data::addRelationship(const QString &from, const QString &type, const QString &target)
{
    // Makes the relationships part when the source has none yet, and returns the new id for the
    // caller to store where it refers to the target. The target is written as given, so it must
    // already be relative to the source part or begin with a slash.
    QDomDocument &doc = rels(from, true);
    QDomElement root = doc.documentElement();
    QSet<QString> used;
    for (const QDomElement &e : childElements(root, QStringLiteral("Relationship")))
        used.insert(e.attribute(QStringLiteral("Id")));
    QString id;
    // Takes the lowest free number instead of the count plus one, because deletions leave gaps:
    // with rId1 and rId3 in use the result is rId2, where the count would lead to rId3 again.
    for (int n = 1;; ++n) {
        id = QStringLiteral("rId%1").arg(n);
        if (!used.contains(id))
            break;
    }
    QDomElement r = doc.createElement(prefixOf(root) + QStringLiteral("Relationship"));
    r.setAttribute(QStringLiteral("Id"), id);
    r.setAttribute(QStringLiteral("Type"), type);
    r.setAttribute(QStringLiteral("Target"), target);
    root.appendChild(r);
    return id;
}

QDomElement Workbook::Data::workbookView()
{
    // Gives the first view and adds the list and the view where the book has none, so even a read
    // of the active sheet through here can add elements to the workbook part.
    QDomDocument &doc = dom(workbookPart);
    QDomElement root = doc.documentElement();
    QDomElement views = firstChild(root, QStringLiteral("bookViews"));
    if (views.isNull()) {
        views = doc.createElement(prefixOf(root) + QStringLiteral("bookViews"));
        // The format fixes the order of the workbook's children, and the views come before the
        // sheets.
        root.insertBefore(views, sheetsElement());
    }
    QDomElement view = firstChild(views, QStringLiteral("workbookView"));
    if (view.isNull()) {
        view = doc.createElement(prefixOf(root) + QStringLiteral("workbookView"));
        views.appendChild(view);
    }
    return view;
}

QDomElement Workbook::Data::sheetsElement()
{
    return firstChild(dom(workbookPart).documentElement(), QStringLiteral("sheets"));
}

QDomElement Workbook::Data::definedNames(bool create)
{
    QDomDocument &doc = dom(workbookPart);
    QDomElement root = doc.documentElement();
    QDomElement names = firstChild(root, QStringLiteral("definedNames"));
    // Without create a missing list is returned as a null element, which childElements reads as
    // empty, so callers loop over the result without a test.
    if (names.isNull() && create) {
        names = doc.createElement(prefixOf(root) + QStringLiteral("definedNames"));
        // definedNames follows sheets, functionGroups and externalReferences
        QDomElement after = sheetsElement();
        // The names are tried in document order, so the last one present ends up in after, and
        // sheets itself serves when neither is there.
        for (const char *n : {"functionGroups", "externalReferences"}) {
            const QDomElement e = firstChild(root, QLatin1String(n));
            if (!e.isNull())
                after = e;
        }
        root.insertAfter(names, after);
    }
    return names;
}

QString Workbook::Data::relPrefix()
{
    // A book may bind any prefix to the relationships namespace, and an attribute written with an
    // unbound one would make the part unreadable. The declaration found on the root is used:
    // "xmlns:r" loses its first six characters and gives "r:". If there is none, r is bound here.
    QDomElement root = dom(workbookPart).documentElement();
    const QDomNamedNodeMap attrs = root.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        if (a.name().startsWith(QLatin1String("xmlns:")) && a.value() == QLatin1String(NsRel))
            return a.name().mid(6) + QLatin1Char(':');
    }
    root.setAttribute(QStringLiteral("xmlns:r"), QLatin1String(NsRel));
    return QStringLiteral("r:");
}

int Workbook::Data::sheetIndex(const Sheet *s) const
{
    // The place is found by address each time and not kept in the sheet, so inserting or erasing
    // sheets leaves no stored numbers to correct. A sheet of another book gives -1.
    for (size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i].get() == s)
            return int(i);
    return -1;
}

// ---- shared strings ---------------------------------------------------------------------

namespace {

// Writes the current start element of the reader, with its attributes, into out.
void appendStartTag(QByteArray &out, const QXmlStreamReader &xml)
{
    // The reader hands out attribute values with their entities resolved, so they are escaped
    // again on the way out. The tag is closed with a plain ">"; loadSharedStrings turns that into
    // "/>" when nothing follows inside the element.
    out += '<';
    out += xml.qualifiedName().toUtf8();
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        out += ' ';
        out += a.qualifiedName().toUtf8();
        out += "=\"";
        appendXmlText(out, a.value().toString(), true);
        out += '"';
    }
    for (const QXmlStreamNamespaceDeclaration &n : xml.namespaceDeclarations()) {
        out += n.prefix().isEmpty() ? QByteArray(" xmlns") : " xmlns:" + n.prefix().toUtf8();
        out += "=\"";
        appendXmlText(out, n.namespaceUri().toString(), true);
        out += '"';
    }
    out += '>';
}

} // namespace

void Workbook::Data::loadSharedStrings()
{
    // Cells refer to these texts by position, so every <si> takes one place in sstText, empty and
    // repeated ones included. An entry with formatting or phonetic guides also keeps its inner XML
    // in sstRaw, so that a save gives it back; its text alone goes to sstText. A book with no such
    // part simply has an empty table.
    if (sstPart.isEmpty())
        return;
    // Through a device, read a piece at a time: given the bytes whole, the reader would turn
    // them all into text at once, twice their size.
    QByteArray bytes = parts.value(sstPart);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&device);
    // Names then arrive with their prefixes, so they are compared through localName and can be
    // copied into raw as they stand.
    xml.setNamespaceProcessing(false);
    int depth = 0;          // depth inside <si>
    QByteArray raw;
    QString text;
    bool plain = true;
    int tCount = 0;
    bool inPhonetic = false;
    qsizetype openEnd = -1; // end of the last start tag written, while nothing follows it
    while (!xml.atEnd()) {
        const auto tok = xml.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            const QString local = localName(xml.qualifiedName().toString());
            if (depth == 0 && local == QLatin1String("si")) {
                depth = 1;
                raw.clear();
                text.clear();
                plain = true;
                tCount = 0;
                continue;
            }
            if (depth > 0) {
                // depth is 1 directly inside <si> and grows by one per open element. In
                // <si><t>a</t></si> the <t> makes it 2, reading its text takes it back to 1, and
                // the end of <si> then finds 1 and stores the entry.
                ++depth;
                appendStartTag(raw, xml);
                openEnd = raw.size();
                if (local == QLatin1String("rPh"))
                    inPhonetic = true;
                if (local == QLatin1String("t")) {
                    ++tCount;
                    // A <t> further down belongs to a formatted run, so the text alone would not
                    // be enough to write the entry again.
                    if (depth != 2)
                        plain = false;
                } else {
                    plain = false;
                }
                // The text of a phonetic guide is a reading aid and not part of what the cell
                // says: it goes only into raw, through the Characters branch, while other texts
                // are read here and added to text as well.
                if (local == QLatin1String("t") && !inPhonetic) {
                    // readElementText consumes the end tag, so the depth stays
                    const QString t = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    text += decodeEscapes(t);
                    appendXmlText(raw, t, true);
                    raw += "</" + xml.qualifiedName().toUtf8() + '>';
                    --depth;
                }
            }
        } else if (tok == QXmlStreamReader::EndElement) {
            if (depth == 1) {
                depth = 0;
                // A text the table holds already keeps its first entry as the one found (a
                // book whose entries repeat one text would otherwise pile every copy into one
                // run of the table, and each look-up would walk all of them), and its copies
                // share that entry's characters.
                quint32 first = quint32(-1);
                size_t hash = 0;
                // An entry with no <t> at all counts as plain too and stands for the empty text.
                if (plain && tCount <= 1) {
                    hash = sharedStringHash(text);
                    first = findSharedString(text, hash);
                }
                // A new plain text of 10 characters is charged the size of a QString plus 32 + 20
                // bytes. A repeat costs only the QString, because Qt's strings share their data,
                // and an entry kept with its XML adds 64 bytes and the length of that XML.
                hold(qint64(sizeof(QString)) + (first == quint32(-1) ? 32 + 2 * qint64(text.size()) : 0)
                         + (plain && tCount <= 1 ? 0 : 64 + qint64(raw.size())),
                     sstPart);
                sstText.push_back(first == quint32(-1) ? text : sstText[first]);
                sstChars += text.size();
                // Only plain entries go into the hash table, so addSharedString cannot match a
                // cell's plain text to an entry that carries formatting.
                if (plain && tCount <= 1) {
                    if (first == quint32(-1))
                        indexSharedString(quint32(sstText.size() - 1), hash);
                } else {
                    sstRaw.insert(quint32(sstText.size() - 1), raw);
                }
            } else if (depth > 1) {
                --depth;
                if (localName(xml.qualifiedName().toString()) == QLatin1String("rPh"))
                    inPhonetic = false;
                // Unchanged length since the start tag means nothing was written inside, so its
                // closing ">" is replaced: "<b>" becomes "<b/>".
                if (raw.size() == openEnd) { // nothing inside: written as an empty element
                    raw.chop(1);
                    raw += "/>";
                } else {
                    raw += "</" + xml.qualifiedName().toUtf8() + '>';
                }
                openEnd = -1;
            }
        } else if (tok == QXmlStreamReader::Characters && depth > 1) {
            appendXmlText(raw, xml.text().toString(), true);
        }
    }
    // atEnd() is true after a parse error as well as at the real end, so a broken part leaves the
    // loop quietly and is told apart here.
    if (xml.hasError())
        fail(sstPart, message("XMLが正しくありません(%1 行: %2)。").arg(xml.lineNumber()).arg(xml.errorString()));
}

size_t Workbook::Data::sharedStringHash(const QString &text)
{
    // Seeded per run: texts chosen to share one hash cannot be written into a book ahead.
    return qHash(text, QHashSeed::globalSeed());
}

quint32 Workbook::Data::findSharedString(const QString &text, size_t hash) const
{
    // A hash table with linear probing. Slots hold the index plus one, so 0 can mean empty, and
    // the size is a power of two, so the mask does the work of a division: with 1024 slots the
    // hash 5000 starts at slot 904 and goes on to 905. The search ends at the text or at the first
    // empty slot, and indexSharedString keeps at least half the slots empty, so it does end. The
    // result -1 means not found.
    if (sstSlots.empty())
        return quint32(-1);
    const size_t mask = sstSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const quint32 slot = sstSlots[i];
        if (slot == 0)
            return quint32(-1);
        if (sstText[slot - 1] == text)
            return slot - 1;
    }
}

void Workbook::Data::indexSharedString(quint32 idx, size_t hash)
{
    // Checked before the insertion, so the table is at most half full: the first text makes 1024
    // slots, and the 513th, with 513 * 2 = 1026, makes them 2048.
    if ((sstIndexed + 1) * 2 > sstSlots.size()) {
        // grow to twice the size and place every plain entry again
        std::vector<quint32> old;
        old.swap(sstSlots);
        sstSlots.assign(std::max<size_t>(1024, old.size() * 2), 0);
        const size_t mask = sstSlots.size() - 1;
        for (quint32 slot : old) {
            if (!slot)
                continue;
            // Hashes are not stored, so each is worked out again from the text. The slot values
            // stay the same, since the texts themselves do not move to other positions.
            size_t i = sharedStringHash(sstText[slot - 1]) & mask;
            while (sstSlots[i])
                i = (i + 1) & mask;
            sstSlots[i] = slot;
        }
    }
    const size_t mask = sstSlots.size() - 1;
    size_t i = hash & mask;
    // Nothing here looks for an equal text, so the caller must have found out with
    // findSharedString that there is none.
    while (sstSlots[i])
        i = (i + 1) & mask;
    sstSlots[i] = idx + 1;
    ++sstIndexed;
}

quint32 Workbook::Data::addSharedString(const QString &text, bool mayRefuse)
{
    // Gives the position of an equal plain text or appends a new one. The hash is computed once
    // and serves both the search and the insertion.
    const size_t hash = sharedStringHash(text);
    const quint32 found = findSharedString(text, hash);
    if (found != quint32(-1))
        return found;
    // The limits are looked at only after the search, so a text already in the table is still
    // found when the table is full. A caller that passes mayRefuse has to handle NoString and put
    // the text elsewhere; without it the table grows past the limits.
    if (mayRefuse && (sstText.size() >= streamLimits().sharedStrings || sstChars >= streamLimits().sharedChars))
        return NoString;
    sstText.push_back(text);
    sstChars += text.size();
    const quint32 idx = quint32(sstText.size() - 1);
    indexSharedString(idx, hash);
    // Tells save to write the table anew; otherwise the part goes out with the bytes it was read
    // with.
    sstChanged = true;
    return idx;
}

QString Workbook::Data::sharedString(quint32 idx) const
{
    // A cell of a damaged book may point past the table; it gets an empty text and does not stop
    // the reading.
    return idx < sstText.size() ? sstText[idx] : QString();
}

// ---- cell formats -------------------------------------------------------------------------

void Workbook::Data::loadStyles()
{
    // xfFlags runs parallel to the xf elements of cellXfs: entry i describes the i-th format, and
    // that position is the number a cell carries. deriveXf has to extend both together.
    xfFlags.clear();
    QDomElement root = dom(stylesPart).documentElement();
    // Format 49 is built in as text, so no numFmt element announces it; the loop adds the book's
    // own formats whose code is "@".
    QSet<int> textFormats{49};
    for (const QDomElement &f : childElements(firstChild(root, QStringLiteral("numFmts")), QStringLiteral("numFmt")))
        if (f.attribute(QStringLiteral("formatCode")) == QLatin1String("@"))
            textFormats.insert(f.attribute(QStringLiteral("numFmtId")).toInt());
    for (const QDomElement &xf : childElements(firstChild(root, QStringLiteral("cellXfs")), QStringLiteral("xf"))) {
        quint8 flags = 0;
        if (textFormats.contains(xf.attribute(QStringLiteral("numFmtId"), QStringLiteral("0")).toInt()))
            flags |= XfText;
        const QString q = xf.attribute(QStringLiteral("quotePrefix"));
        if (q == QLatin1String("1") || q == QLatin1String("true"))
            flags |= XfQuote;
        xfFlags.push_back(flags);
    }
    // From here on at least one format exists, which deriveXf relies on when it falls back to
    // number 0.
    if (xfFlags.empty())
        fail(stylesPart, message("セルの書式(cellXfs)がありません。"));
}

// A number past the end has no flags, so a cell with an invalid format reads as neither text nor
// quoted.
bool Workbook::Data::xfIsText(quint32 xf) const { return xf < xfFlags.size() && (xfFlags[xf] & XfText); }
bool Workbook::Data::xfIsQuote(quint32 xf) const { return xf < xfFlags.size() && (xfFlags[xf] & XfQuote); }

quint32 Workbook::Data::deriveXf(quint32 base, int change)
{
    // Returns the number of a format like base but for one change. The format of base is not
    // edited, because other cells may use it: the change is made on a clone, which is then matched
    // with the existing formats and appended only when it is new. A base outside the table is
    // treated as format 0.
    if (base >= xfFlags.size())
        base = 0;
    const quint8 flags = xfFlags[base];
    // The format already is as wanted, so no copy is made and the cell keeps its number.
    if ((change == XfQuoteOn && (flags & XfQuote)) || (change == XfQuoteOff && !(flags & XfQuote))
        || (change == XfTextFormat && (flags & XfText)))
        return base;
    // The change takes the low eight bits and the base the rest, so base 3 gives 3 * 256 = 768
    // plus the change. The cache matters because the steps below read and print whole lists of
    // formats, and many cells usually ask for the same pair.
    const quint64 key = (quint64(base) << 8) | quint64(change);
    auto it = derivedXf.constFind(key);
    if (it != derivedXf.constEnd())
        return *it;
    QDomElement cellXfs = firstChild(dom(stylesPart).documentElement(), QStringLiteral("cellXfs"));
    const QList<QDomElement> xfs = childElements(cellXfs, QStringLiteral("xf"));
    // A deep copy, so that child elements such as the alignment come along.
    QDomElement copy = xfs.at(int(base)).cloneNode(true).toElement();
    quint8 newFlags = flags;
    if (change == XfQuoteOn) {
        copy.setAttribute(QStringLiteral("quotePrefix"), QStringLiteral("1"));
        newFlags |= XfQuote;
    } else if (change == XfQuoteOff) {
        copy.removeAttribute(QStringLiteral("quotePrefix"));
        newFlags &= ~XfQuote;
    } else {
        copy.setAttribute(QStringLiteral("numFmtId"), QStringLiteral("49"));
        copy.setAttribute(QStringLiteral("applyNumberFormat"), QStringLiteral("1"));
        newFlags |= XfText;
    }
    // an identical existing format is reused
    for (int i = 0; i < xfs.size(); ++i) {
        // A cheap filter: formats with other flags cannot be equal, so only the remaining ones are
        // written out as text and compared.
        if (xfFlags[size_t(i)] != newFlags)
            continue;
        QDomElement a = xfs.at(i).cloneNode(true).toElement();
        if (a.ownerDocument().isNull())
            continue;
        QString sa, sb;
        QTextStream ta(&sa), tb(&sb);
        xfs.at(i).save(ta, -1);
        copy.save(tb, -1);
        if (sa == sb) {
            derivedXf.insert(key, quint32(i));
            return quint32(i);
        }
    }
    cellXfs.appendChild(copy);
    // xfs was listed before the append, hence the one added.
    cellXfs.setAttribute(QStringLiteral("count"), int(xfs.size() + 1));
    // Added right after the element, so that the position in xfFlags is also the position of the
    // element in cellXfs.
    xfFlags.push_back(newFlags);
    const quint32 idx = quint32(xfFlags.size() - 1);
    derivedXf.insert(key, idx);
    return idx;
}

// ---- opening ------------------------------------------------------------------------------

namespace {

// The smallest set of tables the rest of the code can work with, having a single cell format at
// position 0. blank() uses it, and so does loadPackage for a book that has no styles. The count
// attributes have to be kept in step with the elements.
const char *const BlankStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"游ゴシック\"/><family val=\"3\"/>"
    "<charset val=\"128\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"標準\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "<dxfs count=\"0\"/><tableStyles count=\"0\"/>"
    "</styleSheet>";

QByteArray blankSheet(bool selected)
{
    // Selected only for the one sheet of a new book. addSheet passes false, because setActiveIndex
    // sets the mark afterwards and takes it from the other sheets.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                      "<dimension ref=\"A1\"/><sheetViews><sheetView ")
        + (selected ? "tabSelected=\"1\" " : "")
        + "workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\"/></sheetView></sheetViews>"
          "<sheetFormatPr defaultRowHeight=\"18.75\"/><sheetData/>"
          "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
          "</worksheet>";
}

} // namespace

Workbook::Workbook() : d(std::make_unique<Data>()) {}
Workbook::Workbook(Workbook &&other) noexcept : d(std::move(other.d))
{
    // Each sheet points back to its Workbook object, and the data has just moved into an object at
    // another address, so the pointers have to be set again.
    adoptSheets();
}

Workbook &Workbook::operator=(Workbook &&other) noexcept
{
    if (this != &other) {
        d = std::move(other.d);
        adoptSheets();
    }
    return *this;
}

void Workbook::adoptSheets()
{
    // d is null when the source had itself been moved from, and then there are no sheets to
    // correct.
    if (d)
        for (const std::unique_ptr<Sheet> &s : d->sheets)
            s->rebind(this);
}
Workbook::~Workbook() = default;

static void loadPackage(Workbook &book, Workbook::Data &d)
{
    // Turns the parts already placed in d into a workbook, for a file and for blank() alike. Each
    // step finds the next: the root relationships name the workbook part, whose own relationships
    // name styles, shared strings and sheets. Sheets are only given their bytes here and are
    // parsed when first needed, so opening does not pay for all of them.
    if (!d.hasPart(QStringLiteral("[Content_Types].xml")))
        d.fail(QStringLiteral("[Content_Types].xml"), message("部品が見つかりません。Excelブックではありません。"));
    // Parsed at once, although it is needed only for changes and saving, so that broken XML in it
    // is reported on opening.
    d.dom(QStringLiteral("[Content_Types].xml"));
    QDomElement rootRels = d.rels(QString()).documentElement();
    if (rootRels.isNull())
        d.fail(QStringLiteral("_rels/.rels"), message("部品が見つかりません。Excelブックではありません。"));
    for (const QDomElement &r : childElements(rootRels, QStringLiteral("Relationship"))) {
        const QString type = r.attribute(QStringLiteral("Type"));
        if (type.startsWith(QLatin1String(StrictNs)))
            d.fail(QString(), message("Strict Open XML 形式のブックには対応していません。"
                                      "Excelで通常の .xlsx 形式に保存したコピーを指定してください。"));
        if (relTypeIs(type, "officeDocument"))
            d.workbookPart = resolveTarget(QString(), r.attribute(QStringLiteral("Target")));
    }
    if (d.workbookPart.isEmpty())
        d.fail(QString(), message("ワークブックの部品がありません。Excelブックではありません。"));
    QDomElement wbRoot = d.dom(d.workbookPart).documentElement();
    if (wbRoot.attribute(QStringLiteral("xmlns")).startsWith(QLatin1String(StrictNs)))
        d.fail(QString(), message("Strict Open XML 形式のブックには対応していません。"
                                  "Excelで通常の .xlsx 形式に保存したコピーを指定してください。"));
    if (localName(wbRoot.tagName()) != QLatin1String("workbook"))
        d.fail(d.workbookPart, message("ワークブックの部品ではありません。"));

    QHash<QString, QPair<QString, QString>> targets; // id -> (type, part)
    for (const QDomElement &r : childElements(d.rels(d.workbookPart).documentElement(), QStringLiteral("Relationship"))) {
        // An external target is an address outside the package, so it must not be looked up among
        // the parts.
        if (r.attribute(QStringLiteral("TargetMode")) == QLatin1String("External"))
            continue;
        const QString type = r.attribute(QStringLiteral("Type"));
        const QString part = resolveTarget(d.workbookPart, r.attribute(QStringLiteral("Target")));
        targets.insert(r.attribute(QStringLiteral("Id")), {type, part});
        if (relTypeIs(type, "styles"))
            d.stylesPart = part;
        else if (relTypeIs(type, "sharedStrings"))
            d.sstPart = part;
    }
    // A book may do without either part, but one that is named has to be there. An empty name is
    // handled further down: styles get a substitute, and without shared strings the table just
    // stays empty.
    for (const QString *p : {&d.stylesPart, &d.sstPart})
        if (!p->isEmpty() && !d.hasPart(*p))
            d.fail(*p, message("関係先の部品が見つかりません。"));
    // The cell formats are needed in any case, so a minimal part is supplied. It also needs its
    // relationship, or reachableParts would not find it and save would leave it out, and its
    // content type. For "xl/workbook.xml" it becomes "xl/styles.xml".
    if (d.stylesPart.isEmpty()) {
        d.stylesPart = resolveTarget(d.workbookPart, QStringLiteral("styles.xml"));
        d.putPart(d.stylesPart, BlankStyles);
        d.addRelationship(d.workbookPart, QLatin1String(RelBase) + QStringLiteral("styles"), QStringLiteral("styles.xml"));
        d.setOverride(d.stylesPart, QLatin1String(CtStyles));
    }
    d.loadStyles();
    d.loadSharedStrings();

    const QDomElement sheets = d.sheetsElement();
    for (const QDomElement &s : childElements(sheets, QStringLiteral("sheet"))) {
        const QString id = prefixedAttribute(s, QStringLiteral("id"));
        const auto t = targets.value(id);
        // targets.value gives an empty pair for an unknown id, so an empty part name means the
        // relationship is absent, and the workbook part is then the one named in the message.
        if (t.second.isEmpty() || !d.hasPart(t.second))
            d.fail(t.second.isEmpty() ? d.workbookPart : t.second,
                   message("シート「%1」の関係先の部品が見つかりません。").arg(s.attribute(QStringLiteral("name"))));
        std::unique_ptr<Sheet> sheet(new Sheet(&book));
        Sheet::Data &sd = sheet->data();
        sd.partName = t.second;
        sd.relId = id;
        sd.name = s.attribute(QStringLiteral("name"));
        sd.isChart = relTypeIs(t.first, "chartsheet");
        // QByteArray shares its data, so the sheet's raw bytes and the entry in parts are one
        // block of memory until one of them changes.
        sd.raw = d.parts.value(t.second);
        d.sheets.push_back(std::move(sheet));
    }
    // At least one sheet is a rule the class keeps from here on: activeSheet indexes the list
    // without testing for an empty one, and deleteSheet refuses to remove the last.
    if (d.sheets.empty())
        d.fail(d.workbookPart, message("シートがありません。"));
}

Workbook Workbook::blank()
{
    // Builds the parts of a one-sheet book as text and sends them through loadPackage, so later
    // code sees no difference from a book read from a file. fileName stays empty, and error texts
    // then speak of a new book.
    Workbook book;
    Data &d = *book.d;
    d.putPart(QStringLiteral("[Content_Types].xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + QByteArray(CtWorkbook) + "\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + QByteArray(CtSheet) + "\"/>"
              "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + QByteArray(CtStyles) + "\"/>"
              "</Types>");
    d.putPart(QStringLiteral("_rels/.rels"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
              "</Relationships>");
    d.putPart(QStringLiteral("xl/workbook.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<bookViews><workbookView activeTab=\"0\"/></bookViews>"
              "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
              "<calcPr calcId=\"191029\"/></workbook>");
    d.putPart(QStringLiteral("xl/_rels/workbook.xml.rels"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
              "</Relationships>");
    d.putPart(QStringLiteral("xl/styles.xml"), BlankStyles);
    d.putPart(QStringLiteral("xl/worksheets/sheet1.xml"), blankSheet(true));
    loadPackage(book, d);
    d.structureChanged = true;
    return book;
}

Workbook Workbook::open(const QString &fileName)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    // Memory can run out anywhere during reading. The half-built book is destroyed on the way
    // here, and the caller sees an Error naming the file, like every other reason for not opening
    // it.
    try {
        return openWithin(fileName);
    } catch (const std::bad_alloc &) {
        throw Error(message("%1 を読み込むためのメモリが足りません。").arg(shown));
    }
}

Workbook Workbook::openWithin(const QString &fileName)
{
    Workbook book;
    Data &d = *book.d;
    // Set before anything is read, because fail takes the file's name from here.
    d.fileName = QFileInfo(fileName).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(d.fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(message("ファイル %1 を開けません: %2").arg(shown, FileErrorReason(file)));
    if (file.size() > MaxBookBytes)
        throw Error(message("%1 は %2 バイトあり、ブックとして読める大きさ (%3 バイト) を超えるため開けません。")
                        .arg(shown)
                        .arg(file.size())
                        .arg(MaxBookBytes));
    QByteArray bytes = file.read(MaxBookBytes + 1);
    file.close();
    // This signature means a container other than ZIP, shared by old .xls books and by encrypted
    // ones. They are told apart by the stream names an encrypted book holds, searched for in
    // UTF-16, so that the user learns whether to remove a password or to convert the file.
    if (bytes.startsWith(CfbSignature)) {
        if (bytes.contains(utf16Bytes("EncryptedPackage")) || bytes.contains(utf16Bytes("EncryptionInfo")))
            throw Error(message("%1 はパスワードで暗号化されたブックのため開けません。"
                                "パスワードを解除して保存したコピーを指定してください。").arg(shown));
        throw Error(message("%1 は旧形式(.xls)のExcelファイルのため開けません。"
                            "Excelで .xlsx 形式に保存したコピーを指定してください。").arg(shown));
    }
    QBuffer buffer;
    buffer.setData(bytes);
    const std::unique_ptr<zip::Reader> archive(zipModule().newReader());
    if (!archive->open(&buffer))
        throw Error(message("%1 はExcelブック(.xlsx)ではありません(ZIP形式として読めません)。").arg(shown));
    // The sizes in the package's directory first, before any part is inflated: a part, or
    // the parts together, past what a workbook holds refuse the book at once (a small file
    // can inflate to gigabytes).
    qint64 total = 0;
    for (bool more = archive->first(); more; more = archive->next()) {
        const QString name = archive->name();
        if (name.endsWith(QLatin1Char('/')))
            continue;
        const quint64 size = archive->size();
        // Compared without a sign: a size of 2^63 or more would turn negative as a qint64 and slip
        // under the limit. After this test the conversion below is exact, and as the total is
        // tested at each step too, it cannot overflow.
        if (size > quint64(MaxPartBytes))
            throw Error(message("%1 の部品 %2 は展開すると %3 バイトになり、ブックの部品として読める大きさ (%4 バイト) を超えるため開けません。")
                            .arg(shown, name)
                            .arg(size)
                            .arg(MaxPartBytes));
        total += qint64(size);
        if (total > MaxInflatedBytes)
            throw Error(message("%1 の部品を展開すると部品 %2 までで %3 バイトになり、ブックとして読める大きさ (%4 バイト) を超えるため開けません。")
                            .arg(shown, name)
                            .arg(total)
                            .arg(MaxInflatedBytes));
    }
    // The walk stops in the same way at the end of the directory and at damage to it, so failed()
    // has to be asked after the loop; a book cut short would otherwise pass for a complete one.
    if (archive->failed())
        throw Error(message("%1 はExcelブック(.xlsx)ではありません(ZIP形式として読めません)。").arg(shown));
    for (bool more = archive->first(); more; more = archive->next()) {
        const QString name = archive->name();
        // Names that end in a slash are folders and hold no content.
        if (name.endsWith(QLatin1Char('/')))
            continue;
        QByteArray content;
        switch (archive->read(content)) {
        case zip::Reader::Read::Ok:
            break;
        case zip::Reader::Read::CannotOpen:
            throw Error(message("%1 の部品 %2 を読み出せません。").arg(shown, name));
        case zip::Reader::Read::Corrupt:
            throw Error(message("%1 の部品 %2 が壊れています。").arg(shown, name));
        }
        // Some archives write their names with a leading slash. It is dropped because
        // resolveTarget gives names without one, and the two have to meet as keys.
        d.putPart(name.startsWith(QLatin1Char('/')) ? name.mid(1) : name, content);
    }
    if (archive->failed())
        throw Error(message("%1 はExcelブック(.xlsx)ではありません(ZIP形式として読めません)。").arg(shown));
    archive->close();
    // The file's bytes are not needed once every part is inflated.
    buffer.close();
    // QBuffer ignores setData while it is open, so it is closed first. The buffer and the local
    // variable share the file's bytes, so both have to let go before the memory is freed, ahead of
    // the parsing in loadPackage.
    buffer.setData(QByteArray());
    bytes = QByteArray();
    loadPackage(book, d);
    return book;
}

QString Workbook::fileName() const { return d->fileName; }
int Workbook::sheetCount() const { return int(d->sheets.size()); }
Sheet &Workbook::sheet(int index) const
{
    // Indexes count from 0, but the message counts from 1 as a user does. fail throws, so the
    // access below is within range.
    if (index < 0 || index >= sheetCount())
        d->fail(QString(), message("シート番号 %1 はありません。").arg(index + 1));
    return *d->sheets[size_t(index)];
}

Sheet *Workbook::findSheet(const QString &name) const
{
    // Case is ignored, as checkSheetName does when it refuses a duplicate, so at most one sheet
    // should match. A name not found gives null; sheetByName is the variant that throws.
    for (const auto &s : d->sheets)
        if (s->data().name.compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

Sheet &Workbook::sheetByName(const QString &name) const
{
    Sheet *s = findSheet(name);
    if (!s)
        d->fail(QString(), message("シート「%1」がありません。").arg(name));
    return *s;
}

Sheet &Workbook::activeSheet() const
{
    // A missing activeTab means the first sheet, and a number outside the book is brought to the
    // nearest sheet, so a damaged value still yields one.
    const int tab = d->workbookView().attribute(QStringLiteral("activeTab"), QStringLiteral("0")).toInt();
    return *d->sheets[size_t(qBound(0, tab, sheetCount() - 1))];
}

int Workbook::cutTextCount() const { return d->cut; }

QString Workbook::checkSheetName(const QString &name, const Sheet *except) const
{
    // Returns the reason a name cannot be used, or an empty text when it can. except is the sheet
    // being renamed: leaving it out of the duplicate test allows a change of case only, such as
    // "data" to "Data".
    if (name.isEmpty())
        return message("シート名が空です。");
    if (name.size() > MaxSheetNameLength)
        return message("シート名「%1」は31文字を超えています。").arg(name);
    for (QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            return message("シート名「%1」には [ ] : * ? / \\ を使用できません。").arg(name);
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return message("シート名「%1」の先頭と末尾にはアポストロフィを使用できません。").arg(name);
    if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        return message("シート名「%1」は予約されているため使用できません。").arg(name);
    for (const auto &s : d->sheets)
        if (s.get() != except && s->data().name.compare(name, Qt::CaseInsensitive) == 0)
            return message("シート名「%1」は既に使われています。").arg(name);
    return {};
}

// ---- sheets -------------------------------------------------------------------------------

namespace {

// Moves every sheet-scoped name at or after `from` by `delta`; names of `removed` go.
void renumberLocalNames(Workbook::Data &d, int from, int delta, int removed = -1)
{
    // localSheetId is the position of a sheet and not its lasting id, so each insertion or
    // deletion has to shift it. Deleting sheet 2 calls this with from 3, delta -1 and removed 2:
    // names of sheet 2 go, and those of sheet 3 move to 2. Names without the attribute belong to
    // the whole book and stay.
    QDomElement names = d.definedNames(false);
    for (QDomElement n : childElements(names, QStringLiteral("definedName"))) {
        if (!n.hasAttribute(QStringLiteral("localSheetId")))
            continue;
        const int id = n.attribute(QStringLiteral("localSheetId")).toInt();
        if (id == removed)
            names.removeChild(n);
        else if (id >= from)
            n.setAttribute(QStringLiteral("localSheetId"), id + delta);
    }
    // A list emptied by the removals is taken out as well; definedNames(true) would make it again
    // in the right place.
    if (!names.isNull() && names.firstChildElement().isNull())
        names.parentNode().removeChild(names);
}

// Replaces references to sheet `from` by references to `to` in a formula text.
QString renameInFormula(const QString &text, const QString &from, const QString &to)
{
    QString out = text;
    // Inside quotes an apostrophe of the name is written twice, so the sheet Q'1 appears as
    // 'Q''1'! and has to be searched for in that form.
    QString quotedFrom = from;
    quotedFrom.replace(QLatin1Char('\''), QStringLiteral("''"));
    out.replace(QLatin1Char('\'') + quotedFrom + QStringLiteral("'!"), quoteSheetName(to) + QLatin1Char('!'),
                Qt::CaseInsensitive);
    // unquoted form: only where no name character precedes
    QString result;
    const QString needle = from + QLatin1Char('!');
    int pos = 0;
    while (true) {
        const int hit = out.indexOf(needle, pos, Qt::CaseInsensitive);
        if (hit < 0)
            break;
        // A letter, digit, underscore, dot or apostrophe in front means the hit is the tail of a
        // longer name. Renaming "Data" changes "Data!B2" in "MyData!A1+Data!B2" but leaves
        // "MyData!A1" alone.
        const bool boundary = hit == 0 || !(out.at(hit - 1).isLetterOrNumber() || out.at(hit - 1) == QLatin1Char('_')
                                           || out.at(hit - 1) == QLatin1Char('.') || out.at(hit - 1) == QLatin1Char('\''));
        result += out.mid(pos, hit - pos);
        // A hit inside a longer name is copied as it stands, in its own spelling. pos moves past
        // the hit in both cases, so the loop advances and ends.
        result += boundary ? quoteSheetName(to) + QLatin1Char('!') : out.mid(hit, needle.size());
        pos = hit + needle.size();
    }
    result += out.mid(pos);
    return result;
}

void setSelectedTab(Sheet::Data &s, Workbook::Data &b, bool selected)
{
    // A chart sheet not yet read is left alone and not parsed just for this mark.
    if (s.isChart && !s.parsed)
        return;
    ensureParsed(s, b);
    QDomElement root = s.dom.documentElement();
    QDomElement views = firstChild(root, QStringLiteral("sheetViews"));
    QDomElement view = firstChild(views, QStringLiteral("sheetView"));
    if (view.isNull()) {
        // With no view there is no mark to clear, so the sheet stays unchanged.
        if (!selected)
            return;
        if (views.isNull()) {
            views = s.dom.createElement(s.prefix + QStringLiteral("sheetViews"));
            QDomElement before;
            // The format wants sheetViews ahead of these elements, so it goes before the first one
            // present, tried in their document order.
            for (const char *n : {"sheetFormatPr", "cols", "sheetData"})
                if (before.isNull())
                    before = firstChild(root, QLatin1String(n));
            root.insertBefore(views, before);
        }
        view = s.dom.createElement(s.prefix + QStringLiteral("sheetView"));
        view.setAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
        views.appendChild(view);
    }
    const bool was = view.attribute(QStringLiteral("tabSelected")) == QLatin1String("1");
    // s.changed is set only for a real difference, so activating the sheet that is already active
    // does not mark it.
    if (was == selected)
        return;
    if (selected)
        view.setAttribute(QStringLiteral("tabSelected"), QStringLiteral("1"));
    else
        view.removeAttribute(QStringLiteral("tabSelected"));
    s.changed = true;
}

void setActiveIndex(Workbook::Data &d, int index)
{
    QDomElement view = d.workbookView();
    view.setAttribute(QStringLiteral("activeTab"), index);
    // firstSheet is the leftmost tab shown. If it lay beyond the new active sheet, that tab would
    // be scrolled out of sight; without the attribute the tabs start at the first one.
    if (view.attribute(QStringLiteral("firstSheet")).toInt() > index)
        view.removeAttribute(QStringLiteral("firstSheet"));
    // Several sheets that carry tabSelected open as a group, in which an entry goes into all of
    // them, so the mark has to leave every other sheet. Searching the raw text for it spares the
    // parsing of sheets that do not have it.
    for (size_t i = 0; i < d.sheets.size(); ++i) {
        Sheet::Data &s = d.sheets[i]->data();
        // only sheets already read or the new active one need their views touched
        if (int(i) == index || s.parsed || s.raw.contains("tabSelected"))
            setSelectedTab(s, d, int(i) == index);
    }
    // a hidden sheet cannot be the active one
    QList<QDomElement> elems = childElements(d.sheetsElement(), QStringLiteral("sheet"));
    if (index < elems.size())
        elems[index].removeAttribute(QStringLiteral("state"));
    d.structureChanged = true;
}

int nextSheetId(Workbook::Data &d)
{
    // One more than the highest id and not the number of sheets, since deletions leave gaps: ids 1
    // and 5 give 6. An empty list gives 1.
    int maxId = 0;
    for (const QDomElement &e : childElements(d.sheetsElement(), QStringLiteral("sheet")))
        maxId = std::max(maxId, e.attribute(QStringLiteral("sheetId")).toInt());
    return maxId + 1;
}

// Inserts a sheet element and its Sheet at `index` and makes it active.
Sheet &insertSheet(Workbook &book, Workbook::Data &d, std::unique_ptr<Sheet> sheet, int index)
{
    // Puts the same sheet at the same index in two places, the sheets element of the workbook part
    // and d.sheets. The other methods go from one to the other by position, so the two must stay
    // in the same order.
    Sheet::Data &sd = sheet->data();
    const QString folder = fileFolder(d.workbookPart);
    // Inside the workbook's folder the target is written relative, so "xl/worksheets/sheet2.xml"
    // becomes "worksheets/sheet2.xml". Elsewhere a leading slash makes it count from the root,
    // which resolveTarget understands.
    const QString target = !folder.isEmpty() && sd.partName.startsWith(folder + QLatin1Char('/'))
        ? sd.partName.mid(folder.size() + 1) : QLatin1Char('/') + sd.partName;
    sd.relId = d.addRelationship(d.workbookPart, QLatin1String(RelBase) + QStringLiteral("worksheet"), target);
    d.setOverride(sd.partName, QLatin1String(CtSheet));
    QDomDocument &wbDoc = d.dom(d.workbookPart);
    QDomElement sheets = d.sheetsElement();
    QDomElement e = wbDoc.createElement(prefixOf(sheets) + QStringLiteral("sheet"));
    e.setAttribute(QStringLiteral("name"), sd.name);
    e.setAttribute(QStringLiteral("sheetId"), nextSheetId(d));
    e.setAttribute(d.relPrefix() + QStringLiteral("id"), sd.relId);
    const QList<QDomElement> elems = childElements(sheets, QStringLiteral("sheet"));
    if (index < elems.size())
        sheets.insertBefore(e, elems.at(index));
    else
        sheets.appendChild(e);
    // The sheets from this index on move up by one, and the names that belong to them have to
    // follow.
    renumberLocalNames(d, index, 1);
    d.sheets.insert(d.sheets.begin() + index, std::move(sheet));
    // addSheet and copySheet leave the new part out of the order, so it gets its place in the
    // written file here.
    d.addToOrder(sd.partName);
    // Comes last because it reaches the sheet through d.sheets and its element by index, and both
    // have to be in place.
    setActiveIndex(d, index);
    Q_UNUSED(book);
    return *d.sheets[size_t(index)];
}

QString nextFreeName(const Workbook &book, const QString &base, bool numbered)
{
    // Copies count from 2, as in "Data (2)", and new sheets from 1, as in "Sheet1". A free name
    // turns up in the end because the book holds a finite number of sheets.
    for (int n = numbered ? 2 : 1;; ++n) {
        QString suffix = numbered ? QStringLiteral(" (%1)").arg(n) : QString::number(n);
        // The base gives way to the suffix. At a limit of 31 characters a base of 31 is cut to 27
        // before " (2)" is added.
        const QString name = base.left(MaxSheetNameLength - int(suffix.size())) + suffix;
        if (!book.findSheet(name))
            return name;
    }
}

} // namespace

void activateSheetIndex(Workbook::Data &d, int index) { setActiveIndex(d, index); }

Sheet &Workbook::addSheet(const QString &name)
{
    // An empty name asks for the next free "SheetN"; a given one has to pass the same test as in
    // renameSheet, and a refusal comes before the book is touched.
    const QString newName = name.isEmpty() ? nextFreeName(*this, QStringLiteral("Sheet"), false) : name;
    const QString problem = checkSheetName(newName);
    if (!problem.isEmpty())
        throw Error(problem);
    std::unique_ptr<Sheet> sheet(new Sheet(this));
    sheet->data().name = newName;
    sheet->data().partName = d->uniquePartName(QStringLiteral("xl/worksheets/sheet1.xml"));
    sheet->data().raw = blankSheet(false);
    d->parts.insert(sheet->data().partName, QByteArray()); // reserve the name
    // The new sheet goes in front of the active one and becomes active itself.
    return insertSheet(*this, *d, std::move(sheet), activeSheet().index());
}

namespace {

// Copies `part` and everything it owns; images and other media stay shared. `map` holds
// the copies made so far.
QString clonePart(Workbook::Data &d, const QString &part, QHash<QString, QString> &map)
{
    // Parts can refer to each other in a circle, or two can share a third. The copy is entered in
    // map before its relationships are followed, so the recursion ends and each part is copied
    // once.
    if (map.contains(part))
        return map.value(part);
    const QString copy = d.uniquePartName(part);
    map.insert(part, copy);
    // uniquePartName only looks at what exists, so without this entry a nested call could be given
    // the same name.
    d.parts.insert(copy, QByteArray()); // reserve
    const QString type = d.contentTypeOf(part);
    QByteArray bytes;
    // The tree is the valid form once a part has been parsed, because its bytes are then no longer
    // in parts.
    if (d.hasDom(part))
        bytes = domBytes(d.dom(part));
    else
        bytes = d.parts.value(part);
    d.putPart(copy, bytes);
    if (!type.isEmpty()) {
        QDomElement root = d.dom(QStringLiteral("[Content_Types].xml")).documentElement();
        bool hasOverride = false;
        // The copy has the same extension as its source, so a type that comes from the extension's
        // default holds for it already. Only a source with an override of its own needs one for
        // the copy.
        for (const QDomElement &e : childElements(root, QStringLiteral("Override")))
            hasOverride |= e.attribute(QStringLiteral("PartName")).compare(QLatin1Char('/') + part, Qt::CaseInsensitive) == 0;
        if (hasOverride)
            d.setOverride(copy, type);
    }
    const QDomDocument srcRels = d.rels(part);
    if (!srcRels.isNull() && !srcRels.documentElement().isNull()) {
        // A deep clone, since the handles share their tree and the targets set below would
        // otherwise change the source's relationships too.
        QDomDocument rels = srcRels.cloneNode(true).toDocument();
        for (QDomElement r : childElements(rels.documentElement(), QStringLiteral("Relationship"))) {
            if (r.attribute(QStringLiteral("TargetMode")) == QLatin1String("External"))
                continue;
            const QString t = r.attribute(QStringLiteral("Type"));
            // These entries stay as they are, and source and copy point to one and the same
            // target. The relative path still fits because uniquePartName keeps the copy in the
            // folder of its source.
            if (relTypeIs(t, "image") || relTypeIs(t, "hyperlink") || relTypeIs(t, "oleObject")
                || relTypeIs(t, "package") || t.contains(QLatin1String("/media")))
                continue;
            const QString target = resolveTarget(part, r.attribute(QStringLiteral("Target")));
            if (!d.hasPart(target))
                continue;
            const QString copied = clonePart(d, target, map);
            QString text = r.attribute(QStringLiteral("Target"));
            const QString oldFile = target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
            const QString newFile = copied.mid(copied.lastIndexOf(QLatin1Char('/')) + 1);
            // Only the file name at the end is exchanged, so the path keeps the form it was
            // written in: "../drawings/drawing1.xml" becomes "../drawings/drawing2.xml".
            text.replace(text.size() - oldFile.size(), oldFile.size(), newFile);
            r.setAttribute(QStringLiteral("Target"), text);
        }
        d.putDom(relsPartOf(copy), rels);
    }
    return copy;
}

} // namespace

Sheet &Workbook::copySheet(Sheet &source, Sheet &anchor, bool after)
{
    Data &b = *d;
    Sheet::Data &src = source.data();
    // The refusals for chart sheets, tables and pivot tables come before the first change, so a
    // failed call leaves the sheets as they were.
    if (src.isChart)
        b.fail(src.partName, message("グラフシート「%1」はコピーできません。").arg(src.name));
    const QDomDocument srcRels = b.rels(src.partName);
    for (const QDomElement &r : childElements(srcRels.documentElement(), QStringLiteral("Relationship"))) {
        const QString t = r.attribute(QStringLiteral("Type"));
        if (relTypeIs(t, "table") || relTypeIs(t, "pivotTable"))
            throw Error(message("シート「%1」にはテーブルまたはピボットテーブルがあるためコピーできません。").arg(src.name));
    }
    const QString newName = nextFreeName(*this, src.name, true);
    const int srcIndex = source.index();
    const QByteArray bytes = sheetBytes(src, b);
    QHash<QString, QString> map;
    std::unique_ptr<Sheet> sheet(new Sheet(this));
    Sheet::Data &sd = sheet->data();
    sd.name = newName;
    b.putPart(src.partName, bytes); // the source as it stands now, so that its copy is equal
    src.raw = bytes;
    // The source goes back to the state of a sheet not yet read. Its rows, formulas and other
    // tables are emptied with it, because the next use builds them again from the new bytes and
    // they would otherwise hold two readings.
    src.parsed = src.cellsLoaded = src.changed = false;
    src.rows.clear();
    src.formulas.clear();
    src.errors.clear();
    src.inlines.clear();
    src.colStylesValid = false;
    sd.partName = clonePart(b, src.partName, map);
    sd.raw = b.parts.value(sd.partName);
    // clonePart entered the sheet ahead of the parts copied with it. Taking it out lets
    // insertSheet enter it again at the end; both the list and the set have to forget it, or
    // addToOrder would do nothing.
    b.order.removeAll(sd.partName);
    b.ordered.remove(sd.partName);
    const int index = anchor.index() + (after ? 1 : 0);
    Sheet &made = insertSheet(*this, b, std::move(sheet), index);
    // sheet-scoped names of the source (print area, print titles) follow the copy
    const int srcNow = source.index();
    QDomElement names = b.definedNames(false);
    QList<QDomElement> copies;
    for (const QDomElement &n : childElements(names, QStringLiteral("definedName")))
        if (n.hasAttribute(QStringLiteral("localSheetId")) && n.attribute(QStringLiteral("localSheetId")).toInt() == srcNow)
            copies.append(n);
    for (const QDomElement &n : copies) {
        QDomElement c = n.cloneNode(true).toElement();
        c.setAttribute(QStringLiteral("localSheetId"), index);
        const QString text = c.text();
        while (c.hasChildNodes())
            c.removeChild(c.firstChild());
        // Without the renaming the print area of the copy would still point to the source sheet.
        // The old text nodes were removed first, so that the new text is the whole content.
        c.appendChild(b.dom(b.workbookPart).createTextNode(renameInFormula(text, src.name, newName)));
        names.insertAfter(c, n);
    }
    Q_UNUSED(srcIndex);
    // The reference outlives later insertions and deletions of other sheets, because the list
    // holds pointers and the sheet itself does not move.
    return made;
}

void Workbook::renameSheet(Sheet &sheet, const QString &name)
{
    // The sheet itself is left out of the duplicate test, so a change of case in its own name
    // passes.
    const QString problem = checkSheetName(name, &sheet);
    if (!problem.isEmpty())
        throw Error(problem);
    Sheet::Data &s = sheet.data();
    const QString old = s.name;
    if (old == name)
        return;
    QList<QDomElement> elems = childElements(d->sheetsElement(), QStringLiteral("sheet"));
    elems[sheet.index()].setAttribute(QStringLiteral("name"), name);
    // Defined names mention sheets by name in their text, so a print area 'Old'!$A$1 would lead
    // nowhere after the change. Only texts that really differ are written back.
    QDomElement names = d->definedNames(false);
    for (QDomElement n : childElements(names, QStringLiteral("definedName"))) {
        const QString text = n.text();
        const QString renamed = renameInFormula(text, old, name);
        if (renamed != text) {
            while (n.hasChildNodes())
                n.removeChild(n.firstChild());
            n.appendChild(d->dom(d->workbookPart).createTextNode(renamed));
        }
    }
    s.name = name;
    d->structureChanged = true;
}

void Workbook::deleteSheet(Sheet &sheet)
{
    if (sheetCount() <= 1)
        throw Error(message("ブックの最後のシート「%1」は削除できません。").arg(sheet.name()));
    const int index = sheet.index();
    // Read before the removal, while the positions in the elements and in the list still agree
    // with activeTab.
    const bool wasActive = activeSheet().index() == index;
    int active = activeSheet().index();
    QDomElement sheets = d->sheetsElement();
    sheets.removeChild(childElements(sheets, QStringLiteral("sheet")).at(index));
    QDomElement rels = d->rels(d->workbookPart).documentElement();
    for (QDomElement r : childElements(rels, QStringLiteral("Relationship")))
        if (r.attribute(QStringLiteral("Id")) == sheet.data().relId)
            rels.removeChild(r);
    renumberLocalNames(*d, index + 1, -1, index);
    const QString oldName = sheet.data().name;
    // Destroys the object behind sheet, so whatever is needed from it has to be read above this
    // line.
    d->sheets.erase(d->sheets.begin() + index); // the parts it owned go when the book is saved
    // Of three sheets, deleting the active last one gives min(2, 1) = 1, the new last. Deleting
    // the first while the third is active lowers the number from 2 to 1, so the same sheet stays
    // active.
    if (wasActive)
        active = std::min(index, sheetCount() - 1);
    else if (active > index)
        --active;
    Q_UNUSED(oldName);
    setActiveIndex(*d, active);
}

// ---- saving -------------------------------------------------------------------------------

namespace {

// Parts reachable from the package's relationships; everything else is left out on save.
QSet<QString> reachableParts(Workbook::Data &d)
{
    // Starts from the empty name, the package itself, and follows the relationships from part to
    // part, noting each relationships part as well. Removing one relationship is therefore enough
    // to drop a deleted sheet and all that only it owned, while an image used by two sheets stays
    // until both are gone.
    QSet<QString> seen;
    QStringList todo{QString()};
    while (!todo.isEmpty()) {
        const QString part = todo.takeLast();
        const QDomDocument rels = d.rels(part);
        if (rels.isNull() || rels.documentElement().isNull())
            continue;
        seen.insert(relsPartOf(part));
        for (const QDomElement &r : childElements(rels.documentElement(), QStringLiteral("Relationship"))) {
            if (r.attribute(QStringLiteral("TargetMode")) == QLatin1String("External"))
                continue;
            const QString target = resolveTarget(part, r.attribute(QStringLiteral("Target")));
            // Testing seen before adding keeps parts that refer to each other from being visited
            // forever. A target that does not exist in the package is passed over.
            if (!seen.contains(target) && d.hasPart(target)) {
                seen.insert(target);
                todo.append(target);
            }
        }
    }
    return seen;
}

void writeSharedStrings(const Workbook::Data &d, const Sink &sink)
{
    // Entries are written in the order of their index, because the cells refer to them by it. The
    // text leaves in pieces of about one mebibyte, so a large table is not built up whole; the
    // sink has to empty the buffer it is given, as EntryWriter::write does.
    QByteArray out;
    out.reserve((1 << 20) + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"";
    out += NsMain;
    out += "\" uniqueCount=\"" + QByteArray::number(qulonglong(d.sstText.size())) + "\">";
    for (size_t i = 0; i < d.sstText.size(); ++i) {
        if (out.size() > (1 << 20))
            sink(out);
        const auto raw = d.sstRaw.constFind(quint32(i));
        // An entry with formatting goes out with the XML it was read with, which is already
        // escaped.
        if (raw != d.sstRaw.constEnd()) {
            out += "<si>";
            out += *raw;
            out += "</si>";
            continue;
        }
        const QString &t = d.sstText[i];
        // A reader may drop spaces at the edges of a text unless the element asks for them to be
        // kept.
        out += keepsSpace(t) ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        appendXmlText(out, t, false);
        out += "</t></si>";
    }
    out += "</sst>";
    sink(out);
}

// One part of the package, written in pieces.
// Large sheets favour speed: the fastest deflate level shrinks them nearly as well.
constexpr int LargeLevel = 1;

// Turns each failure of the archive into an Error that names the file and the part, so the writing
// code needs no tests. It refers to the archive, which has to outlive it, and one entry has to be
// closed before the next is begun.
class EntryWriter {
public:
    EntryWriter(zip::Writer &zip, const QString &name, const QString &shownFile, bool large)
        : FZip(zip), FName(name), FShown(shownFile)
    {
        if (!FZip.beginEntry(name, large ? LargeLevel : 6))
            fail();
    }
    // An entry whose deflate data the caller writes as it stands (its text's CRC-32 and length
    // given here).
    EntryWriter(zip::Writer &zip, const QString &name, const QString &shownFile, quint32 crc, quint64 size)
        : FZip(zip), FName(name), FShown(shownFile)
    {
        if (!FZip.beginRawEntry(name, crc, size, LargeLevel))
            fail();
    }
    void write(QByteArray &bytes)
    {
        if (!bytes.isEmpty() && !FZip.write(bytes))
            fail();
        // The sinks count on getting their buffer back empty, since they go on filling the same
        // one; left full, its bytes would be written twice.
        bytes.resize(0);
    }
    // Has to be called by hand: ending the entry can fail, and a destructor could not well report
    // that by throwing.
    void close()
    {
        if (!FZip.endEntry())
            fail();
    }

private:
    [[noreturn]] void fail()
    {
        throw Error(message("%1 に書き込めません(部品 %2)。ディスクの空き容量を確認してください。").arg(FShown, FName));
    }
    zip::Writer &FZip;
    QString FName, FShown;
};

// A sheet with rows written out ahead: its head and tail are deflated here, the rows' deflate
// data is copied between them, and the entry is written raw with the CRC-32 and length of the
// whole text.
void writeSpilledSheet(zip::Writer &zip, const QString &part, const QString &shown, Sheet::Data &s, Workbook::Data &b)
{
    // Head and tail are held in memory in compressed form, because a raw entry wants its checksum
    // and length before its first byte. The rows, the bulk of the sheet, are copied in pieces
    // afterwards.
    Deflater head(LargeLevel), tail(LargeLevel);
    Deflater *current = &head;
    // writeSheet calls the second function at the place of the rows. Since current is captured by
    // reference, the text after that point goes to tail.
    writeSheet(s, b, [&current](QByteArray &piece) {
        current->add(piece);
        piece.resize(0);
    }, [&] {
        // A sync flush ends the head on a byte boundary without marking the stream as finished, so
        // more deflate data can be joined on. Only the tail is finished, which gives the whole its
        // final block.
        head.end(Z_SYNC_FLUSH);
        current = &tail;
    });
    tail.end(Z_FINISH);
    const RowSpill &rows = *s.spill;
    // crc32_combine works out the checksum of two joined texts from their checksums and the length
    // of the second. Head and rows are combined first and the tail is added to that, so no text is
    // read again.
    const quint32 crc = quint32(crc32_combine(crc32_combine(head.crc(), rows.crc, z_off_t(rows.size)), tail.crc(),
                                              z_off_t(tail.size())));
    EntryWriter entry(zip, part, shown, crc, head.size() + rows.size + tail.size());
    entry.write(head.output());
    copySpill(s, b, [&entry](QByteArray &bytes) { entry.write(bytes); });
    entry.write(tail.output());
    entry.close();
}

} // namespace

void Workbook::save(const QString &fileName)
{
    // First the workbook itself is adjusted, then the parts to write are chosen by their
    // relationships, and last everything goes to a file beside the target. The adjustments are
    // made in the open book and stay there, even when the writing fails. fileName() still names
    // the file that was opened.
    Data &b = *d;
    const QFileInfo info(fileName);
    const QString target = info.absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(target);
    const QString suffix = info.suffix().toLower();
    // The extension decides the workbook's content type and whether macros stay, so others are
    // turned away before anything changes.
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("xlsm"))
        throw Error(message("%1: 保存先の拡張子は .xlsx または .xlsm にしてください。").arg(shown));
    if (!QDir().mkpath(info.absolutePath()))
        throw Error(message("フォルダ %1 を作成できません。").arg(QDir::toNativeSeparators(info.absolutePath())));

    // workbook-level fixes: macros, template type, calculation chain, full recalculation
    QDomElement wbRels = b.rels(b.workbookPart).documentElement();
    for (QDomElement r : childElements(wbRels, QStringLiteral("Relationship"))) {
        const QString t = r.attribute(QStringLiteral("Type"));
        // With the relationship gone, reachableParts no longer finds the part, and that is all it
        // takes to leave it out. The calculation chain goes because it lists formula cells that
        // may have changed. Saving as .xlsx removes the macros from the open book as well, so a
        // later .xlsm has none.
        if (relTypeIs(t, "calcChain") || (suffix == QLatin1String("xlsx") && relTypeIs(t, "vbaProject")))
            wbRels.removeChild(r);
    }
    bool hasMacros = false;
    for (const QDomElement &r : childElements(wbRels, QStringLiteral("Relationship")))
        hasMacros |= relTypeIs(r.attribute(QStringLiteral("Type")), "vbaProject");
    b.setOverride(b.workbookPart, QLatin1String(suffix == QLatin1String("xlsm") ? CtMacroWorkbook : CtWorkbook));
    Q_UNUSED(hasMacros);
    // Stored formula results may be out of date once cells have changed, so the program that opens
    // the file is asked to calculate everything again.
    if (b.cellsChanged) {
        QDomDocument &wb = b.dom(b.workbookPart);
        QDomElement root = wb.documentElement();
        QDomElement calc = firstChild(root, QStringLiteral("calcPr"));
        if (calc.isNull()) {
            calc = wb.createElement(prefixOf(root) + QStringLiteral("calcPr"));
            QDomElement after = b.sheetsElement();
            // The format places calcPr after these, so the last one present, or else sheets, is
            // what it follows.
            for (const char *n : {"functionGroups", "externalReferences", "definedNames"}) {
                const QDomElement e = firstChild(root, QLatin1String(n));
                if (!e.isNull())
                    after = e;
            }
            root.insertAfter(calc, after);
        }
        calc.setAttribute(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));
    }
    // shared strings: a part of their own once any exist
    if (b.sstPart.isEmpty() && !b.sstText.empty()) {
        b.sstPart = resolveTarget(b.workbookPart, QStringLiteral("sharedStrings.xml"));
        b.addRelationship(b.workbookPart, QLatin1String(RelBase) + QStringLiteral("sharedStrings"),
                          QStringLiteral("sharedStrings.xml"));
        b.setOverride(b.sstPart, QLatin1String(CtStrings));
        // The empty bytes only hold the place; the loop below sees them and writes the table from
        // sstText.
        b.putPart(b.sstPart, QByteArray());
        b.sstChanged = true;
    }
    // the sheets' own parts must exist for the reachability walk
    for (const auto &s : b.sheets)
        if (!b.hasPart(s->data().partName))
            b.parts.insert(s->data().partName, s->data().raw);

    // Has to come after the last change to the relationships, since they alone decide what is
    // kept.
    const QSet<QString> keep = reachableParts(b);
    // content types: no override for a part that is not written
    QDomElement ctRoot = b.dom(QStringLiteral("[Content_Types].xml")).documentElement();
    for (QDomElement e : childElements(ctRoot, QStringLiteral("Override")))
        if (!keep.contains(e.attribute(QStringLiteral("PartName")).mid(1)))
            ctRoot.removeChild(e);
    // a macro type left as the default of an extension no written part uses goes as well
    // (each part's type as contentTypeOf gives it, from tables made once: a book of many
    // parts is not read over once per part)
    QHash<QString, QString> overrideOf, defaultOf; // part name / extension, in lower case -> type
    for (const QDomElement &e : childElements(ctRoot, QStringLiteral("Override")))
        overrideOf.insert(e.attribute(QStringLiteral("PartName")).mid(1).toLower(), e.attribute(QStringLiteral("ContentType")));
    for (const QDomElement &e : childElements(ctRoot, QStringLiteral("Default")))
        if (const QString ext = e.attribute(QStringLiteral("Extension")).toLower(); !defaultOf.contains(ext))
            defaultOf.insert(ext, e.attribute(QStringLiteral("ContentType")));
    for (QDomElement e : childElements(ctRoot, QStringLiteral("Default"))) {
        if (!e.attribute(QStringLiteral("ContentType")).contains(QLatin1String("vbaProject")))
            continue;
        const QString ext = QLatin1Char('.') + e.attribute(QStringLiteral("Extension"));
        bool used = false;
        for (const QString &p : keep) {
            if (!p.endsWith(ext, Qt::CaseInsensitive))
                continue;
            const auto o = overrideOf.constFind(p.toLower());
            const QString type = o != overrideOf.constEnd() ? *o : defaultOf.value(p.mid(p.lastIndexOf(QLatin1Char('.')) + 1).toLower());
            // A part with an override takes its type from there, so an ordinary .bin part with its
            // own type does not hold the macro default in place; only a written part that really
            // gets its type from the default does.
            used |= type == e.attribute(QStringLiteral("ContentType"));
        }
        if (!used)
            ctRoot.removeChild(e);
    }

    // The module first: without it not even the file beside the target is made.
    const zip::Module &zipper = zipModule();
    TSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(message("%1 に保存できません: %2").arg(shown, FileErrorReason(out)));
    try {
        const std::unique_ptr<zip::Writer> archive(zipper.newWriter());
        // Zip64 records only for books that may pass 4 GiB; readers of ordinary books need none
        qint64 estimate = 0;
        for (auto it = b.parts.cbegin(); it != b.parts.cend(); ++it)
            estimate += it.value().size();
        for (const auto &s : b.sheets) {
            // A rough figure is enough: 1000 rows of 10 cells count as 1000 * (64 + 480) = 544000
            // bytes.
            for (const Row &r : s->data().rows)
                estimate += 64 + qint64(r.cells.size()) * 48;
            if (s->data().spill)
                estimate += qint64(s->data().spill->size);
        }
        for (const QString &t : b.sstText)
            estimate += 16 + t.size() * 3;
        // (the file is committed below, only when complete)
        if (!archive->open(&out, estimate > (qint64(3) << 30)))
            throw Error(message("%1 に保存できません。").arg(shown));
        // No relationship leads to the content types, so they are not in keep and are put in by
        // name, in front of the other parts.
        QStringList names{QStringLiteral("[Content_Types].xml")};
        QSet<QString> named{names.first()};
        for (const QString &p : b.order)
            if (keep.contains(p) && !named.contains(p)) {
                named.insert(p);
                names.append(p);
            }
        QHash<QString, Sheet::Data *> sheetByPart;
        for (const auto &s : b.sheets)
            sheetByPart.insert(s->data().partName, &s->data());
        for (const QString &p : names) {
            Sheet::Data *s = sheetByPart.value(p);
            if (s && s->spill) {
                writeSpilledSheet(*archive, p, shown, *s, b);
                continue;
            }
            // A table no text was added to goes out with the bytes it was read with; it is written
            // from memory only after a change or when there are no bytes for it.
            const bool strings = p == b.sstPart && (b.sstChanged || b.parts.value(p).isEmpty());
            EntryWriter entry(*archive, p, shown, (s && s->cellsLoaded) || strings);
            const Sink sink = [&entry](QByteArray &bytes) { entry.write(bytes); };
            QByteArray bytes;
            // The order of the cases matters. A sheet may have changes that its entry in parts
            // does not show, and a parsed part has no bytes left, so the plain bytes come last. In
            // the first two cases bytes stays empty, and writing it does nothing.
            if (s)
                writeSheet(*s, b, sink);
            else if (strings)
                writeSharedStrings(b, sink);
            else if (b.hasDom(p))
                bytes = domBytes(b.dom(p));
            else
                bytes = b.parts.value(p);
            entry.write(bytes);
            entry.close();
        }
        // The archive's directory is written at the end, so a full disk may show only here.
        if (!archive->close())
            throw Error(message("%1 に保存できません。ディスクの空き容量を確認してください。").arg(shown));
    } catch (...) {
        out.close(); // discards the file beside the target
        // A write the file refused: its own reason (a full disk, a quota) says more than the
        // archive's error.
        if (!out.FailureReason().isEmpty())
            throw Error(message("%1 に保存できません: %2").arg(shown, out.FailureReason()));
        throw;
    }
    // Until this call the file at the target is still the old one, so a save that fails earlier
    // leaves it as it was.
    if (!out.commit())
        throw Error(message("%1 に保存できません: %2").arg(shown, FileErrorReason(out)));
}

} // namespace wb
