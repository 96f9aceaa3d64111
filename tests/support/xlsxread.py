#!/usr/bin/python3
"""Prints the first sheet of an .xlsx workbook as JSON rows of texts, read by openpyxl.

openpyxl parses every number, width and date strictly, as Excel does: a workbook written
with the process locale's decimal comma is refused (exit 1), not read as text."""
import datetime
import json
import sys

import openpyxl


def text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, datetime.datetime):
        if value.time() == datetime.time(0, 0):
            return value.strftime("%d.%m.%Y")
        return value.strftime("%d.%m.%Y %H:%M:%S")
    if isinstance(value, (int, float)):
        if float(value).is_integer():
            return str(int(value))
        return repr(float(value))
    return str(value)


def main():
    # Not read-only: then the columns' widths are parsed, and checked, as well.
    sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
    rows = [[text(v) for v in row] for row in sheet.iter_rows(values_only=True)]
    json.dump(rows, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
