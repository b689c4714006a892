// Worksheets: the compact cell store, typed entry, rectangles, block copy, columns, and
// reading and writing a worksheet part.
#include "platform/workbook_p.h"

#include <QIODevice>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace wb {

// ---- texts and numbers --------------------------------------------------------------------

namespace {

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// "_xHHHH_" at position i of text
bool escapeAt(const QString &text, qsizetype i)
{
    // The escape spans seven characters, so the last one read is at i + 6. The length test comes
    // first and stops the at() calls from running past the end. Only a lower-case x counts, while
    // the four digits may be of either case.
    return i + 6 < text.size() && text.at(i) == QLatin1Char('_') && (text.at(i + 1) == QLatin1Char('x'))
        && isHex(text.at(i + 2)) && isHex(text.at(i + 3)) && isHex(text.at(i + 4)) && isHex(text.at(i + 5))
        && text.at(i + 6) == QLatin1Char('_');
}

// Writes seven characters, for example _x000D_ for a carriage return. The buffer of eight has room
// for them and the closing zero, because a ushort needs at most four hex digits.
void appendEscape(QByteArray &out, ushort u)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "_x%04X_", unsigned(u));
    out += buf;
}

} // namespace

// Collects runs of plain characters and converts each run to UTF-8 in one go; plainFrom marks
// where the current run starts. Content mode writes what XML cannot carry as _xHHHH_, which
// decodeEscapes() reads back. Attribute mode writes no such escapes. appendRows() also uses
// attribute mode for formula texts and their cached values, although these are element content.
void appendXmlText(QByteArray &out, const QString &text, bool attribute)
{
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    qsizetype plainFrom = 0;
    auto flush = [&](qsizetype to) {
        if (to > plainFrom)
            out += QStringView(p + plainFrom, to - plainFrom).toUtf8();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const ushort u = p[i].unicode();
        const char *rep = nullptr;
        bool escape = false;
        switch (u) {
        case '&': rep = "&amp;"; break;
        case '<': rep = "&lt;"; break;
        case '>': rep = "&gt;"; break;
        case '"': rep = attribute ? "&quot;" : nullptr; break;
        case '\t': case '\n': break;
        // An XML reader turns a bare carriage return into a line feed, so it has to be written in
        // another form to survive: _x000D_ in content, a character reference in attribute mode.
        case '\r': escape = !attribute; if (attribute) rep = "&#13;"; break;
        // A text that itself contains something like _x0041_ would come back as A. Escaping its
        // first underscore gives _x005F_x0041_, which decodes to the original seven characters.
        case '_': escape = !attribute && escapeAt(text, i); break;
        default:
            if (u < 0x20 || u == 0xFFFE || u == 0xFFFF)
                escape = true;
            else if (QChar::isHighSurrogate(u))
                escape = !(i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())), i += escape ? 0 : 1;
            else if (QChar::isLowSurrogate(u))
                escape = true;
        }
        if (!rep && !escape)
            continue;
        // The pending plain run has to go out before the replacement, or the characters would
        // change order. After it, plainFrom skips the replaced character.
        flush(i);
        if (rep)
            out += rep;
        else if (attribute)
            out += ' '; // attributes never carry these; they are not text of ours
        else
            appendEscape(out, u);
        plainFrom = i + 1;
    }
    flush(n);
}

QString decodeEscapes(const QString &text)
{
    // Most texts hold no escape and come back as they are, sharing their data. Otherwise one pass
    // from left to right decodes each escape and does not look at the result again: _x005F_x0041_
    // gives an underscore, then copies x0041_ as plain characters.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (escapeAt(text, i)) {
            out += QChar(ushort(text.mid(i + 2, 4).toUInt(nullptr, 16)));
            i += 6;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

void appendNumber(QByteArray &out, double v)
{
    // to_chars without a precision gives the shortest text that reads back as the same double,
    // with a point whatever the locale: 0.1 is written as 0.1. The longest such text has 24
    // characters, so 32 bytes are enough. An infinity or NaN would come out as a word, which is
    // why setNumber() refuses them.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr - buf);
}

QString numberText(double v)
{
    QByteArray b;
    appendNumber(b, v);
    return QString::fromLatin1(b);
}

QString quoteSheetName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString columnName(int column)
{
    // Outside the sheet the name is empty. Inside, the letters form a base-26 count without a zero
    // digit, hence the column - 1 in both steps. Column 28 gives remainder 1 (B) and leaves 1,
    // which gives A, so the name is AB; column 26 gives Z and leaves 0.
    if (column < 1 || column > MaxColumns)
        return {};
    QString out;
    while (column > 0) {
        const int rem = (column - 1) % 26;
        out.prepend(QChar(ushort('A' + rem)));
        column = (column - 1) / 26;
    }
    return out;
}

namespace {

void appendRef(QByteArray &out, int row, int column)
{
    // The same letters as columnName(), but built in a local buffer because this runs for each
    // cell written. They come out last letter first and are then reversed. There is no range
    // check: the buffers fit columns of up to three letters and rows of seven digits, which is
    // what the store holds.
    char buf[16];
    int n = 0;
    char letters[4];
    int k = 0;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters[k++] = char('A' + (c - 1) % 26);
    while (k > 0)
        buf[n++] = letters[--k];
    const auto res = std::to_chars(buf + n, buf + sizeof buf, row);
    out.append(buf, res.ptr - buf);
}

QString refText(int row, int column)
{
    return columnName(column) + QString::number(row);
}

// Parses "$A$1" style parts. Returns false when not a cell reference.
bool parseRefParts(QStringView s, bool *colAbs, int *col, bool *rowAbs, int *row)
{
    // Reads an optional $, letters, an optional $, then digits, and accepts only if nothing is
    // left over. The column and row are stored on success alone, but the two $ flags may be set
    // even when the result is false.
    qsizetype i = 0;
    *colAbs = i < s.size() && s[i] == QLatin1Char('$');
    if (*colAbs)
        ++i;
    int c = 0;
    const qsizetype letters = i;
    while (i < s.size() && s[i].isLetter() && s[i].unicode() < 128) {
        c = c * 26 + (s[i].toUpper().unicode() - 'A' + 1);
        ++i;
        // Stops at the fourth letter, so c cannot overflow on a long word. Three letters can still
        // pass the last column, which the next test catches: XFD is 16384 and accepted, XFE is
        // refused.
        if (i - letters > 3)
            return false;
    }
    if (i == letters || c > MaxColumns)
        return false;
    *rowAbs = i < s.size() && s[i] == QLatin1Char('$');
    if (*rowAbs)
        ++i;
    const qsizetype digits = i;
    qint64 r = 0;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        r = r * 10 + (s[i].unicode() - '0');
        // Testing after each digit keeps r small however many digits follow. Row 0 is refused by
        // the last test, together with missing digits and trailing characters.
        if (r > MaxRows)
            return false;
        ++i;
    }
    if (i == digits || i != s.size() || r < 1)
        return false;
    *col = c;
    *row = int(r);
    return true;
}

} // namespace

bool parseCellRef(const QString &ref, int *row, int *column)
{
    // Dollar signs are accepted and dropped, so $B$3 and B3 both give row 3, column 2. On failure
    // the caller's row and column keep their values.
    bool ca, ra;
    return parseRefParts(ref, &ca, column, &ra, row);
}

namespace {

// Cuts a text longer than a cell holds (never inside a surrogate pair); true when cut.
bool cutToMaxText(QString &text)
{
    // The limit counts UTF-16 units. If the cut falls between the halves of a surrogate pair, the
    // high half left at the end is dropped too, so the result can be one unit shorter than the
    // limit.
    if (text.size() <= MaxTextLength)
        return false;
    text.truncate(MaxTextLength);
    if (text.back().isHighSurrogate())
        text.chop(1);
    return true;
}

} // namespace

Entry coerceEntry(const QString &text, bool textFormat)
{
    // Decides what typed text becomes. Empty text gives the default entry. A leading apostrophe is
    // taken off and forces text, as does a text format of the cell. The rest is text unless the
    // whole of it reads as a plain decimal number.
    Entry e;
    if (text.isEmpty())
        return e;
    e.kind = Entry::Text;
    if (text.front() == QLatin1Char('\'')) {
        e.quotePrefix = true;
        e.text = text.mid(1);
    } else {
        e.text = text;
    }
    e.cut = cutToMaxText(e.text);
    if (e.quotePrefix || textFormat)
        return e;
    // a plain decimal number: [+-]digits[.digits] or [+-].digits, at most 15 significant digits
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (p[0] == QLatin1Char('+') || p[0] == QLatin1Char('-'))
        ++i;
    // Counts significant digits, leaving out leading zeros and the trailing zeros of a fraction.
    // For 1.005 the two zeros wait in pendingZeros until the 5 adds 2 + 1, giving 4. For 1.50 the
    // last zero is still waiting at the end and the count stays 2. For 1200 the zeros count at
    // once, giving 4.
    int digits = 0, significant = 0, pendingZeros = 0;
    bool leading = true, point = false;
    for (; i < n; ++i) {
        const ushort u = p[i].unicode();
        if (u == '.' && !point) {
            point = true;
            continue;
        }
        // Any other character leaves the entry as text, so 1E5, 1,000, a second point or a blank
        // at either end do not make a number.
        if (u < '0' || u > '9')
            return e;
        ++digits;
        if (u == '0' && leading)
            continue;
        leading = false;
        if (u == '0' && point) {
            ++pendingZeros; // trailing zeros of a fraction do not count
            continue;
        }
        significant += pendingZeros + 1;
        pendingZeros = 0;
    }
    if (!point)
        significant += pendingZeros;
    // A sign or a point alone has no digits and stays text. A double keeps 15 decimal digits
    // reliably, so a longer number such as a 16-digit card or order number stays text with its
    // digits intact.
    if (digits == 0 || significant > 15)
        return e;
    bool ok = false;
    const double v = QStringView(text).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return e;
    e.kind = Entry::Number;
    // Typing -0 parses to a negative zero, which appendNumber() would write as -0; the comparison
    // turns it into plain zero.
    e.number = v == 0 ? 0.0 : v;
    e.text.clear();
    return e;
}

// ---- formulas -----------------------------------------------------------------------------

QString shiftFormula(const QString &f, int dr, int dc)
{
    // Moves the relative references of a formula by dr rows and dc columns: with dr = 1 and dc =
    // 1, A1+$B$2 becomes B2+$B$2. The text is scanned once; string literals, quoted sheet names
    // and bracketed parts are copied untouched, and only tokens that read as references are
    // rewritten. Both parseCells() (shared formulas) and copyBlock() rely on it.
    QString out;
    out.reserve(f.size() + 8);
    const qsizetype n = f.size();
    // The $ belongs to a token so that $A$1 arrives whole. The point, underscore and backslash do
    // too, so that a name such as Rate.A1 is not split into pieces, one of which would look like a
    // cell.
    auto isNameChar = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('$')
            || c == QLatin1Char('\\');
    };
    auto shifted = [&](QStringView tok, bool *ok) -> QString {
        bool ca, ra;
        int c, r;
        *ok = parseRefParts(tok, &ca, &c, &ra, &r);
        if (!*ok)
            return {};
        // A part marked with $ stays put. A reference pushed off the sheet becomes #REF! with ok
        // still true, so the caller writes it in place of the token: A1 moved up one row has row
        // 0.
        const int nc = ca ? c : c + dc;
        const int nr = ra ? r : r + dr;
        if (nc < 1 || nc > MaxColumns || nr < 1 || nr > MaxRows)
            return QStringLiteral("#REF!");
        return (ca ? QStringLiteral("$") : QString()) + columnName(nc) + (ra ? QStringLiteral("$") : QString())
            + QString::number(nr);
    };
    // whole columns "A:C" and whole rows "1:3"
    auto shiftLine = [&](QStringView tok, bool columns, bool *ok) -> QString {
        // Handles one side of a whole-column or whole-row range: letters only or digits only,
        // after an optional $. ok says whether the token has that form; the limit is tested at
        // each character, which also keeps v from overflowing. A side with $ is returned
        // unchanged.
        const bool abs = tok.startsWith(QLatin1Char('$'));
        QStringView body = abs ? tok.mid(1) : tok;
        *ok = !body.isEmpty();
        int v = 0;
        for (QChar ch : body) {
            if (columns ? !(ch.isLetter() && ch.unicode() < 128) : !(ch.isDigit() && ch.unicode() < 128)) {
                *ok = false;
                return {};
            }
            v = columns ? v * 26 + (ch.toUpper().unicode() - 'A' + 1) : v * 10 + (ch.unicode() - '0');
            if (v > (columns ? MaxColumns : MaxRows)) {
                *ok = false;
                return {};
            }
        }
        if (abs)
            return tok.toString();
        const int nv = v + (columns ? dc : dr);
        if (nv < 1 || nv > (columns ? MaxColumns : MaxRows))
            return QStringLiteral("#REF!");
        return columns ? columnName(nv) : QString::number(nv);
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = f[i];
        // A doubled quote inside the literal stands for one quote and does not end it. If the
        // closing quote is missing, j reaches n, mid() takes what is left and i passes the end,
        // which finishes the scan.
        if (ch == QLatin1Char('"')) { // string literal
            qsizetype j = i + 1;
            while (j < n) {
                if (f[j] == QLatin1Char('"')) {
                    if (j + 1 < n && f[j + 1] == QLatin1Char('"')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += f.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        // Copied whole for the same reason as a literal: in 'A1'!B2 the name would otherwise be
        // shifted like a cell. The ! after it goes through as an ordinary character and B2 is then
        // handled as a reference.
        if (ch == QLatin1Char('\'')) { // quoted sheet name
            qsizetype j = i + 1;
            while (j < n) {
                if (f[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && f[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += f.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        // Brackets can be nested, as in Table1[[A1]:[B2]], so the copy runs until the level
        // returns to zero. Column titles inside may look like cells and must not move.
        if (ch == QLatin1Char('[')) { // structured reference or external book
            int level = 0;
            qsizetype j = i;
            for (; j < n; ++j) {
                if (f[j] == QLatin1Char('['))
                    ++level;
                else if (f[j] == QLatin1Char(']') && --level == 0)
                    break;
            }
            out += f.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (isNameChar(ch)) {
            qsizetype j = i;
            while (j < n && isNameChar(f[j]))
                ++j;
            const QStringView tok = QStringView(f).mid(i, j - i);
            const QChar next = j < n ? f[j] : QChar();
            // A function or an unquoted sheet name can read as a cell: LOG10 is column LOG, row
            // 10. The character after the token tells them apart, so the token is copied before
            // any attempt to parse it.
            if (next == QLatin1Char('(') || next == QLatin1Char('!')) {
                out += tok;
                i = j;
                continue;
            }
            bool ok = false;
            QString s = shifted(tok, &ok);
            // Only when the first token is no cell can this be a whole-column or whole-row range.
            // A1:B2 does not come here: its two ends are shifted as separate tokens with the colon
            // copied between them.
            if (!ok && next == QLatin1Char(':')) {
                // "A:C" or "1:3": the second part follows the colon
                qsizetype k = j + 1;
                while (k < n && isNameChar(f[k]))
                    ++k;
                const QStringView tok2 = QStringView(f).mid(j + 1, k - j - 1);
                // Both sides have to be of the same kind, so A:3 matches neither round and is
                // copied as it is. With dc = 1, A:C gives B:D. If either side leaves the sheet,
                // the whole range becomes one #REF!.
                for (bool columns : {true, false}) {
                    bool ok1 = false, ok2 = false;
                    const QString a = shiftLine(tok, columns, &ok1);
                    const QString b = ok1 ? shiftLine(tok2, columns, &ok2) : QString();
                    if (ok1 && ok2) {
                        out += (a.startsWith(QLatin1Char('#')) || b.startsWith(QLatin1Char('#')))
                            ? QStringLiteral("#REF!") : a + QLatin1Char(':') + b;
                        i = k;
                        ok = true;
                        break;
                    }
                }
                if (ok)
                    continue;
            }
            // Defined names and numbers arrive here too; they fail to parse as references and are
            // copied unchanged.
            out += ok ? s : tok.toString();
            i = j;
            continue;
        }
        out += ch;
        ++i;
    }
    return out;
}

// ---- parsing a worksheet --------------------------------------------------------------------

namespace {

// Compares names without their namespace prefix, so the same code serves worksheets written with
// and without one. A null parent has no children and gives a null element, which lets calls be
// nested without checks.
QDomElement firstChildL(const QDomElement &parent, const char *local)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localName(e.tagName()) == QLatin1String(local))
            return e;
    return {};
}

// Returns a list made beforehand, so callers can insert or remove children while going through it,
// as singleCol() and copyBlock() do. The elements are handles: changes made through them reach the
// document.
QList<QDomElement> childrenL(const QDomElement &parent, const char *local)
{
    QList<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (localName(e.tagName()) == QLatin1String(local))
            out.append(e);
    return out;
}

} // namespace

void ensureParsed(Sheet::Data &s, Workbook::Data &b)
{
    if (s.parsed)
        return;
    if (s.isChart)
        b.fail(s.partName, message("グラフシート「%1」にはセルがありません。").arg(s.name));
    // The cells are cut out of the text and read only when needed; the rest becomes a
    // small document.
    const QByteArray &raw = s.raw;
    // start and end enclose the whole sheetData element, tagEnd is the > of its opening tag and
    // cellsEnd the start of its closing tag. cellsEnd stays -1 for an empty or absent element,
    // which later means there are no cells to keep.
    qsizetype start = -1, tagEnd = -1, end = -1, cellsEnd = -1;
    QByteArray qname = "sheetData";
    for (qsizetype pos = raw.indexOf("sheetData"); pos >= 0; pos = raw.indexOf("sheetData", pos + 9)) {
        // Walks back from the name over a possible prefix. Reaching < first means an opening tag
        // such as <x:sheetData; a / (closing tag), a blank or a > means something else, and the
        // search goes on. The qualified name found is needed to look for the matching closing tag.
        qsizetype lt = pos - 1;
        while (lt >= 0 && raw[lt] != '<' && raw[lt] != '>' && raw[lt] != '/' && raw[lt] != ' ')
            --lt;
        if (lt >= 0 && raw[lt] == '<') {
            start = lt;
            qname = raw.mid(lt + 1, pos + 9 - lt - 1);
            break;
        }
    }
    QByteArray rest;
    if (start >= 0) {
        tagEnd = raw.indexOf('>', start);
        if (tagEnd < 0)
            b.fail(s.partName, message("XMLが正しくありません(sheetData)。"));
        if (raw[tagEnd - 1] == '/') {
            end = tagEnd + 1;
        } else {
            const QByteArray close = "</" + qname + '>';
            cellsEnd = raw.indexOf(close, tagEnd);
            if (cellsEnd < 0)
                b.fail(s.partName, message("XMLが正しくありません(sheetData が閉じていません)。"));
            end = cellsEnd + close.size();
        }
        // An empty element takes the place of the cells, so the document stays small however many
        // cells there are. writeSheet() later looks for exactly this element to know where the
        // rows belong.
        rest = raw.left(start) + '<' + qname + "/>" + raw.mid(end);
    } else {
        rest = raw;
    }
    QDomDocument doc;
    QString err;
    int line = 0, column = 0;
    b.hold(documentMemory(rest), s.partName);
    if (!doc.setContent(rest, false, &err, &line, &column))
        b.fail(s.partName, message("XMLが正しくありません(%1 行 %2 桁: %3)。").arg(line).arg(column).arg(err));
    QDomElement root = doc.documentElement();
    if (localName(root.tagName()) != QLatin1String("worksheet"))
        b.fail(s.partName, message("ワークシートの部品ではありません。"));
    // The prefix keeps its colon (x:worksheet gives x:), so it can be put straight in front of a
    // local name. Each element created for this sheet has to carry it.
    const int colon = root.tagName().indexOf(QLatin1Char(':'));
    s.prefix = colon < 0 ? QString() : root.tagName().left(colon + 1);
    // writeSheet() cannot do without a sheetData element, so a sheet lacking one gets an empty one
    // here. The names in the test are those that come before sheetData in a worksheet; the first
    // child with another name marks the place.
    if (start < 0) {
        QDomElement sd = doc.createElement(s.prefix + QStringLiteral("sheetData"));
        QDomElement before;
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString l = localName(e.tagName());
            if (l != QLatin1String("sheetPr") && l != QLatin1String("dimension") && l != QLatin1String("sheetViews")
                && l != QLatin1String("sheetFormatPr") && l != QLatin1String("cols")) {
                before = e;
                break;
            }
        }
        root.insertBefore(sd, before);
    }
    s.dom = doc;
    s.parsed = true;
    // The text is the sheet's alone from here (the package's copy of the part is let go: a
    // parsed sheet is written from its own store), so its cells are cut out of it in place,
    // never copied.
    QByteArray cells = std::exchange(s.raw, QByteArray());
    // The entry stays with empty bytes, so the part still counts as present in the book.
    // contains() is asked first because operator[] would add a missing key.
    if (b.parts.contains(s.partName))
        b.parts[s.partName] = QByteArray();
    if (cellsEnd >= 0) {
        // Both offsets refer to the full text, so the tail has to be cut first; removing the head
        // first would shift cellsEnd.
        cells.truncate(cellsEnd);
        cells.remove(0, tagEnd + 1);
        s.rawSheetData = std::move(cells);
    } else {
        s.rawSheetData.clear();
    }
}

void putText(Sheet::Data &s, Workbook::Data &b, Cell &c, const QString &text)
{
    // Asks with mayRefuse set, so NoString can come back once the shared strings are full, and the
    // text then joins the sheet's own list. The cell's style and column are left alone. Appending
    // keeps the indexes held by other cells valid.
    const quint32 idx = b.addSharedString(text, true);
    if (idx != Workbook::Data::NoString) {
        c.kind = KShared;
        c.idx = idx;
    } else {
        c.kind = KInline;
        c.idx = quint32(s.inlines.size());
        s.inlines.push_back(text);
    }
}

void ensureCells(Sheet::Data &s, Workbook::Data &b)
{
    ensureParsed(s, b);
    if (s.cellsLoaded)
        return;
    s.cellsLoaded = true;
    if (!s.rawSheetData.trimmed().isEmpty())
        parseCells(s, b, s.rawSheetData);
    // From here the rows are the source of the cells, and squeeze() gives back the memory of the
    // text. writeSheet() picks between the two by cellsLoaded.
    s.rawSheetData.clear();
    s.rawSheetData.squeeze();
}

namespace {

// The cells' text inside a sheetData element of its own, read piece by piece: the cells are
// never copied whole to be wrapped.
class WrappedCells : public QIODevice {
public:
    // The inner text is shared, not copied, because QByteArray counts references. The device opens
    // itself, so it can be given to a reader at once.
    explicit WrappedCells(const QByteArray &inner) : FPieces{QByteArray("<sheetData>"), inner, QByteArray("</sheetData>")}
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        // One request can span pieces: asked for 16 bytes at the start, it gives the 11 of the
        // opening tag and 5 of the cells. An empty inner text copies nothing and moves on to the
        // next piece. After the third piece it returns 0.
        qint64 done = 0;
        while (done < max && FPiece < 3) {
            const QByteArray &p = FPieces[FPiece];
            const qint64 n = std::min<qint64>(max - done, p.size() - FAt);
            std::memcpy(data + done, p.constData() + FAt, size_t(n));
            done += n;
            FAt += n;
            if (FAt == p.size()) {
                ++FPiece;
                FAt = 0;
            }
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FPieces[3];
    int FPiece = 0;
    qint64 FAt = 0;
};

} // namespace

void parseCells(Sheet::Data &s, Workbook::Data &b, const QByteArray &inner)
{
    WrappedCells cells(inner);
    QXmlStreamReader xml(&cells);
    xml.setNamespaceProcessing(false);
    // row points into s.rows and is set anew after each push_back, which may move the rows.
    // nextRow and nextCol supply positions for elements without an r attribute: such a row after
    // row 5 is row 6, and such a cell after column C is in column D.
    Row *row = nullptr;
    int nextRow = 1, nextCol = 1;
    QHash<int, QPair<QString, QPair<int, int>>> shared; // si -> (formula, anchor row/col)
    auto attr = [&](const char *name) { return xml.attributes().value(QLatin1String(name)); };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // without namespace processing the reader gives qualified names only
        const QStringView qn = xml.qualifiedName();
        const QStringView local = qn.contains(QLatin1Char(':')) ? qn.mid(qn.indexOf(QLatin1Char(':')) + 1) : qn;
        if (local == QLatin1String("sheetData"))
            continue; // the wrapper around the cut-out cells
        if (local == QLatin1String("row")) {
            Row r;
            const QStringView rr = attr("r");
            r.r = rr.isEmpty() ? nextRow : rr.toInt();
            // Rows must ascend strictly, also against rows already in the store, because findRow()
            // and rowAt() search by halving. A duplicate is refused as well, and text that is no
            // number becomes 0 and fails the first test.
            if (r.r < 1 || r.r > MaxRows || (!s.rows.empty() && r.r <= s.rows.back().r))
                b.fail(s.partName, message("行番号 %1 が正しくありません。").arg(rr.toString()));
            nextRow = r.r + 1;
            nextCol = 1;
            // The row's style counts only together with customFormat; without it the s attribute
            // is ignored and new cells in the row take their column's format.
            if (!attr("s").isEmpty() && (attr("customFormat") == QLatin1String("1") || attr("customFormat") == QLatin1String("true"))) {
                r.style = attr("s").toUInt();
                r.flags |= RowHasStyle;
            }
            if (!attr("ht").isEmpty()) {
                r.ht = attr("ht").toFloat();
                r.flags |= RowHasHeight;
            }
            auto on = [&](const char *n) { return attr(n) == QLatin1String("1") || attr(n) == QLatin1String("true"); };
            if (on("customHeight")) r.flags |= RowCustomHeight;
            if (on("hidden")) r.flags |= RowHidden;
            if (on("collapsed")) r.flags |= RowCollapsed;
            if (on("thickTop")) r.flags |= RowThickTop;
            if (on("thickBot")) r.flags |= RowThickBottom;
            r.outline = quint8(attr("outlineLevel").toUInt());
            // Counted as the store may hold it while it grows (twice its size).
            b.hold(2 * qint64(sizeof(Row)), s.partName);
            s.rows.push_back(std::move(r));
            row = &s.rows.back();
        } else if (local == QLatin1String("c") && row) {
            b.hold(2 * qint64(sizeof(Cell)), s.partName);
            Cell c;
            const QString ref = attr("r").toString();
            int rr = row->r, cc = nextCol;
            // A cell may leave out its reference, but one that is given must lie in the row that
            // contains it. parseCellRef() overwrites the defaults only when it succeeds.
            if (!ref.isEmpty() && (!parseCellRef(ref, &rr, &cc) || rr != row->r))
                b.fail(s.partName, message("セル番地 %1 が正しくありません。").arg(ref));
            // Ascending columns without duplicates are what the binary searches over a row's cells
            // need.
            if (!row->cells.empty() && cc <= row->cells.back().col)
                b.fail(s.partName, message("セル番地 %1 の順序が正しくありません。").arg(ref));
            nextCol = cc + 1;
            c.col = quint16(cc);
            c.style = attr("s").toUInt();
            // Copied before the children are read: attr() looks at the reader's current element,
            // which inside the loop below is a child and no longer the cell.
            const QString t = attr("t").toString();
            QString v, fText, fType, fRef, inlineText;
            int si = -1;
            bool hasF = false, hasV = false;
            // Each branch has to consume its child up to the closing tag, so that the loop ends at
            // the closing tag of the cell itself.
            while (xml.readNextStartElement()) {
                const QString sub = localName(xml.qualifiedName().toString());
                if (sub == QLatin1String("v")) {
                    v = xml.readElementText();
                    hasV = true;
                } else if (sub == QLatin1String("f")) {
                    hasF = true;
                    fType = attr("t").toString();
                    fRef = attr("ref").toString();
                    si = attr("si").isEmpty() ? -1 : attr("si").toInt();
                    fText = xml.readElementText();
                } else if (sub == QLatin1String("is")) {
                    // depth counts open elements, starting with the is element. The texts of
                    // several rich-text runs are joined into one; those inside rPh are phonetic
                    // guides and are left out. readElementText() already consumes the closing tag
                    // of t, hence the extra --depth.
                    int depth = 1;
                    bool inPh = false;
                    while (depth > 0 && !xml.atEnd()) {
                        const auto tok = xml.readNext();
                        if (tok == QXmlStreamReader::StartElement) {
                            ++depth;
                            const QString l = localName(xml.qualifiedName().toString());
                            if (l == QLatin1String("rPh"))
                                inPh = true;
                            else if (l == QLatin1String("t") && !inPh) {
                                inlineText += decodeEscapes(xml.readElementText(QXmlStreamReader::IncludeChildElements));
                                --depth;
                            }
                        } else if (tok == QXmlStreamReader::EndElement) {
                            --depth;
                            if (localName(xml.qualifiedName().toString()) == QLatin1String("rPh"))
                                inPh = false;
                        }
                    }
                } else {
                    xml.skipCurrentElement();
                }
            }
            if (hasF) {
                // Only the first cell of a shared formula carries its text; the others name it by
                // si and get it shifted from there. With A1+B1 stored in C1, the cell C3 lies two
                // rows down and gets A3+B3. The stored formulas are then independent of each other
                // and are written back as ordinary ones.
                if (fType == QLatin1String("shared")) {
                    if (!fText.isEmpty())
                        shared.insert(si, {fText, {row->r, cc}});
                    else if (shared.contains(si)) {
                        const auto m = shared.value(si);
                        fText = shiftFormula(m.first, row->r - m.second.first, cc - m.second.second);
                    }
                }
                Formula f;
                f.text = fText;
                if (fType == QLatin1String("array"))
                    f.arrayRef = fRef;
                if (hasV && !v.isEmpty()) {
                    f.cached = v;
                    f.cachedKind = t == QLatin1String("str") ? 2 : t == QLatin1String("b") ? 3 : t == QLatin1String("e") ? 4 : 1;
                }
                // An f element with neither text nor an array range is not kept as a formula. The
                // cell then falls through to the code below and keeps its last value as a plain
                // one.
                if (!fText.isEmpty() || !f.arrayRef.isEmpty()) {
                    b.hold(qint64(sizeof(Formula)) + 2 * (f.text.size() + f.arrayRef.size() + f.cached.size()), s.partName);
                    c.kind = KFormula;
                    c.idx = quint32(s.formulas.size());
                    s.formulas.push_back(std::move(f));
                    row->cells.push_back(c);
                    continue;
                }
            }
            if (t == QLatin1String("s") && hasV) {
                bool ok = false;
                c.idx = v.toUInt(&ok);
                // Checking the index here means the store holds only indexes that exist in the
                // book's table. The shared strings therefore have to be loaded before the cells
                // are parsed.
                if (!ok || c.idx >= b.sstText.size())
                    b.fail(s.partName, message("セル %1 の共有文字列番号 %2 が正しくありません。").arg(ref, v));
                c.kind = KShared;
            } else if (t == QLatin1String("inlineStr") || (t == QLatin1String("str") && hasV)) {
                // A str cell without a formula and an inline string both become ordinary text.
                // putText() offers it to the shared strings, so a text read inline may be saved as
                // a shared one.
                const QString &text = t == QLatin1String("str") ? v : inlineText;
                b.hold(qint64(sizeof(QString)) + 32 + 2 * text.size(), s.partName);
                putText(s, b, c, text);
            } else if (t == QLatin1String("b") && hasV) {
                c.kind = KBool;
                c.num = v.trimmed() == QLatin1String("1") ? 1 : 0;
            } else if (t == QLatin1String("e") && hasV) {
                b.hold(qint64(sizeof(QString)) + 2 * v.size(), s.partName);
                c.kind = KError;
                c.idx = quint32(s.errors.size());
                s.errors.push_back(v);
            } else if (hasV && !v.isEmpty()) {
                bool ok = false;
                c.num = v.toDouble(&ok);
                if (!ok)
                    b.fail(s.partName, message("セル %1 の数値 %2 が正しくありません。").arg(ref, v));
                c.kind = KNumber;
            }
            // A cell without a value is stored as well, as KBlank, because its format would be
            // lost otherwise.
            row->cells.push_back(c);
        } else {
            xml.skipCurrentElement();
        }
    }
    // Broken XML ends the loop above as if the text were finished, so the error has to be asked
    // for afterwards. The rows read up to that point are already in the store.
    if (xml.hasError())
        b.fail(s.partName, message("XMLが正しくありません(%1 行: %2)。").arg(xml.lineNumber()).arg(xml.errorString()));
}

// ---- writing a worksheet -------------------------------------------------------------------

namespace {

void updateDimension(Sheet::Data &s)
{
    QDomElement root = s.dom.documentElement();
    QDomElement dim = firstChildL(root, "dimension");
    int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
    // Written-out rows lie before the ones in memory, so their range is the starting point: r1
    // stays, while r2 moves on with each row below that has cells. Columns can widen on both sides
    // and need min and max.
    if (s.spill && s.spill->firstCellRow) {
        r1 = s.spill->firstCellRow;
        r2 = s.spill->lastCellRow;
        c1 = s.spill->firstColumn;
        c2 = s.spill->lastColumn;
    }
    for (const Row &r : s.rows) {
        if (r.cells.empty())
            continue;
        if (!r1)
            r1 = r.r;
        r2 = r.r;
        c1 = c1 ? std::min<int>(c1, r.cells.front().col) : r.cells.front().col;
        c2 = std::max<int>(c2, r.cells.back().col);
    }
    // A sheet without a dimension element does not get one. Otherwise the range is A1 for a sheet
    // without cells, a single reference for one cell, and corner to corner for more.
    if (dim.isNull())
        return;
    dim.setAttribute(QStringLiteral("ref"), r1 == 0 ? QStringLiteral("A1")
                     : (r1 == r2 && c1 == c2) ? refText(r1, c1)
                                              : refText(r1, c1) + QLatin1Char(':') + refText(r2, c2));
}

void appendFloat(QByteArray &out, float v)
{
    // The float overload is needed for short texts: a height of 13.8 comes out as 13.8, while the
    // same value widened to double would print as 13.800000190734863.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr - buf);
}

} // namespace

QByteArray sheetBytes(Sheet::Data &s, Workbook::Data &b)
{
    // writeSheet() is called here without atSpill and would leave the written-out rows out, so
    // they have to be back in the store first.
    ensureRowsFrom(s, b, 1);
    QByteArray all;
    writeSheet(s, b, [&all](QByteArray &piece) {
        // The sink has to empty the piece after taking it: writeSheet() goes on appending to the
        // same buffer, and text left in it would be delivered a second time.
        all += piece;
        piece.resize(0);
    });
    return all;
}

void writeSheet(Sheet::Data &s, Workbook::Data &b, const Sink &sink, const std::function<void()> &atSpill)
{
    // A sheet nobody has looked into goes out exactly as it was read. The sink gets a copy of the
    // handle because it may empty what it receives, and s.raw is still needed.
    if (!s.parsed) {
        QByteArray raw = s.raw;
        sink(raw);
        return;
    }
    if (s.cellsLoaded)
        updateDimension(s);
    // An indent of -1 adds no line breaks or blanks, so no white space enters the sheet's texts
    // and the empty sheetData element has exactly the spelling searched for below.
    QByteArray head = s.dom.toByteArray(-1);
    if (!head.startsWith("<?xml"))
        head.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    const QByteArray p = s.prefix.toUtf8();
    const QByteArray placeholder = '<' + p + "sheetData/>";
    const qsizetype at = head.indexOf(placeholder);
    if (at < 0)
        b.fail(s.partName, message("sheetData が見つかりません。"));
    QByteArray out;
    out.reserve(head.size() + (s.cellsLoaded ? (1 << 20) + 4096 : s.rawSheetData.size()) + 64);
    out.append(head.constData(), at);
    out += '<' + p + "sheetData>";
    // The head has to leave through the sink before atSpill() puts the written-out rows behind it;
    // the rows still in memory follow, since they come after those. The order gives one
    // well-formed part.
    if (s.spill && atSpill) {
        sink(out);
        atSpill();
    }
    // Cells that were not loaded are copied as the text they were read as, so changing a column
    // width, for example, does not rewrite them.
    if (!s.cellsLoaded)
        out += s.rawSheetData;
    else
        appendRows(out, s, 0, s.rows.size(), sink);
    out += "</" + p + "sheetData>";
    out.append(head.constData() + at + placeholder.size(), head.size() - at - placeholder.size());
    sink(out);
}

void appendRows(QByteArray &out, const Sheet::Data &s, size_t from, size_t to, const Sink &sink)
{
    const QByteArray p = s.prefix.toUtf8();
    const QByteArray rowTag = '<' + p + "row r=\"";
    const QByteArray rowEnd = "</" + p + "row>";
    const QByteArray cTag = '<' + p + "c r=\"";
    const QByteArray cEnd = "</" + p + "c>";
    const QByteArray vOpen = '<' + p + "v>", vClose = "</" + p + "v>";
    const QByteArray fOpen = '<' + p + "f", fClose = "</" + p + "f>";
    const QByteArray isOpen = '<' + p + "is><" + p + "t>", isClose = "</" + p + "t></" + p + "is>";
    const QByteArray isOpenSpace = '<' + p + "is><" + p + "t xml:space=\"preserve\">";
    for (size_t k = from; k < to; ++k) {
        const Row &r = s.rows[k];
        // Tested between rows, so a piece handed over here ends with a complete row and exceeds a
        // mebibyte by one row at most. The last piece stays in out for the caller.
        if (out.size() > (1 << 20))
            sink(out);
        // A row without cells is written only for a format, a height, being hidden or an outline
        // level. This also drops rows that were created by a call which then stored nothing, such
        // as clearing a missing cell.
        if (r.cells.empty() && !(r.flags & (RowHasStyle | RowHasHeight | RowHidden)) && r.outline == 0)
            continue;
        out += rowTag;
        out += QByteArray::number(r.r);
        out += '"';
        if (r.flags & RowHasStyle)
            out += " s=\"" + QByteArray::number(r.style) + "\" customFormat=\"1\"";
        if (r.flags & RowHasHeight) {
            out += " ht=\"";
            appendFloat(out, r.ht);
            out += '"';
        }
        if (r.flags & RowCustomHeight) out += " customHeight=\"1\"";
        if (r.flags & RowHidden) out += " hidden=\"1\"";
        if (r.outline) out += " outlineLevel=\"" + QByteArray::number(r.outline) + '"';
        if (r.flags & RowCollapsed) out += " collapsed=\"1\"";
        if (r.flags & RowThickTop) out += " thickTop=\"1\"";
        if (r.flags & RowThickBottom) out += " thickBot=\"1\"";
        if (r.cells.empty()) {
            out += "/>";
            continue;
        }
        out += '>';
        for (const Cell &c : r.cells) {
            out += cTag;
            appendRef(out, r.r, c.col);
            out += '"';
            // Style 0 is what a cell without the attribute has, so it is left out; parseCells()
            // reads the missing attribute back as 0.
            if (c.style)
                out += " s=\"" + QByteArray::number(c.style) + '"';
            switch (c.kind) {
            case KBlank:
                out += "/>";
                // This continues the loop over the cells, not the switch: the element is already
                // closed by /> and must not get the closing tag below.
                continue;
            case KNumber:
                out += '>';
                out += vOpen;
                appendNumber(out, c.num);
                out += vClose;
                break;
            case KShared:
                out += " t=\"s\">";
                out += vOpen;
                out += QByteArray::number(c.idx);
                out += vClose;
                break;
            case KBool:
                out += " t=\"b\">";
                out += vOpen;
                out += c.num != 0 ? '1' : '0';
                out += vClose;
                break;
            case KError:
                out += " t=\"e\">";
                out += vOpen;
                appendXmlText(out, s.errors[c.idx], false);
                out += vClose;
                break;
            case KInline: {
                const QString &t = s.inlines[c.idx];
                out += " t=\"inlineStr\">";
                // Without xml:space, blanks at the edges of the text could be dropped by whoever
                // reads the sheet.
                out += keepsSpace(t) ? isOpenSpace : isOpen;
                appendXmlText(out, t, false);
                out += isClose;
                break;
            }
            case KFormula: {
                const Formula &f = s.formulas[c.idx];
                // Indexed by Formula::cachedKind, so the order here must follow its values: 0
                // (none) and 1 (number) need no type, 2 is a string, 3 a boolean, 4 an error.
                static const char *const types[] = {"", "", " t=\"str\"", " t=\"b\"", " t=\"e\""};
                out += types[f.cachedKind];
                out += '>';
                out += fOpen;
                if (!f.arrayRef.isEmpty())
                    out += " t=\"array\" ref=\"" + f.arrayRef.toUtf8() + '"';
                out += '>';
                // Attribute mode suits formulas because parseCells() reads their text and cached
                // value without decodeEscapes(): an _xHHHH_ written here would come back as those
                // seven characters.
                appendXmlText(out, f.text, true);
                out += fClose;
                if (f.cachedKind) {
                    out += vOpen;
                    appendXmlText(out, f.cached, true);
                    out += vClose;
                }
                break;
            }
            }
            out += cEnd;
        }
        out += rowEnd;
    }
}

// ---- the cell store ------------------------------------------------------------------------

namespace {

// Finds rows in memory only. Callers run ensureRowsFrom() first, so that a written-out row is not
// taken for a missing one. The pointer holds until a row is added.
Row *findRow(Sheet::Data &s, int r)
{
    auto it = std::lower_bound(s.rows.begin(), s.rows.end(), r, [](const Row &a, int v) { return a.r < v; });
    return (it != s.rows.end() && it->r == r) ? &*it : nullptr;
}

// Finds the row or creates it in its place, keeping the rows ascending. Adding a row can move the
// others or write them out, so a Row reference or cell pointer obtained earlier must not be used
// after a call for a new row.
Row &rowAt(Sheet::Data &s, int r)
{
    if (s.rows.empty() || s.rows.back().r < r) {
        // a row after the last one: the rows before it are complete as far as row-by-row
        // filling goes, and may be written out
        if (!s.rows.empty()) {
            // The row being left counts its cells plus one for itself, so that many nearly empty
            // rows add up too. The count is raised before maybeSpill(), which decides by size
            // whether to write out.
            s.cellsHeld += s.rows.back().cells.size() + 1;
            maybeSpill(s);
        }
        s.rows.emplace_back();
        s.rows.back().r = r;
        return s.rows.back();
    }
    auto it = std::lower_bound(s.rows.begin(), s.rows.end(), r, [](const Row &a, int v) { return a.r < v; });
    if (it != s.rows.end() && it->r == r)
        return *it;
    Row nr;
    nr.r = r;
    return *s.rows.insert(it, std::move(nr));
}

// Accepts a null row, so the result of findRow() can be passed straight in. Callers that change
// the cell cast the const away.
const Cell *findCell(const Row *row, int c)
{
    if (!row)
        return nullptr;
    auto it = std::lower_bound(row->cells.begin(), row->cells.end(), c, [](const Cell &a, int v) { return a.col < v; });
    return (it != row->cells.end() && it->col == c) ? &*it : nullptr;
}

void buildColStyles(Sheet::Data &s)
{
    // One slot per column, indexed by the column number itself. Ranges are clamped to the sheet;
    // columns without a col element, or one without a style, keep 0. Where ranges overlap, the
    // later one counts.
    s.colStyles.assign(MaxColumns + 1, 0);
    for (const QDomElement &col : childrenL(firstChildL(s.dom.documentElement(), "cols"), "col")) {
        const quint32 style = col.attribute(QStringLiteral("style")).toUInt();
        const int lo = std::max(1, col.attribute(QStringLiteral("min")).toInt());
        const int hi = std::min(MaxColumns, col.attribute(QStringLiteral("max")).toInt());
        for (int c = lo; c <= hi; ++c)
            s.colStyles[size_t(c)] = style;
    }
    s.colStylesValid = true;
}

// The format a new cell at (row, c) takes: its row's when the row has one, else its column's.
quint32 defaultStyle(Sheet::Data &s, const Row &row, int c)
{
    if (row.flags & RowHasStyle)
        return row.style;
    if (!s.colStylesValid)
        buildColStyles(s);
    return s.colStyles[size_t(c)];
}

// Finds the cell or creates a blank one with the format its position calls for. Filling from left
// to right takes the quick path at the end of the row. A new cell can move the others, so earlier
// cell references into the row end here. The column must have been checked: it is narrowed to 16
// bits.
Cell &cellAt(Sheet::Data &s, Row &row, int c)
{
    if (row.cells.empty() || row.cells.back().col < c) {
        Cell nc;
        nc.col = quint16(c);
        nc.style = defaultStyle(s, row, c);
        row.cells.push_back(nc);
        return row.cells.back();
    }
    auto it = std::lower_bound(row.cells.begin(), row.cells.end(), c, [](const Cell &a, int v) { return a.col < v; });
    if (it != row.cells.end() && it->col == c)
        return *it;
    Cell nc;
    nc.col = quint16(c);
    nc.style = defaultStyle(s, row, c);
    return *row.cells.insert(it, nc);
}

void checkCell(const Sheet::Data &s, int row, int column)
{
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns)
        throw Error(message("シート「%1」のセル(%2 行, %3 列)はシートの範囲(1,048,576 行 × 16,384 列)の外です。")
                        .arg(s.name, QString::number(row), QString::number(column)));
}

} // namespace

Sheet::Sheet(Workbook *book) : FBook(book), d(std::make_unique<Data>()) {}
Sheet::~Sheet() = default;

QString Sheet::name() const { return d->name; }
int Sheet::index() const { return FBook->data().sheetIndex(this); }

void Sheet::activate()
{
    Workbook::Data &b = FBook->data();
    const int idx = index();
    activateSheetIndex(b, idx);
}

namespace {

// The writing steps shared by the public setters. The caller has already checked the position,
// loaded the cells and brought back written-out rows; nothing here repeats that. Each method marks
// both the sheet and the book as changed when it stores something.
struct Store {
    Sheet::Data &s;
    Workbook::Data &b;
    // Writes one entry into a cell; returns false when the text was cut.
    bool put(int row, int column, const QString &text)
    {
        Row &r = rowAt(s, row);
        Cell *existing = const_cast<Cell *>(findCell(&r, column));
        // The format has to be known before the text is read: in a text-formatted cell 123 stays
        // text. For a missing cell it is the format the new cell would take.
        quint32 style = existing ? existing->style : defaultStyle(s, r, column);
        const Entry e = coerceEntry(text, b.xfIsText(style));
        // Clearing a cell that does not exist creates none. An existing one becomes KBlank below
        // and keeps its format.
        if (e.kind == Entry::Empty && !existing)
            return true;
        Cell &c = existing ? *existing : cellAt(s, r, column);
        b.cellsChanged = true;
        s.changed = true;
        if (e.cut)
            ++b.cut;
        switch (e.kind) {
        case Entry::Empty:
            c.kind = KBlank;
            c.num = 0;
            break;
        case Entry::Number:
            c.kind = KNumber;
            c.num = e.number;
            // A number must not keep the quote mark of an earlier text entry, so the format is
            // swapped for its counterpart without it.
            c.style = b.deriveXf(c.style, XfQuoteOff);
            break;
        case Entry::Text:
            putText(s, b, c, e.text);
            c.style = b.deriveXf(c.style, e.quotePrefix ? XfQuoteOn : XfQuoteOff);
            break;
        }
        return !e.cut;
    }
    bool putString(int row, int column, const QString &text)
    {
        // Takes the text literally: 007 stays text, a leading apostrophe remains part of the text,
        // and an empty text makes a cell with an empty text where put() would clear it.
        Row &r = rowAt(s, row);
        Cell *existing = const_cast<Cell *>(findCell(&r, column));
        Cell &c = existing ? *existing : cellAt(s, r, column);
        QString t = text;
        const bool cut = cutToMaxText(t);
        if (cut)
            ++b.cut;
        putText(s, b, c, t);
        c.style = b.deriveXf(c.style, XfQuoteOff);
        b.cellsChanged = true;
        s.changed = true;
        return !cut;
    }
    void putNumber(int row, int column, double v)
    {
        Row &r = rowAt(s, row);
        Cell &c = cellAt(s, r, column);
        c.kind = KNumber;
        c.num = v;
        c.style = b.deriveXf(c.style, XfQuoteOff);
        b.cellsChanged = true;
        s.changed = true;
    }
};

} // namespace

bool Sheet::setText(int row, int column, const QString &text)
{
    // The order matters in the setters: the position is checked before anything is loaded, the
    // cells are loaded before rows are looked for, and written-out rows are brought back before
    // the store is changed.
    checkCell(*d, row, column);
    ensureCells(*d, FBook->data());
    ensureRowsFrom(*d, FBook->data(), row);
    return Store{*d, FBook->data()}.put(row, column, text);
}

bool Sheet::setString(int row, int column, const QString &text)
{
    checkCell(*d, row, column);
    ensureCells(*d, FBook->data());
    ensureRowsFrom(*d, FBook->data(), row);
    return Store{*d, FBook->data()}.putString(row, column, text);
}

void Sheet::setNumber(int row, int column, double value)
{
    checkCell(*d, row, column);
    ensureCells(*d, FBook->data());
    ensureRowsFrom(*d, FBook->data(), row);
    // A cell has no way to write an infinity or NaN as a number. The check stands before the store
    // is touched, so the cell keeps its old value.
    if (!std::isfinite(value))
        throw Error(message("セル %1 に書き込む数値が正しくありません。").arg(refText(row, column)));
    Store{*d, FBook->data()}.putNumber(row, column, value);
}

// An empty text clears only the value: the format stays, and no cell is created where there was
// none.
void Sheet::clearValue(int row, int column) { setText(row, column, QString()); }

namespace {

bool isNumberVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return true;
    case QMetaType::LongLong:
        // Up to 2^53 a double holds each integer exactly; beyond it 9007199254740993 would turn
        // into 9007199254740992. Larger values are reported as no number, and setValue() stores
        // their digits as text.
        return std::llabs(v.toLongLong()) <= (1LL << 53);
    case QMetaType::ULongLong:
        return v.toULongLong() <= (1ULL << 53);
    default:
        return false;
    }
}

} // namespace

bool Sheet::setValue(int row, int column, const QVariant &value)
{
    // An infinite or NaN double fails this test and ends in the last line, stored as the text of
    // its QVariant. A boolean is not among the number types either and goes the same way.
    if (isNumberVariant(value) && std::isfinite(value.toDouble())) {
        setNumber(row, column, value.toDouble());
        return true;
    }
    if (!value.isValid() || value.isNull())
        return setText(row, column, QString());
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::ULongLong) {
        // beyond what a double holds exactly: kept as text, every digit intact
        checkCell(*d, row, column);
        ensureCells(*d, FBook->data());
        Workbook::Data &b = FBook->data();
        ensureRowsFrom(*d, b, row);
        Row &r = rowAt(*d, row);
        Cell &c = cellAt(*d, r, column);
        putText(*d, b, c, value.toString());
        c.style = b.deriveXf(c.style, XfQuoteOff);
        b.cellsChanged = d->changed = true;
        return true;
    }
    return setText(row, column, value.toString());
}

int Sheet::setValues(int top, int left, const QList<QVariantList> &values)
{
    int width = 0;
    for (const QVariantList &r : values)
        width = std::max(width, int(r.size()));
    if (values.isEmpty() || width == 0)
        return 0;
    // Both corners are checked before the first write, so a block that does not fit changes
    // nothing. The far corner uses the widest line: lines of 2 and 5 values from column 3 reach
    // column 7.
    checkCell(*d, top, left);
    checkCell(*d, top + int(values.size()) - 1, left + width - 1);
    Workbook::Data &b = FBook->data();
    ensureCells(*d, b);
    ensureRowsFrom(*d, b, top);
    const int before = b.cut;
    for (int r = 0; r < values.size(); ++r) {
        const QVariantList &line = values.at(r);
        // The row is created ahead of its values to reserve its width once; setValue() then finds
        // the same row again for each cell.
        Row &row = rowAt(*d, top + r);
        if (row.cells.empty())
            row.cells.reserve(size_t(width));
        // A short line is filled up with invalid values, which clear the remaining cells of the
        // rectangle, so old values do not show through.
        for (int c = 0; c < width; ++c)
            setValue(top + r, left + c, c < line.size() ? line.at(c) : QVariant());
    }
    // The book counts cut texts across all calls; the difference gives those of this block.
    return b.cut - before;
}

int Sheet::setRowTexts(int row, int left, const QStringList &texts)
{
    if (texts.isEmpty())
        return 0;
    checkCell(*d, row, left);
    // As in setValues(), the last column is checked before anything is written. Each text goes
    // through put(), so it is read like a typed entry and an empty one clears its cell.
    checkCell(*d, row, left + int(texts.size()) - 1);
    Workbook::Data &b = FBook->data();
    ensureCells(*d, b);
    ensureRowsFrom(*d, b, row);
    const int before = b.cut;
    Store st{*d, b};
    Row &r = rowAt(*d, row);
    if (r.cells.empty())
        r.cells.reserve(size_t(texts.size())); // a new row takes exactly what it needs
    for (int c = 0; c < texts.size(); ++c)
        st.put(row, left + c, texts.at(c));
    return b.cut - before;
}

CellValue Sheet::cell(int row, int column) const
{
    Workbook::Data &b = FBook->data();
    ensureCells(*d, b);
    ensureRowsFrom(*d, b, row);
    CellValue v;
    // A position without a cell gives the default value, including its style: the format of the
    // row or column is not looked up here, unlike in isTextFormat(). Although const, the call may
    // load the sheet's cells or bring rows back.
    const Cell *c = findCell(findRow(*d, row), column);
    if (!c)
        return v;
    v.style = int(c->style);
    switch (c->kind) {
    case KBlank: break;
    case KNumber: v.kind = CellValue::Number; v.number = c->num; break;
    case KShared: v.kind = CellValue::Text; v.text = b.sharedString(c->idx); break;
    case KBool: v.kind = CellValue::Boolean; v.number = c->num; break;
    case KError: v.kind = CellValue::Error; v.text = d->errors[c->idx]; break;
    case KInline: v.kind = CellValue::Text; v.text = d->inlines[c->idx]; break;
    // Gives the formula's text without the equals sign; the value last computed for it is not
    // reported.
    case KFormula: v.kind = CellValue::Formula; v.text = d->formulas[c->idx].text; break;
    }
    return v;
}

QString Sheet::text(int row, int column) const
{
    const CellValue v = cell(row, column);
    // Numbers use the same shortest form as the saved sheet, whatever the number format. A formula
    // appears with its equals sign and an error as its stored text, which the default branch
    // returns like any other text.
    switch (v.kind) {
    case CellValue::Empty: return {};
    case CellValue::Number: return numberText(v.number);
    case CellValue::Boolean: return v.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellValue::Formula: return QLatin1Char('=') + v.text;
    default: return v.text;
    }
}

bool Sheet::hasQuotePrefix(int row, int column) const
{
    ensureCells(*d, FBook->data());
    ensureRowsFrom(*d, FBook->data(), row);
    const Cell *c = findCell(findRow(*d, row), column);
    return c && FBook->data().xfIsQuote(c->style);
}

bool Sheet::isTextFormat(int row, int column) const
{
    Workbook::Data &b = FBook->data();
    ensureCells(*d, b);
    ensureRowsFrom(*d, b, row);
    Row *r = findRow(*d, row);
    // The order is cell, row, column, the same as in defaultStyle(), so the answer for a missing
    // cell is the one put() will use when it is filled. The column indexes the table directly and
    // must lie within the sheet.
    if (const Cell *c = findCell(r, column))
        return b.xfIsText(c->style);
    if (r && (r->flags & RowHasStyle))
        return b.xfIsText(r->style);
    if (!d->colStylesValid)
        buildColStyles(*d);
    return b.xfIsText(d->colStyles[size_t(column)]);
}

int Sheet::lastRow() const
{
    ensureCells(*d, FBook->data());
    // Rows in memory come after the written-out ones, so the first row with cells from the back is
    // the last of the sheet. Rows holding only a format are passed over, while blank cells count.
    for (auto it = d->rows.rbegin(); it != d->rows.rend(); ++it)
        if (!it->cells.empty())
            return it->r;
    return d->spill ? d->spill->lastCellRow : 0;
}

int Sheet::lastColumn() const
{
    ensureCells(*d, FBook->data());
    int c = d->spill ? d->spill->lastColumn : 0;
    // Any row can be the widest, so all are visited, but only the last cell of each, as the cells
    // ascend by column.
    for (const Row &r : d->rows)
        if (!r.cells.empty())
            c = std::max<int>(c, r.cells.back().col);
    return c;
}

// ---- columns -------------------------------------------------------------------------------

namespace {

QDomElement colsElement(Sheet::Data &s)
{
    QDomElement root = s.dom.documentElement();
    QDomElement cols = firstChildL(root, "cols");
    if (cols.isNull()) {
        cols = s.dom.createElement(s.prefix + QStringLiteral("cols"));
        // cols belongs directly before sheetData, which ensureParsed() guarantees to exist.
        root.insertBefore(cols, firstChildL(root, "sheetData"));
    }
    return cols;
}

double defaultWidth(Sheet::Data &s)
{
    const QDomElement fmt = firstChildL(s.dom.documentElement(), "sheetFormatPr");
    if (fmt.hasAttribute(QStringLiteral("defaultColWidth")))
        return fmt.attribute(QStringLiteral("defaultColWidth")).toDouble();
    return 8.38 + 0.62; // eight characters of the standard font plus its padding
}

// The <col> element for exactly one column, splitting a range that covers it.
QDomElement singleCol(Sheet::Data &s, int column)
{
    QDomElement cols = colsElement(s);
    for (QDomElement e : childrenL(cols, "col")) {
        const int lo = e.attribute(QStringLiteral("min")).toInt();
        const int hi = e.attribute(QStringLiteral("max")).toInt();
        // The col elements are taken to ascend, so once one starts to the right of the column none
        // can cover it.
        if (column < lo)
            break;
        if (column > hi)
            continue;
        // A range is split into up to three parts. For column 4 of 2 to 6, copies for 2 to 3 and 5
        // to 6 are placed around the element, which then shrinks to 4. The copies are made first
        // and keep the width and style, so the neighbours look as before.
        if (lo < column) {
            QDomElement before = e.cloneNode(true).toElement();
            before.setAttribute(QStringLiteral("max"), column - 1);
            cols.insertBefore(before, e);
        }
        if (hi > column) {
            QDomElement after = e.cloneNode(true).toElement();
            after.setAttribute(QStringLiteral("min"), column + 1);
            cols.insertAfter(after, e);
        }
        e.setAttribute(QStringLiteral("min"), column);
        e.setAttribute(QStringLiteral("max"), column);
        return e;
    }
    QDomElement e = s.dom.createElement(s.prefix + QStringLiteral("col"));
    e.setAttribute(QStringLiteral("min"), column);
    e.setAttribute(QStringLiteral("max"), column);
    e.setAttribute(QStringLiteral("width"), defaultWidth(s));
    QDomElement next;
    for (const QDomElement &o : childrenL(cols, "col"))
        if (o.attribute(QStringLiteral("min")).toInt() > column) {
            next = o;
            break;
        }
    cols.insertBefore(e, next);
    return e;
}

// Rounding to six decimals removes the noise of binary fractions: 0.1 + 0.2 is written as 0.3 and
// not as 0.30000000000000004.
QString widthText(double w) { return numberText(std::round(w * 1e6) / 1e6); }

} // namespace

void Sheet::setColumnWidth(int column, double width)
{
    checkCell(*d, 1, column);
    // Written as a negation so that NaN, for which both comparisons are false, is refused too.
    if (!(width >= 0 && width <= 255))
        throw Error(message("列幅 %1 は 0 から 255 の範囲で指定してください。").arg(width));
    // Widths live in the document, so the cells need not be loaded. The cached column styles stay
    // valid as well: a split keeps the style of each part, and a new element has none, which reads
    // as 0 like before.
    ensureParsed(*d, FBook->data());
    QDomElement e = singleCol(*d, column);
    e.setAttribute(QStringLiteral("width"), widthText(width));
    e.setAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
    d->changed = true;
}

double Sheet::columnWidth(int column) const
{
    ensureParsed(*d, FBook->data());
    // The first element covering the column gives its width. Without one the result is 0, which
    // copyBlock() takes to mean there is no width to copy.
    for (const QDomElement &e : childrenL(firstChildL(d->dom.documentElement(), "cols"), "col"))
        if (e.attribute(QStringLiteral("min")).toInt() <= column && column <= e.attribute(QStringLiteral("max")).toInt())
            return e.attribute(QStringLiteral("width")).toDouble();
    return 0;
}

void Sheet::setColumnTextFormat(int column)
{
    checkCell(*d, 1, column);
    Workbook::Data &b = FBook->data();
    ensureCells(*d, b);
    // All rows are needed in memory, because each one may hold a cell of the column whose format
    // has to change.
    ensureRowsFrom(*d, b, 1);
    QDomElement e = singleCol(*d, column);
    e.setAttribute(QStringLiteral("style"), b.deriveXf(e.attribute(QStringLiteral("style")).toUInt(), XfTextFormat));
    // The cached styles were built from the old attribute and are rebuilt at the next use.
    d->colStylesValid = false;
    // An existing cell gets the text variant of its own format. Where the row has a format, that
    // would win over the column's, so a blank cell is created to carry the text format. Elsewhere
    // the column's style is enough and no cell is made.
    for (Row &r : d->rows) {
        if (Cell *c = const_cast<Cell *>(findCell(&r, column)))
            c->style = b.deriveXf(c->style, XfTextFormat);
        else if (r.flags & RowHasStyle)
            cellAt(*d, r, column).style = b.deriveXf(r.style, XfTextFormat);
    }
    d->changed = true;
}

void Sheet::setRowTextFormat(int row)
{
    checkCell(*d, row, 1);
    Workbook::Data &b = FBook->data();
    ensureCells(*d, b);
    ensureRowsFrom(*d, b, row);
    Row &r = rowAt(*d, row);
    // A style without RowHasStyle does not apply to the row, so the text format is then derived
    // from style 0. The cells already in the row carry formats of their own and are changed one by
    // one below.
    r.style = b.deriveXf((r.flags & RowHasStyle) ? r.style : 0, XfTextFormat);
    r.flags |= RowHasStyle;
    for (Cell &c : r.cells)
        c.style = b.deriveXf(c.style, XfTextFormat);
    // cells of formatted columns keep their column format in that row, as text
    if (!d->colStylesValid)
        buildColStyles(*d);
    d->changed = true;
}

void Sheet::selectA1()
{
    ensureParsed(*d, FBook->data());
    QDomElement root = d->dom.documentElement();
    QDomElement views = firstChildL(root, "sheetViews");
    // A new sheetViews goes before the first of sheetFormatPr, cols and sheetData that exists, as
    // all three follow it in a worksheet. sheetData is present after ensureParsed(), so there is a
    // place.
    if (views.isNull()) {
        views = d->dom.createElement(d->prefix + QStringLiteral("sheetViews"));
        QDomElement before = firstChildL(root, "sheetFormatPr");
        if (before.isNull())
            before = firstChildL(root, "cols");
        if (before.isNull())
            before = firstChildL(root, "sheetData");
        root.insertBefore(views, before);
    }
    QDomElement view = firstChildL(views, "sheetView");
    if (view.isNull()) {
        view = d->dom.createElement(d->prefix + QStringLiteral("sheetView"));
        view.setAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
        views.appendChild(view);
    }
    // Without this attribute the view starts at the top left; otherwise A1 could be selected but
    // scrolled out of sight.
    view.removeAttribute(QStringLiteral("topLeftCell"));
    const QList<QDomElement> sels = childrenL(view, "selection");
    const bool hasPane = !firstChildL(view, "pane").isNull();
    if (sels.isEmpty()) {
        QDomElement sel = d->dom.createElement(d->prefix + QStringLiteral("selection"));
        view.appendChild(sel);
    }
    // The list is read again to include a selection just added. In a view with panes and several
    // selections only the one marked topLeft is set; a lone selection is set whatever its pane.
    for (QDomElement sel : childrenL(view, "selection")) {
        if (hasPane && sel.attribute(QStringLiteral("pane")) != QLatin1String("topLeft") && sels.size() > 1)
            continue;
        sel.setAttribute(QStringLiteral("activeCell"), QStringLiteral("A1"));
        sel.setAttribute(QStringLiteral("sqref"), QStringLiteral("A1"));
        sel.removeAttribute(QStringLiteral("activeCellId"));
    }
    d->changed = true;
}

// ---- block copy -----------------------------------------------------------------------------

namespace {

// Both corners belong to the rectangle.
struct Rect { int r1, c1, r2, c2; };

bool parseRange(const QString &text, Rect *rc)
{
    // A single reference gives a one-cell rectangle, and corners in any order are sorted: C3:A1
    // becomes A1:C3. Whole columns such as A:C have no row numbers and are not accepted.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 2)
        return false;
    int r1, c1, r2, c2;
    if (!parseCellRef(parts.at(0), &r1, &c1))
        return false;
    r2 = r1;
    c2 = c1;
    if (parts.size() == 2 && !parseCellRef(parts.at(1), &r2, &c2))
        return false;
    *rc = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    return true;
}

QString rangeText(const Rect &r)
{
    return (r.r1 == r.r2 && r.c1 == r.c2) ? refText(r.r1, r.c1)
                                          : refText(r.r1, r.c1) + QLatin1Char(':') + refText(r.r2, r.c2);
}

bool inside(const Rect &inner, const Rect &outer)
{
    return inner.r1 >= outer.r1 && inner.r2 <= outer.r2 && inner.c1 >= outer.c1 && inner.c2 <= outer.c2;
}

bool overlaps(const Rect &a, const Rect &b)
{
    // The comparisons include equality because the corners belong to the rectangles: A1:B2 and
    // B2:C3 share B2 and overlap, while A1:B2 and C1:D2 merely touch and do not.
    return a.r1 <= b.r2 && b.r1 <= a.r2 && a.c1 <= b.c2 && b.c1 <= a.c2;
}

} // namespace

void Sheet::copyBlock(int top, int left, int bottom, int right, int destTop, int destLeft)
{
    if (bottom < top || right < left)
        throw Error(message("コピー元の範囲が正しくありません。"));
    checkCell(*d, top, left);
    checkCell(*d, bottom, right);
    // The block moves by a fixed offset, so checking both moved corners covers each cell of the
    // destination. This happens before anything changes.
    const int dr = destTop - top, dc = destLeft - left;
    checkCell(*d, destTop, destLeft);
    checkCell(*d, bottom + dr, right + dc);
    Workbook::Data &b = FBook->data();
    ensureCells(*d, b);
    // Source and destination rows are both read or changed, so rows have to be back from the upper
    // of the two.
    ensureRowsFrom(*d, b, std::min(top, destTop));
    const Rect src{top, left, bottom, right};
    const Rect dst{destTop, destLeft, bottom + dr, right + dc};

    // snapshot of the source rows (the destination may overlap them)
    struct SrcRow { int r; quint32 style; float ht; quint8 flags; std::vector<Cell> cells; bool exists; };
    std::vector<SrcRow> rows;
    // A side table for the snapshot: until the copies are placed, their idx points in here and not
    // into the sheet's tables. Error and inline texts use the cached field of an entry that is
    // otherwise empty.
    std::vector<Formula> formulas;
    for (int r = top; r <= bottom; ++r) {
        SrcRow sr{r, 0, 0, 0, {}, false};
        if (Row *row = findRow(*d, r)) {
            sr.exists = true;
            sr.style = row->style;
            sr.ht = row->ht;
            sr.flags = row->flags;
            auto lo = std::lower_bound(row->cells.begin(), row->cells.end(), left, [](const Cell &a, int v) { return a.col < v; });
            for (auto it = lo; it != row->cells.end() && it->col <= right; ++it) {
                Cell c = *it;
                if (c.kind == KFormula) {
                    Formula f = d->formulas[c.idx];
                    // Shifted once while taking the snapshot: A1*2 copied three rows down becomes
                    // A4*2. An array formula's own range moves by the same offset; if it cannot be
                    // read it is dropped and the copy becomes an ordinary formula.
                    f.text = shiftFormula(f.text, dr, dc);
                    if (!f.arrayRef.isEmpty()) {
                        Rect ar;
                        f.arrayRef = parseRange(f.arrayRef, &ar) ? rangeText({ar.r1 + dr, ar.c1 + dc, ar.r2 + dr, ar.c2 + dc})
                                                                 : QString();
                    }
                    c.idx = quint32(formulas.size());
                    formulas.push_back(std::move(f));
                } else if (c.kind == KError || c.kind == KInline) {
                    formulas.emplace_back();
                    formulas.back().cached = c.kind == KError ? d->errors[c.idx] : d->inlines[c.idx];
                    c.idx = quint32(formulas.size() - 1);
                }
                sr.cells.push_back(c);
            }
        }
        rows.push_back(std::move(sr));
    }
    // A block from column 1 to at least column 255 is treated as full rows, and only then does the
    // row format travel along.
    const bool wholeRows = left == 1 && right >= 255;
    for (const SrcRow &sr : rows) {
        // Fetched anew for each row, since creating a row can move the others. A source row that
        // does not exist has no cells, so its destination stretch is just cleared.
        Row &row = rowAt(*d, sr.r + dr);
        // clear the destination stretch, then place the copies
        auto lo = std::lower_bound(row.cells.begin(), row.cells.end(), destLeft, [](const Cell &a, int v) { return a.col < v; });
        auto hi = std::lower_bound(lo, row.cells.end(), destLeft + (right - left) + 1, [](const Cell &a, int v) { return a.col < v; });
        std::vector<Cell> placed;
        placed.reserve(sr.cells.size());
        // Each copy gets its own entry in the sheet's tables, so source and copy do not share one.
        // A shared string keeps its index, because that entry belongs to the whole book.
        for (Cell c : sr.cells) {
            c.col = quint16(c.col + dc);
            if (c.kind == KFormula) {
                d->formulas.push_back(formulas[c.idx]);
                c.idx = quint32(d->formulas.size() - 1);
            } else if (c.kind == KError) {
                d->errors.push_back(formulas[c.idx].cached);
                c.idx = quint32(d->errors.size() - 1);
            } else if (c.kind == KInline) {
                d->inlines.push_back(formulas[c.idx].cached);
                c.idx = quint32(d->inlines.size() - 1);
            }
            placed.push_back(c);
        }
        // erase() returns the place where the cleared stretch was. The copies ascend and fit
        // inside that stretch, so inserting them there keeps the row in order.
        const auto at = row.cells.erase(lo, hi);
        row.cells.insert(at, placed.begin(), placed.end());
        // heights (and the row format of a full-width copy) follow the source rows
        if (sr.exists && (sr.flags & RowHasHeight)) {
            row.ht = sr.ht;
            // Both height flags are replaced together, so a destination height set by hand does
            // not keep its mark over an automatic one. A source row without a height leaves the
            // destination's as it is.
            row.flags = quint8((row.flags & ~(RowHasHeight | RowCustomHeight)) | (sr.flags & (RowHasHeight | RowCustomHeight)));
        }
        if (wholeRows && sr.exists) {
            row.style = sr.style;
            row.flags = quint8((row.flags & ~RowHasStyle) | (sr.flags & RowHasStyle));
        }
    }
    // widths for a copy to the right
    if (dc != 0 && dr == 0) {
        for (int c = left; c <= right; ++c) {
            const double w = columnWidth(c);
            if (w > 0)
                setColumnWidth(c + dc, w);
        }
    }
    // merges, conditional formats and validations inside the block
    QDomElement root = d->dom.documentElement();
    QDomElement merges = firstChildL(root, "mergeCells");
    if (!merges.isNull()) {
        // the destination takes exactly the source's merges: any merge it overlapped goes
        // (overlapping merges make a book the spreadsheet program has to repair)
        QList<Rect> add;
        // The source's merges are collected before any are removed, because the destination may
        // overlap the source. Only merges entirely inside the block are copied, moved by the same
        // offset.
        for (const QDomElement &m : childrenL(merges, "mergeCell")) {
            Rect rc;
            if (parseRange(m.attribute(QStringLiteral("ref")), &rc) && inside(rc, src))
                add.append({rc.r1 + dr, rc.c1 + dc, rc.r2 + dr, rc.c2 + dc});
        }
        for (QDomElement m : childrenL(merges, "mergeCell")) {
            Rect rc;
            if (parseRange(m.attribute(QStringLiteral("ref")), &rc) && overlaps(rc, dst))
                merges.removeChild(m);
        }
        for (const Rect &rc : add) {
            QDomElement m = d->dom.createElement(d->prefix + QStringLiteral("mergeCell"));
            m.setAttribute(QStringLiteral("ref"), rangeText(rc));
            merges.appendChild(m);
        }
        merges.setAttribute(QStringLiteral("count"), int(childrenL(merges, "mergeCell").size()));
    }
    // Formats and validations are not duplicated; the element's list of ranges grows by the moved
    // copy of each range inside the block. Copying A1:B5 three columns right turns A1:A5 C1 into
    // A1:A5 C1 D1:D5: C1 lies outside the block and gets no copy.
    auto extendSqref = [&](QDomElement e) {
        QStringList refs = e.attribute(QStringLiteral("sqref")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QStringList added;
        for (const QString &ref : refs) {
            Rect rc;
            if (parseRange(ref, &rc) && inside(rc, src))
                added.append(rangeText({rc.r1 + dr, rc.c1 + dc, rc.r2 + dr, rc.c2 + dc}));
        }
        if (!added.isEmpty())
            e.setAttribute(QStringLiteral("sqref"), (refs + added).join(QLatin1Char(' ')));
    };
    for (QDomElement cf : childrenL(root, "conditionalFormatting"))
        extendSqref(cf);
    for (QDomElement dv : childrenL(firstChildL(root, "dataValidations"), "dataValidation"))
        extendSqref(dv);
    b.cellsChanged = true;
    d->changed = true;
}

} // namespace wb
