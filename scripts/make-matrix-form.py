#!/usr/bin/python3
"""Writes the form book of the dependency matrix, resources/xlsdef/kdmatrix.xlsx.

The matrix output relies only on the layout: two header rows and two header columns, and
one page body of 60 rows x 30 columns from row 3, column 3 (the options ExcelMatrixRow and
ExcelMatrixCol), which the output repeats for larger matrices. Run it again after changing
the look:  /usr/bin/python3 scripts/make-matrix-form.py
"""
import os
import sys

import openpyxl
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils import get_column_letter

ROWS, COLS = 60, 30


def main(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "MATRIX"
    thin = Side(style="thin", color="FF808080")
    border = Border(top=thin, bottom=thin, left=thin, right=thin)
    head = PatternFill("solid", fgColor="FFDDEBF7")
    corner = PatternFill("solid", fgColor="FFBDD7EE")
    font = Font(name="MS Gothic", size=9)
    for r in range(1, ROWS + 3):
        for c in range(1, COLS + 3):
            cell = ws.cell(row=r, column=c)
            cell.border = border
            cell.font = font
            if r <= 2 and c <= 2:
                cell.fill = corner
            elif r <= 2:
                # column headers: schema / name text turned to read upwards
                cell.fill = head
                cell.alignment = Alignment(text_rotation=90, horizontal="center", vertical="bottom")
            elif c <= 2:
                cell.fill = head
                cell.alignment = Alignment(vertical="center")
            else:
                cell.alignment = Alignment(horizontal="center", vertical="center")
    ws.cell(row=1, column=1).font = Font(name="MS Gothic", size=9, bold=True)
    ws.column_dimensions["A"].width = 32
    ws.column_dimensions["B"].width = 14
    for c in range(3, COLS + 3):
        ws.column_dimensions[get_column_letter(c)].width = 3.2
    ws.row_dimensions[1].height = 90
    ws.row_dimensions[2].height = 130
    for r in range(3, ROWS + 3):
        ws.row_dimensions[r].height = 13.5
    ws.freeze_panes = "C3"
    wb.save(path)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "xlsdef", "kdmatrix.xlsx"))
