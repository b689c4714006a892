#pragma once
// The workbook output of a dependency matrix, without widgets: which form book it starts
// from and how the grid is written into it.
#include <QString>
#include <functional>

class TMatrixModel;

// The book the output starts from, for a chosen target file that does not exist yet: the
// book of the form's name with the target's extension beside the form (so the option's
// "xlsdef/kdmatrix.xls" finds "xlsdef/kdmatrix.xlsx"), else the form itself, else the form
// shipped with the program ("kdmatrix.xlsx" in its "xlsdef" folder); empty when none exists
// (a blank book is used).
QString MatrixFormBook(const QString &OptionForm, const QString &ChosenFile);

struct TMatrixBookRequest {
    QString File;          // the target (.xlsx)
    QString Title;         // written into A1: the title of the matrix's page
    QString Form;          // MatrixFormBook's answer; ignored when File exists
    int PageRows = 60;     // body rows of one page of the form (below 1: 1)
    int PageColumns = 30;  // body columns of one page (below 1: 1)
};

// Writes the grid (grid row i on sheet row i + 1, grid column j on column j + 1, typed entry)
// into the active sheet of: the existing target, else the form with its page body repeated
// for the grid (rows first, then every column block), else a blank book; A1 gets the title
// and becomes the current cell. Step(i, n) runs before each grid row and returns true to
// stop: nothing is written then and the function returns false. The target is replaced only
// by a complete book. Errors of the workbook layer (wb::Error) pass to the caller.
bool WriteMatrixBook(const TMatrixModel &Model, const TMatrixBookRequest &Request,
                     const std::function<bool(int, int)> &Step);
