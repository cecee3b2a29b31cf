"""Reads Gauss_Slip.csv and Gauss_Amp.csv exactly as the program meant them.

The files are fixed-width text with CR LF line ends. A scientific field
whose exponent needs three digits drops its letter E ("  0.3429-100" is
0.3429e-100), which general CSV readers misread; a field of asterisks holds
a value too large for it. read_table() returns every column as float64, each
value the nearest double to the decimal the field shows, and refuses a file
it cannot read whole, naming the file, the line and the field.
"""

import re

import numpy as np

# Each file's header (after the blank that starts every line) and the kind,
# width and decimals of each of its fields. The program describes its files
# too; a test keeps the two tables the same.
LAYOUTS = {
    "time(s),velocity,displacement,acceleration": (
        ("fixed", 8, 4),
        ("fixed", 15, 7),
        ("fixed", 15, 7),
        ("fixed", 15, 7),
    ),
    "freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)": (
        ("fixed", 8, 4),
        ("scientific", 12, 4),
        ("scientific", 12, 4),
        ("scientific", 12, 4),
        ("scientific", 12, 4),
    ),
}

# A fixed-point field ("  0.0100", "-.5000"), a scientific one with a
# two-digit exponent after E ("  0.9923E+00") or a three-digit one without
# it ("  0.3429-100"), or asterisks.
_FIXED = re.compile(r" *-?[0-9]*\.[0-9]+")
_SCIENTIFIC = re.compile(r" *(-?[0-9]?\.[0-9]+)(?:E([+-][0-9]{2})|([+-][0-9]{3}))")
_ASTERISKS = re.compile(r"\*+")


class FormatError(ValueError):
    """A file that is not a table the program writes."""


def field_value(text):
    """The value a field denotes, or None if the text is no field."""
    if _ASTERISKS.fullmatch(text):
        return float("nan")
    if _FIXED.fullmatch(text):
        return float(text)
    m = _SCIENTIFIC.fullmatch(text)
    if m:
        return float(m.group(1) + "e" + (m.group(2) or m.group(3)))
    return None


def read_table(path):
    """Maps each header name of the file at `path` to a float64 array."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError as e:
        raise FormatError(f"{path}: byte {e.start} is not ASCII text") from None
    pieces = text.split("\n")
    if pieces[-1] != "":
        raise FormatError(f"{path}: line {len(pieces)}: does not end with CR LF (a torn last line)")
    lines = []
    for number, piece in enumerate(pieces[:-1], start=1):
        if not piece.endswith("\r") or "\r" in piece[:-1]:
            raise FormatError(f"{path}: line {number}: does not end with CR LF")
        lines.append(piece[:-1])
    if not lines:
        raise FormatError(f"{path}: line 1: the file is empty")
    header = lines[0]
    if not header.startswith(" ") or header[1:] not in LAYOUTS:
        raise FormatError(f"{path}: line 1: not the header of Gauss_Slip.csv or Gauss_Amp.csv: {header!r}")
    names = header[1:].split(",")
    widths = [width for _, width, _ in LAYOUTS[header[1:]]]
    columns = [np.empty(len(lines) - 1) for _ in names]
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split(",")
        if len(fields) != len(names):
            raise FormatError(f"{path}: line {number}: {len(fields)} fields, the header names {len(names)}")
        for column, (name, width, field) in enumerate(zip(names, widths, fields)):
            value = field_value(field) if len(field) == width else None
            if value is None:
                raise FormatError(f"{path}: line {number}: field {name!r} is not a field of width {width}: {field!r}")
            columns[column][number - 2] = value
    return dict(zip(names, columns))
