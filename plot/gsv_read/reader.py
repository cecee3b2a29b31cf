"""Reads Gauss_Slip.csv and Gauss_Amp.csv exactly as the program meant them.

The files are fixed-width text with CR LF line ends. A scientific field
whose exponent needs three digits drops its letter E ("  0.3429-100" is
0.3429e-100), which general CSV readers misread; a field of asterisks holds
a value too large for it. read_table() returns every column as float64, each
value the nearest double to the decimal the field shows, and refuses a file
it cannot read whole with a FormatError that names the file, the line and
the fault.
"""

import bz2
import lzma
import os
import re
import shlex
import stat
import zlib

import numpy as np

# Each file the program writes, as it describes it: the name, the header
# (after the blank that starts every line), the kind, width and decimals of
# each field, and the rows a whole run writes (its 8192 samples, and the
# frequency lines 2 to 4096 of their spectrum; a file with fewer is the
# record of a run that did not finish). A test keeps this table the same as
# the program's own description; every other table here is made from it.
SLIP_HEADER = "time(s),velocity,displacement,acceleration"
AMP_HEADER = "freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)"
FILES = (
    ("Gauss_Slip.csv", SLIP_HEADER, (("fixed", 8, 4), ("fixed", 15, 7), ("fixed", 15, 7), ("fixed", 15, 7)), 8192),
    ("Gauss_Amp.csv", AMP_HEADER, (("fixed", 8, 4), ("scientific", 12, 4), ("scientific", 12, 4),
                                   ("scientific", 12, 4), ("scientific", 12, 4)), 4095),
)
LAYOUTS = {header: layout for _, header, layout, _ in FILES}
ROWS_OF_A_RUN = {header: rows for _, header, _, rows in FILES}
# Which file each header belongs to, for messages.
FILE_OF_HEADER = {header: name for name, header, _, _ in FILES}
# The two files by their content: what gsv-plot draws and the tools read.
SLIP_FILE = FILE_OF_HEADER[SLIP_HEADER]
AMP_FILE = FILE_OF_HEADER[AMP_HEADER]

# No file of the program's comes near this size (the slip file is 475,181
# bytes): a larger one is refused before it is read.
LARGEST_FILE = 4 * 1024 * 1024


# Compressed files, by their first bytes: the kind, and how the standard
# library reads it (None: it cannot, and the command that gives the file
# itself is named instead).
COMPRESSED = ((b"\x1f\x8b", "gzip", lambda: zlib.decompressobj(31)), (b"\xfd7zXZ\x00", "xz", lzma.LZMADecompressor),
              (b"BZh", "bzip2", bz2.BZ2Decompressor), (b"\x28\xb5\x2f\xfd", "zstd", None))
ZSTD_WAY_ON = "zstd -d {path} gives the file itself"


def _decompressed(path, data):
    """The table's bytes of a compressed file, at most LARGEST_FILE of them;
    the bytes as they are otherwise."""
    for magic, kind, decompressor in COMPRESSED:
        if not data.startswith(magic):
            continue
        if decompressor is None:
            way_on = ZSTD_WAY_ON.format(path=shlex.quote(path))
            raise FormatError(f"{path}: {kind}-compressed, which Python cannot read: {way_on}")
        unpacking = decompressor()
        try:
            table = unpacking.decompress(data, LARGEST_FILE + 1)
        except (OSError, EOFError, zlib.error, lzma.LZMAError) as e:
            raise FormatError(f"{path}: {kind}-compressed, but damaged: {e}") from None
        if not unpacking.eof and len(table) <= LARGEST_FILE:
            raise FormatError(f"{path}: {kind}-compressed, but cut short: its end is missing")
        if len(table) > LARGEST_FILE:
            raise FormatError(f"{path}: {kind}-compressed, and larger than any file of the program's once read "
                              f"(at most {LARGEST_FILE} bytes are read)")
        return table
    return data


class FormatError(ValueError):
    """A file that is not a table the program writes."""


def _fixed(decimals):
    # "  0.0100", "-.5000": the zero before the point may give way.
    return re.compile(r" *-?[0-9]*\.[0-9]{%d}" % decimals)


def _scientific(decimals):
    # "  0.9923E+00", or "  0.3429-100" with a three-digit exponent.
    return re.compile(r" *(-?0?\.[0-9]{%d})(?:E([+-][0-9]{2})|([+-][0-9]{3}))" % decimals)


_ANY_SCIENTIFIC = re.compile(r" *-?[0-9]*\.[0-9]+(?:E[+-][0-9]{2}|[+-][0-9]{3})")
_ANY_FIXED = re.compile(r" *-?[0-9]*\.[0-9]+")


def field_value(text, kind, width, decimals):
    """The value the field's text denotes, or raises ValueError saying why not."""
    if len(text) != width:
        raise ValueError(f"is {len(text)} characters wide, not {width}")
    if text == "*" * width:
        return float("nan")
    if kind == "fixed":
        if _fixed(decimals).fullmatch(text):
            return float(text)
        if _ANY_SCIENTIFIC.fullmatch(text):
            raise ValueError("holds scientific text in a fixed-point field")
        raise ValueError(f"is not a fixed-point number with {decimals} decimals")
    m = _scientific(decimals).fullmatch(text)
    if m:
        value = float(m.group(1) + "e" + (m.group(2) or m.group(3)))
        if np.isinf(value):
            raise ValueError("overflows a double")
        return value
    if _ANY_FIXED.fullmatch(text):
        raise ValueError("holds fixed-point text in a scientific field")
    raise ValueError(f"is not a scientific number with {decimals} mantissa digits")


def _lines(path, data, partial, said):
    """The file's lines without their CR LF, or a FormatError naming the fault;
    with `partial`, a torn last line is left out and `said`."""
    if not data:
        raise FormatError(f"{path}: the file is empty")
    if data.startswith(b"\xef\xbb\xbf"):
        raise FormatError(f"{path}: line 1: begins with a byte-order mark (an editor saved it as UTF-8 with BOM): "
                          f"tail -c +4 {shlex.quote(path)} > fixed.csv gives the file without it")
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError as e:
        line = data[: e.start].count(b"\n") + 1
        raise FormatError(f"{path}: line {line}: byte 0x{data[e.start]:02x} is not ASCII text") from None
    if "\n" not in text and "\r" in text:
        raise FormatError(f"{path}: line 1: lines end in CR alone, not CR LF (old Mac line ends)")
    if "\r" not in text:
        raise FormatError(f"{path}: line 1: ends in LF alone, not CR LF: its line ends were changed (by git or an "
                          f"editor); sed -i 's/$/\\r/' {shlex.quote(path)} puts the CR back")
    pieces = text.split("\n")
    lines = []
    for number, piece in enumerate(pieces[:-1], start=1):
        if not piece.endswith("\r"):
            raise FormatError(f"{path}: line {number}: ends in LF alone, not CR LF")
        if "\r" in piece[:-1]:
            raise FormatError(f"{path}: line {number}: holds a CR inside the line")
        lines.append(piece[:-1])
    if pieces[-1] != "":
        torn = f"{path}: line {len(pieces)}: a torn last line (it does not end with CR LF)"
        if not partial:
            raise FormatError(torn + ": --partial, partial=True, reads the whole lines before it")
        said(torn + ": left out, the whole lines before it read")
    return lines


def _unsaid(_note):
    pass


def read_table(path, partial=False, said=_unsaid):
    """Maps each header name of the file at `path` to a float64 array.

    A file with fewer rows than a whole run writes (a run ended early) is
    refused, naming the rows found and expected, unless `partial` is true:
    its lines are whole, but the record is short, and a torn last line (what
    an ending nothing catches leaves) is left out and said to `said`, a
    function of one line of text. A gzip, xz or bzip2 file is read through
    its decompression."""
    try:
        # A FIFO or a device is no file a run wrote, and reading one may
        # wait for good: refused before it is opened.
        status = os.stat(path)
        kind = status.st_mode
        if not stat.S_ISREG(kind) and not stat.S_ISDIR(kind):
            raise FormatError(f"{path}: not a regular file (a FIFO or a device)")
        if status.st_size > LARGEST_FILE and stat.S_ISREG(kind):
            raise FormatError(f"{path}: {status.st_size} bytes, larger than any file of the program's "
                              f"(at most {LARGEST_FILE} bytes are read)")
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise FormatError(f"{path}: {e.strerror or e}") from e
    return parse_table(path, data, partial, said)


def parse_table(path, data, partial=False, said=_unsaid):
    """read_table() for the bytes of a file already read; `path` names them in messages."""
    lines = _lines(path, _decompressed(path, data), partial, said)
    header = lines[0]
    if header in LAYOUTS or header.replace(" ", "") in LAYOUTS and not header.startswith(" "):
        raise FormatError(f"{path}: line 1: the header has lost the blank that starts every line (saved again by "
                          "a program that strips blanks, a spreadsheet?): the fields no longer have their widths; "
                          "read the file the run wrote")
    if not header.startswith(" ") or header[1:] not in LAYOUTS:
        raise FormatError(f"{path}: line 1: not the header of Gauss_Slip.csv or Gauss_Amp.csv: {header!r}")
    if len(lines) == 1:
        raise FormatError(f"{path}: line 2: no data rows, only the header line")
    names = header[1:].split(",")
    layout = LAYOUTS[header[1:]]
    columns = [np.empty(len(lines) - 1) for _ in names]
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split(",")
        if len(fields) != len(names):
            raise FormatError(f"{path}: line {number}: {len(fields)} fields, the header names {len(names)}")
        for column, (name, (kind, width, decimals), field) in enumerate(zip(names, layout, fields)):
            try:
                columns[column][number - 2] = field_value(field, kind, width, decimals)
            except ValueError as e:
                raise FormatError(f"{path}: line {number}: field {name!r} {e}: {field!r}") from None
    whole = ROWS_OF_A_RUN[header[1:]]
    if len(lines) - 1 < whole and not partial:
        raise FormatError(f"{path}: holds {len(lines) - 1} of {whole} rows: the run did not finish "
                          "(a partial record is read only when asked: --partial, partial=True)")
    return dict(zip(names, columns))
