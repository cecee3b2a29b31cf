"""The one failure the commands know: said in one line, status 1."""


class Failure(Exception):
    """A failure gsv-plot or gsv-csv reports in one line."""
