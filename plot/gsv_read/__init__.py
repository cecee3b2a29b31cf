"""Gauss-SlipV's companion: reads Gauss_Slip.csv and Gauss_Amp.csv exactly as
the program meant them, writes them as plain CSV, and draws them.

    from gsv_read import read_table
    table = read_table("Gauss_Amp.csv")   # each column a float64 array

The reader's names (read_table, parse_table, FormatError, FILES, ...) are
this package's own; its modules by concern: reader (the files), plaincsv
(plain CSV), look and figures (the pictures), commands (gsv-csv and
gsv-plot, the console entry points).
"""

# The package's version, as the project's build gives it (a test keeps the
# two the same; pyproject.toml reads it from here).
VERSION = "1.0.0"


def __getattr__(name):
    # The reader's names, its NumPy imported at their first use: the
    # commands hold an interrupt back until they can report it in one line.
    import importlib

    reader = importlib.import_module(".reader", __name__)
    if name.startswith("__") or not hasattr(reader, name):
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    return getattr(reader, name)
