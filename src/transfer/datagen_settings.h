#pragma once
// The test-data generator's files in the folder "DATAGEN" of the data folder: the last
// settings of each table (an XML document "<schema>.<table>.prm", written before every run and
// offered when the window opens again) and the value lists of the kind テンプレート
// ("<name>.txt", one value a line, made by the user).
#include "transfer/datagen_columns.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The folder, ending with "/".
QString DataGenFolder();
// The settings file of a table: ObjectFileName of its schema and name, as the data window's
// files are named, so tables of one name in two schemas ("qz".tb, "QZ".tb) never share one.
QString SettingsFileName(const QString &Schema, const QString &Table);
// The file earlier versions kept for every table of that name, whatever its schema
// ("<table>.prm"). It is never written again; it is offered only to a table that has no file
// of its own yet.
QString SharedSettingsFileName(const QString &Table);
// The settings to offer when the window opens for the table: its own file, else the shared file
// of an earlier version; empty when there is neither. The shared file of a table whose name
// holds a "." is never offered: "v.w.prm" is also the file of table w in schema v, so the
// name does not tell which table it was written for.
QString SettingsFileToOffer(const QString &Schema, const QString &Table);

// The window's settings besides the column model.
struct TDataGenOptions {
    TGenMode Mode = TGenMode::Normal;
    bool ModeRead = true; // false when the file named no known mode (the mode stays as it is)
    int Count = 0;        // rows of the normal mode
    QString MasterSchema, MasterTable;
    int CountFrom = 0, CountTo = 0; // child rows per parent row
    QString Where;        // WHERE text of the update mode (lines joined by "\n")
};

// The settings document (UTF-8 with declaration): root "KDDOC" version 2, one "DATAGEN"
// element with the options, one "COL<n>" element per column in model order.
QByteArray WriteSettings(const TDataGenOptions &Options, const std::vector<TColParams> &Columns);
// Writes the document into the folder (created when missing), replacing an older file.
// False when anything failed; nothing is reported.
bool SaveSettings(const QString &Schema, const QString &Table, const TDataGenOptions &Options,
                  const std::vector<TColParams> &Columns);
// Reads a settings document: the options and, for every column element naming a column of
// Columns (exactly, case-sensitive), that entry's kind and parameters. Reads version 1 files
// (column elements named after the columns) and the number and date forms of other locales.
// A broken document, another root or a version above 2 loads nothing and gives false; what
// was read before a failure stays.
bool ReadSettings(const QByteArray &Document, TDataGenOptions &Options, std::vector<TColParams> &Columns);

// Texts of the settings file: numbers as "1.5", date-times as "2016/09/29 10:00:00" (a
// midnight as "2016/09/29"), and their readers (0 and the zero date-time when unreadable).
QString SettingsNumberText(double V);
QString SettingsDateText(const QDateTime &V);
double ReadSettingsNumber(const QString &Text);
QDateTime ReadSettingsDate(const QString &Text);

// The value lists of the folder (names without ".txt"), sorted by name.
QStringList TemplateNames();
// The lines of a value list, read in the `Encoding` option's encoding unless a byte-order
// mark says otherwise; empty when there is no such list. Throws TkdFileError naming the file
// when it is there but cannot be read, is larger than kMaxTextFileBytes or is not text in
// that encoding.
QStringList ReadValueList(const QString &Name);
// Reads the value lists of the テンプレート columns (each time a statement is built, so that
// edits of the files take effect at the next run).
void LoadTemplates(TDataGenModel &Model);
