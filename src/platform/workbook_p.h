#pragma once
// Inner structures of the workbook layer, shared by its units only.
#include "platform/workbook.h"
#include <QByteArray>
#include <QDomDocument>
#include <QHash>
#include <QMap>
#include <QTemporaryFile>
#include <functional>
#include <vector>

namespace wb {

// Kinds of a stored cell. A cell record without a value keeps only its format.
// KInline: a text kept with the sheet (written as an inline string) because the book's shared
// strings are full (see Workbook::Data::addSharedString).
enum CellKind : quint8 { KBlank = 0, KNumber, KShared, KBool, KError, KFormula, KInline };

struct Cell {
    union {
        double num;
        quint32 idx; // KShared: shared-string index; KError/KFormula/KInline: index into the sheet's side table
    };
    quint32 style = 0;
    quint16 col = 0;
    quint8 kind = KBlank;
    quint8 flags = 0;
    Cell() : num(0) {}
};

// A formula cell's formula and the value last computed for it.
struct Formula {
    QString text;      // without "="
    QString arrayRef;  // the range of an array formula, empty otherwise
    quint8 cachedKind = 0; // 0 none, 1 number, 2 string, 3 boolean, 4 error
    QString cached;
};

enum RowFlag : quint8 {
    RowHasStyle = 1, RowCustomHeight = 2, RowHidden = 4, RowCollapsed = 8, RowHasHeight = 16,
    RowThickTop = 32, RowThickBottom = 64,
};

struct Row {
    int r = 0;
    quint32 style = 0;
    float ht = 0;
    quint8 flags = 0;
    quint8 outline = 0;
    std::vector<Cell> cells; // ascending by column
};

// The sizes past which a sheet's rows are written out ahead of the save (cells of completed
// rows) and new texts no longer join the shared strings (entries, characters). Tests lower
// them to reach both with small books.
struct StreamLimits {
    size_t spillCells = size_t(1) << 18;     // about 4 MiB of store
    size_t sharedStrings = size_t(1) << 17;  // about 12 MiB of short texts
    qint64 sharedChars = qint64(1) << 22;
};
StreamLimits &streamLimits();

// Rows already written out as the worksheet's XML, ahead of the save: a sheet filled row after
// row keeps only its newest rows in memory (workbook_stream.cpp). The file holds raw deflate
// data made of independent pieces, each ending on a byte boundary without a final block, so
// the save copies it into the package unchanged between the sheet's head and its tail.
struct RowSpill {
    QTemporaryFile file;
    quint64 size = 0;      // bytes of XML written out
    qint64 stored = 0;     // bytes of deflate data in the file
    quint32 crc = 0;       // their CRC-32
    int lastRow = 0;       // every row up to this one is in the file
    int firstCellRow = 0;  // the rows and columns holding cells in the file (0: none)
    int lastCellRow = 0;
    int firstColumn = 0;
    int lastColumn = 0;
};

struct Sheet::Data {
    QString partName;
    QString relId;
    QString name;
    bool isChart = false;
    QByteArray raw;            // the part as read, until the sheet is parsed
    bool parsed = false;       // dom and rawSheetData hold the sheet
    bool cellsLoaded = false;  // rows hold the sheet's cells
    bool changed = false;      // must be written from dom and rows
    QDomDocument dom;          // the worksheet with an empty sheetData element
    QString prefix;            // namespace prefix of the worksheet's elements ("" or "x:")
    QByteArray rawSheetData;   // inner text of sheetData until cellsLoaded
    std::vector<Row> rows;     // ascending by row
    std::vector<Formula> formulas;
    std::vector<QString> errors;
    std::vector<QString> inlines;   // KInline texts
    std::unique_ptr<RowSpill> spill; // rows written out ahead of the save
    bool keepRows = false;     // a written-out row was wanted again: rows stay in memory
    size_t cellsHeld = 0;      // cells of the completed rows since the last write-out (estimate)
    std::vector<quint32> colStyles; // style per column (index 0 unused); built on demand
    bool colStylesValid = false;
};

struct Workbook::Data {
    QString fileName;
    QMap<QString, QByteArray> parts; // every part by name (without leading "/")
    QStringList order;               // part order of the package
    QHash<QString, QDomDocument> domParts; // parts held as documents (written from these)

    QString workbookPart;
    QString stylesPart;
    QString sstPart;
    std::vector<std::unique_ptr<Sheet>> sheets;

    // shared strings: plain text of each entry; raw inner XML of entries that are more than
    // one plain text (rich text, phonetic guides), which are written back unchanged
    std::vector<QString> sstText;
    QHash<quint32, QByteArray> sstRaw; // only the entries that are more than one plain text
    // index of the plain entries by text: open addressing over entry numbers + 1 (0 = free),
    // which keeps a million texts small and quick to find
    std::vector<quint32> sstSlots;
    size_t sstIndexed = 0;
    quint32 findSharedString(const QString &text, size_t hash) const;
    void indexSharedString(quint32 idx, size_t hash);
    bool sstChanged = false;
    qint64 sstChars = 0; // characters of all entries

    // cell formats
    std::vector<quint8> xfFlags; // XfText, XfQuote
    QHash<quint64, quint32> derivedXf;
    int cut = 0;
    bool cellsChanged = false;
    bool structureChanged = false;

    // helpers (workbook.cpp)
    [[noreturn]] void fail(const QString &part, const QString &what) const;
    QDomDocument &dom(const QString &part);
    bool hasDom(const QString &part) const { return domParts.contains(part); }
    QDomDocument &rels(const QString &part, bool create = false);
    bool hasPart(const QString &part) const { return parts.contains(part) || domParts.contains(part); }
    void putPart(const QString &part, const QByteArray &bytes);
    void putDom(const QString &part, const QDomDocument &doc);
    QString uniquePartName(const QString &like) const;
    void setOverride(const QString &part, const QString &contentType);
    QString contentTypeOf(const QString &part);
    QString addRelationship(const QString &from, const QString &type, const QString &target);
    QDomElement workbookView();
    QDomElement sheetsElement();
    QDomElement definedNames(bool create);
    QString relPrefix();

    // The entry of `text`, added when new. With `mayRefuse`, a new text is refused (NoString)
    // once the table is full (streamLimits()): a book of a
    // million distinct texts then keeps the rest with their cells, which are written out as
    // the rows are filled, instead of holding every text until the save.
    static constexpr quint32 NoString = quint32(-1);
    quint32 addSharedString(const QString &text, bool mayRefuse = false);
    QString sharedString(quint32 idx) const;
    quint32 deriveXf(quint32 base, int change); // change: 1 quote on, 2 quote off, 3 text format
    bool xfIsText(quint32 xf) const;
    bool xfIsQuote(quint32 xf) const;
    void loadStyles();
    void loadSharedStrings();
    int sheetIndex(const Sheet *s) const;
};

enum XfFlag : quint8 { XfText = 1, XfQuote = 2 };
enum XfChange { XfQuoteOn = 1, XfQuoteOff = 2, XfTextFormat = 3 };

// workbook.cpp
QString resolveTarget(const QString &sourcePart, const QString &target);
QString relsPartOf(const QString &part);
QString localName(const QString &qname);
QString message(const char *utf8);
void activateSheetIndex(Workbook::Data &d, int index);

// workbook_sheet.cpp
void ensureParsed(Sheet::Data &s, Workbook::Data &b);
void ensureCells(Sheet::Data &s, Workbook::Data &b);
// Reads the cells of a sheetData's inner text and appends its rows to the store (every row
// must come after the store's last one).
void parseCells(Sheet::Data &s, Workbook::Data &b, const QByteArray &inner);
// A text into a cell: a shared string, or a text of the sheet's own when the table is full.
void putText(Sheet::Data &s, Workbook::Data &b, Cell &c, const QString &text);
// Writing in pieces: a sink receives the text gathered so far (about a mebibyte at a time) and
// may empty it.
using Sink = std::function<void(QByteArray &)>;
// The XML of the rows s.rows[from, to).
void appendRows(QByteArray &out, const Sheet::Data &s, size_t from, size_t to, const Sink &sink);
// The whole worksheet. With rows written out ahead (s.spill), `atSpill` is called where
// their text belongs, right after `sink` received everything before it.
void writeSheet(Sheet::Data &s, Workbook::Data &b, const Sink &sink, const std::function<void()> &atSpill = {});
// The whole worksheet as one text (written-out rows are brought back first).
QByteArray sheetBytes(Sheet::Data &s, Workbook::Data &b);
void appendXmlText(QByteArray &out, const QString &text, bool attribute);
// A text element needs xml:space="preserve" (edge blanks, line breaks).
inline bool keepsSpace(const QString &t)
{
    return !t.isEmpty() && (t.front().isSpace() || t.back().isSpace() || t.contains(QLatin1Char('\n')));
}
QString decodeEscapes(const QString &text);
void appendNumber(QByteArray &out, double v);
QString numberText(double v);
QString quoteSheetName(const QString &name);

// workbook_stream.cpp
// Raw deflate of one piece of text given in parts, with the piece's CRC-32 and length.
class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;
    void add(const QByteArray &text);
    // Ends the piece, once: Z_SYNC_FLUSH ends on a byte boundary without a final block, so
    // that more deflate data may follow it in the same entry; Z_FINISH ends the entry.
    void end(int flush);
    // The deflate data made so far (the caller may take it away and empty it).
    QByteArray &output() { return FOut; }
    quint32 crc() const { return FCrc; }
    quint64 size() const { return FSize; }

private:
    void run(const char *data, size_t size, int flush);
    struct Stream;
    std::unique_ptr<Stream> z;
    QByteArray FOut;
    quint32 FCrc;
    quint64 FSize = 0;
};
// Called when a row after the store's last one is about to be added: writes the store's
// rows out when they have grown large.
void maybeSpill(Sheet::Data &s);
// Brings written-out rows back into the store when a call reaches row `row` or one before it.
void ensureRowsFrom(Sheet::Data &s, Workbook::Data &b, int row);
// Copies the written-out rows' deflate data into `sink`, a mebibyte at a time.
void copySpill(Sheet::Data &s, Workbook::Data &b, const Sink &sink);

} // namespace wb
