#pragma once
// What every report output shares, below the windows that start it: the workbook a report
// starts from (its form book or a blank one), sheet names made from object names, the
// repetition of the form's body block, and the writer of definition documents, which the
// editors register so that the connection window reaches it without linking them.
#include "core/kdxlsdef.h"
#include "platform/workbook.h"

#include <QString>
#include <functional>

class TkdConnForm;

// Fills Sheet with the definition document of one table (ObjType 45) or view (47) following
// Def. Throws on any failure (a missing object, a server error, a refused cell).
using TReportSheetWriter = std::function<void(TkdConnForm *Owner, const TXlsDef &Def, int ObjType,
                                              const QString &Schema, const QString &Name, wb::Sheet &Sheet)>;
void SetReportSheetWriter(TReportSheetWriter Writer);
bool HasReportSheetWriter();
// The writer registered now (empty when none).
TReportSheetWriter ReportSheetWriter();
// The registered writer; throws TkdFileError when none is registered.
void WriteReportSheet(TkdConnForm *Owner, const TXlsDef &Def, int ObjType, const QString &Schema,
                      const QString &Name, wb::Sheet &Sheet);

// The book a report written as Target starts from: the definition's form book
// (XlsDefFormBook) opened, or a blank book with one sheet. The layer's message for a form it
// cannot open (legacy .xls, encrypted, broken) comes as wb::Error.
wb::Workbook OpenReportBook(const TXlsDef &Def, const QString &Target);

// A sheet name for Text: SafeFileName of it without "[", "]", ":", "*", "?", "/" and "\", no
// apostrophe at either end, cut to 31 characters; "Sheet" when nothing is left. A name the
// book already has (without regard to case; Except aside) gets " (2)", " (3)" ... within the
// 31 characters.
QString ReportSheetName(const QString &Text, const wb::Workbook &Book, const wb::Sheet *Except = nullptr);

// Repeats the form's body block (rows Top .. Top + Count * Height - 1, columns 1 to 255)
// directly below itself until it holds Records records: ceil(Records / Count) blocks in all.
void RepeatBodyBlock(wb::Sheet &Sheet, int Top, int Count, int Height, int Records);

// A catalog or user text as a cell keeps it exactly: a leading apostrophe (stored as the
// cell's quote prefix, not as a character) in front of a text whose trimmed form starts with
// "=", that starts with an apostrophe, or that typed entry would turn into a number ("007").
QString ReportText(const QString &Text);

// The warning after a save that cut texts longer than a cell holds; empty for none.
QString CutTextWarning(int Count);
