"""A table as plain CSV: a header of the column names, then one line a
row, LF line ends, every value the shortest text that reads back to the
same double (an E before the exponent, nan for a field of asterisks)."""


def plain(value):
    """The shortest text that reads back to the same double."""
    return repr(float(value)).replace("e", "E")


def as_plain_csv(table):
    """The table (column name -> values) as the bytes of a plain CSV file."""
    columns = list(table.values())
    lines = [",".join(table)]
    lines += [",".join(plain(column[i]) for column in columns) for i in range(len(columns[0]))]
    return ("\n".join(lines) + "\n").encode("ascii")
