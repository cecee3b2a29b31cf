"""The commands gsv-plot and gsv-csv: their options, their one-line
failures and what they write. The console entry points of the package."""

import signal

# An interrupt in the first moments (the imports) is held back until a
# command can report it in one line, never as a traceback; where signals
# cannot be held (Windows), it ends the command as the signal does.
if hasattr(signal, "pthread_sigmask"):
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
else:
    signal.signal(signal.SIGINT, signal.SIG_DFL)

import argparse  # noqa: E402
import os  # noqa: E402
import shutil  # noqa: E402
import sys  # noqa: E402
import tempfile  # noqa: E402

from .failure import Failure  # noqa: E402
from .look import INCHES_PER_POINT, LAYOUT_RANGE, LOOK, in_layout_range  # noqa: E402

PLOT_DOC = """Draws the results of a Gauss-SlipV run as figures a journal takes.

Reads Gauss_Slip.csv and Gauss_Amp.csv from DIR (or the files named, by
any name: each is told by its header, and one named alone finds the other
beside it) and writes into DIR (the first file's folder), or OUT, Gauss_Slip.FORMAT (velocity,
slip and acceleration against time) and Gauss_Amp.FORMAT (the spectra of
velocity and acceleration beside the closed form and the spectrum of the
pulse's cut at t = 0, and their deviation), each with its caption beside it
(Gauss_Slip.txt, Gauss_Amp.txt: the run's parameters and what each panel
shows). Prints the paths it wrote. No title or caption is drawn into the
pictures unless --captioned asks for them.

The layout is matplotlib's own; a strip at least twice as wide as high
sets the panels side by side. It is checked from 3.3 to 10 inches wide,
2.5 to 9.5 inches high and 6 to 11 points, where the width and the height
are each at least 0.4 inches a point of text: there every panel has three
to seven labelled ticks at round steps. For a journal column, say,
--size 3.5,4.5 --font-size 8. A size that cannot hold a figure is refused.

A file that a run did not finish is refused unless --partial is given.
Every failure is one line on standard error and status 1 (130 after an
interrupt, 128 plus the signal's number after a termination or hangup);
the pictures and captions are all written or none, and older ones stay
unless all new ones are written.
"""

CSV_DOC = """Writes the table of a Gauss-SlipV file as plain CSV on standard output.

For tools that cannot read the fixed-width fields of Gauss_Slip.csv or
Gauss_Amp.csv: a header of the column names, then one line a row, LF
line ends, every value the shortest text that reads back to the same
double (an E before the exponent, nan for a field of asterisks). So

    numpy.loadtxt(out, delimiter=",", skiprows=1)

reads exactly the values gsv_read.read_table gives. FILE - reads standard
input (zcat run.csv.gz | gsv-csv -). A file with fewer rows
than a whole run writes (a run ended early) is refused unless --partial is
given. Every failure is one line on standard error and exit status 1 (130
after an interrupt).
"""

FORMATS = ("png", "svg", "pdf")
# A PNG picture's pixels at most: the default size at the highest --dpi
# (about 101 million) fits; more would take gigabytes to draw.
MOST_PIXELS = 120 * 10**6
# No date or other changing text in a picture: the same data, the same bytes.
METADATA = {"png": {"Software": None}, "svg": {"Date": None}, "pdf": {"CreationDate": None}}

# How to get what is missing, on the system the command runs on.
INSTALL_HINT_PLOT = ("py -m pip install numpy matplotlib" if os.name == "nt"
                     else "install python3-numpy and python3-matplotlib")
INSTALL_HINT_CSV = "py -m pip install numpy" if os.name == "nt" else "install python3-numpy"


class Ended(BaseException):
    """A termination or hangup: raised where the program stands, so that
    every temporary is removed on the way out."""

    def __init__(self, sig):
        super().__init__(sig)
        self.sig = sig


def end_by(sig, _frame):
    raise Ended(sig)


def interrupts_heard(heard):
    """Lets an interrupt through (as KeyboardInterrupt), or holds it back."""
    if hasattr(signal, "pthread_sigmask"):
        signal.pthread_sigmask(signal.SIG_UNBLOCK if heard else signal.SIG_BLOCK, {signal.SIGINT})
    else:
        signal.signal(signal.SIGINT, signal.default_int_handler if heard else signal.SIG_DFL)


# ---- Options ------------------------------------------------------------------


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise Failure(f"{message} (gsv-plot --help lists the options)")


def numbers_in(low, high, count, what):
    """An option's value: `count` numbers separated by commas, each from low to high."""
    def convert(text):
        try:
            values = tuple(float(n) for n in text.split(","))
        except ValueError:
            values = ()
        if len(values) != count or not all(low <= v <= high for v in values):
            raise argparse.ArgumentTypeError(f"takes {what}, not {text!r}")
        return values if count > 1 else values[0]
    return convert


def dots_per_inch(text):
    if not text.isdigit() or not 10 <= int(text) <= 1200:
        raise argparse.ArgumentTypeError(f"takes a whole number from 10 to 1200, not {text!r}")
    return int(text)


def parser():
    p = Parser(prog="gsv-plot", description=PLOT_DOC.split("\n\n")[0], allow_abbrev=False,
               epilog="\n\n".join(PLOT_DOC.split("\n\n")[1:]), formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("dir", nargs="*", default=["."], metavar="DIR|FILE",
                   help="the folder of the run's files (default: here), or the slip or amplitude file, or both, "
                        "by any name")
    p.add_argument("-o", "--output-dir", metavar="OUT", help="where the pictures and captions go (default: DIR)")
    p.add_argument("--format", choices=FORMATS, default="png", help="the pictures' format (png)")
    # 300: what journals ask of line art at the least.
    p.add_argument("--dpi", type=dots_per_inch, default=300, help="dots per inch of a PNG, 10 to 1200 (300)")
    p.add_argument("--size", type=numbers_in(1, 50, 2, "width,height in inches, each from 1 to 50"),
                   default=LOOK["size"], metavar="W,H", help="the pictures' size in inches (10,7)")
    p.add_argument("--font-size", type=numbers_in(4, 40, 1, "points from 4 to 40"), default=LOOK["font"],
                   metavar="PT", help="the size of every text in points (10)")
    p.add_argument("--captioned", action="store_true",
                   help="draw the title and the caption into the pictures, for a look on screen")
    p.add_argument("--no-title", action="store_true", help="no title or caption in the pictures (the default)")
    p.add_argument("--partial", action="store_true", help="draw files that a run did not finish")
    from . import VERSION

    p.add_argument("--version", action="version", version=f"gsv-plot {VERSION}")
    return p


def parse(argv):
    a = parser().parse_args(argv[1:])
    if a.captioned and a.no_title:
        raise Failure("--captioned and --no-title say the opposite")
    directory, files = data_files(a.dir)
    options = {"format": a.format, "dpi": a.dpi, "partial": a.partial, "dir": directory, "files": files,
               "out": a.output_dir if a.output_dir is not None else directory,
               "look": {"size": a.size, "font": a.font_size, "captioned": a.captioned}}
    if a.format == "png":
        width, height = a.size
        pixels = width * height * a.dpi ** 2
        if pixels > MOST_PIXELS:
            raise Failure(f"--size {width:g},{height:g} at --dpi {a.dpi} makes {pixels / 1e6:.0f} million "
                          f"pixels a picture, more than the {MOST_PIXELS // 10**6} million it may have")
    return options


def data_files(paths):
    """The folder the pictures go to by default, and the data files named
    by path: a folder alone names its files by their own names; a file,
    whatever its name, is the slip or the amplitude file by its header,
    and the other, unless named too, stands beside it under its own name."""
    from .reader import AMP_FILE, FILE_OF_HEADER, SLIP_FILE

    if len(paths) > 2:
        raise Failure(f"{len(paths)} paths: a folder, or the slip file, the amplitude file or both")
    if len(paths) == 1 and os.path.isdir(paths[0]):
        return paths[0], {}
    files = {}
    unknown = []
    for path in paths:
        if os.path.isdir(path):
            raise Failure(f"{path}: a folder beside another path: name a folder alone, or the files")
        if not os.path.isfile(path):
            # Missing, or a FIFO or a device, which an open could wait on for
            # good: the reader refuses it without opening it.
            unknown.append(path)
            continue
        try:
            with open(path, "rb") as f:
                header = f.readline(200).rstrip(b"\r\n").decode("ascii", "replace")[1:]
        except OSError as e:
            raise Failure(f"{path}: {e.strerror or e}") from e
        name = FILE_OF_HEADER.get(header)
        if name is None:
            unknown.append(path)
        elif name in files:
            raise Failure(f"{files[name]} and {path} both hold the table of {name}")
        else:
            files[name] = path
    # A file whose header no run writes (a byte-order mark before it, say)
    # takes the place its name gives, or the one left, and the reader names
    # its fault.
    for path in unknown:
        left = [name for name in (SLIP_FILE, AMP_FILE) if name not in files]
        name = os.path.basename(path) if os.path.basename(path) in left else left[0]
        files[name] = path
    return os.path.dirname(paths[0]) or ".", files


def save_all(writings, fmt, dpi):
    """Writes every picture and caption under a temporary name, then renames
    them all: all or none. An older file is kept aside (a copy of it) until
    all new ones are in place, and put back if they are not. `writings` is
    a list of (what, path): a figure, or a caption's text."""
    import matplotlib.pyplot as plt

    directory = os.path.dirname(writings[0][1]) or "."
    temporaries = []
    kept = {}  # file -> the older file's second name
    done = []
    try:
        for what, path in writings:
            suffix = os.path.splitext(path)[1]
            try:
                fd, temporary = tempfile.mkstemp(prefix=".gsv-plot-", suffix=suffix, dir=directory)
                temporaries.append(temporary)
                with os.fdopen(fd, "wb") as out:
                    if isinstance(what, str):
                        out.write(what.encode("utf-8"))
                    else:
                        what.savefig(out, format=fmt, dpi=dpi, metadata=METADATA[fmt])
            except OSError as e:
                # Named by the file the user asked for, not the temporary.
                raise OSError(e.errno, e.strerror, path) from e
            umask = os.umask(0)
            os.umask(umask)
            os.chmod(temporary, 0o666 & ~umask)  # as any new file, not the temporary file's 0600
        for _, path in writings:
            if os.path.isfile(path):
                fd, aside = tempfile.mkstemp(prefix=".gsv-plot-old-", dir=directory)
                os.close(fd)
                kept[path] = aside
                shutil.copy2(path, aside)
        for (_, path), temporary in zip(writings, temporaries):
            # Noted before the rename: a signal acted on just after it still
            # finds the file to put back (the temporary gone tells that the
            # rename was made).
            done.append((path, temporary))
            os.replace(temporary, path)
    except BaseException:
        for path, temporary in done:
            if os.path.lexists(temporary):
                continue  # not renamed
            if path in kept:
                os.replace(kept.pop(path), path)
            else:
                os.unlink(path)
        for leftover in [*temporaries, *kept.values()]:
            if os.path.exists(leftover):
                os.unlink(leftover)
        raise
    else:
        # All are in place: an interrupt from here on would only leave the
        # older ones' copies behind and say that nothing was written.
        interrupts_heard(False)
        for aside in kept.values():
            os.unlink(aside)
    finally:
        for what, _ in writings:
            if not isinstance(what, str):
                plt.close(what)


def plot_main(argv=None):
    argv = sys.argv if argv is None else argv
    # Windows has no hangup.
    for sig in (signal.SIGTERM, getattr(signal, "SIGHUP", None)):
        if sig is not None:
            signal.signal(sig, end_by)
    # Standard output closed at start (>&-): the pictures are drawn all the
    # same, and the names that had nowhere to go are said at the end.
    stdout_closed = sys.stdout is None
    if stdout_closed:
        sys.stdout = open(os.devnull, "w")
    try:
        interrupts_heard(True)
        try:
            options = parse(argv)
        except SystemExit as e:  # --help and --version, printed
            sys.stdout.flush()
            return e.code
        look = options["look"]
        if not in_layout_range(look):
            r = LAYOUT_RANGE
            (width, height), font = look["size"], look["font"]
            raise Failure(f"--size {width:g},{height:g} with --font-size {font:g} is outside the sizes gsv-plot "
                          f"is checked at: {r['width'][0]:g} to {r['width'][1]:g} inches wide, "
                          f"{r['height'][0]:g} to {r['height'][1]:g} high, {r['font'][0]:g} to {r['font'][1]:g} "
                          f"points, each side at least {INCHES_PER_POINT:g} inches a point of text")
        from .reader import AMP_FILE, SLIP_FILE

        # NumPy and matplotlib, imported here: a failure is one line.
        from .figures import crowding, figures

        slip_drawn, amp_drawn = figures(options["dir"], options["partial"], look, files=options["files"],
                                        said=lambda note: print(f"gsv-plot: {note}", file=sys.stderr))
        # Each picture is named as its file, less the ending.
        drawn = [(drawing, os.path.splitext(name)[0]) for drawing, name in ((slip_drawn, SLIP_FILE),
                                                                            (amp_drawn, AMP_FILE))
                 if drawing is not None]
        for (fig, _), name in drawn:
            fault = crowding(fig)
            if fault:
                width, height = look["size"]
                size = f"--size {width:g},{height:g} with --font-size {look['font']:g}"
                if look["captioned"]:
                    raise Failure(f"{size} cannot hold the figure {name} with the caption --captioned draws in "
                                  f"({fault}): leave out --captioned (the caption is in {name}.txt all the same), "
                                  "or take a larger size")
                raise Failure(f"{size} cannot hold the figure {name} ({fault}): a larger size or a smaller font will")
        stem = options["out"]
        writings = []
        for (fig, caption), name in drawn:
            writings += [(fig, os.path.join(stem, f"{name}.{options['format']}")),
                         (caption, os.path.join(stem, f"{name}.txt"))]
        os.makedirs(stem, exist_ok=True)  # -o names a folder to be
        save_all(writings, options["format"], options["dpi"])
        paths = [path for _, path in writings]
        if amp_drawn is None:
            print(f"gsv-plot: {os.path.join(options['dir'], AMP_FILE)}: no such file (the run ended before "
                  "its spectrum): its picture left out", file=sys.stderr)
    except Failure as e:
        print(f"gsv-plot: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("gsv-plot: interrupted; no picture written", file=sys.stderr)
        return 130
    except Ended as e:
        print(f"gsv-plot: ended by signal {e.sig}; no picture written", file=sys.stderr)
        return 128 + e.sig
    except MemoryError:
        print("gsv-plot: out of memory while drawing the pictures", file=sys.stderr)
        return 1
    except OSError as e:
        # A rename names its target second: that is the file the user knows.
        name = e.filename2 or e.filename
        where = f"{name}: " if name else ""
        print(f"gsv-plot: {where}{e.strerror or e}", file=sys.stderr)
        return 1
    except ImportError as e:
        print(f"gsv-plot: {e.name or e} is missing: {INSTALL_HINT_PLOT}", file=sys.stderr)
        return 1
    except Exception as e:  # noqa: BLE001 - every failure is one line, never a traceback
        print(f"gsv-plot: {type(e).__name__}: {e}", file=sys.stderr)
        return 1
    if stdout_closed:
        print("gsv-plot: standard output: closed; the pictures are written, their names not printed", file=sys.stderr)
        return 1
    try:
        for path in paths:
            print(path)
        sys.stdout.flush()
    except OSError as e:
        # A reader gone (| true) or a full device: the pictures are written,
        # their names are lost. Nothing more goes to standard output.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        print(f"gsv-plot: standard output: {e.strerror or e}", file=sys.stderr)
        return 1
    return 0


# ---- gsv-csv ---------------------------------------------------------------------


class CsvParser(argparse.ArgumentParser):
    def error(self, message):
        raise Failure(f"{message} (gsv-csv --help tells more)")


def csv_parser(version):
    p = CsvParser(prog="gsv-csv", description=CSV_DOC.split("\n\n")[0], allow_abbrev=False,
                  epilog="\n\n".join(CSV_DOC.split("\n\n")[1:]), formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("file", metavar="FILE|-", help="Gauss_Slip.csv or Gauss_Amp.csv; - reads standard input")
    p.add_argument("--partial", action="store_true", help="convert a file that a run did not finish")
    p.add_argument("--version", action="version", version=f"gsv-csv {version}")
    return p


def csv_main(argv=None):
    args = (sys.argv if argv is None else argv)[1:]
    if sys.stdout is None:
        print("gsv-csv: standard output: closed, nowhere to write the table", file=sys.stderr)
        return 1
    try:
        if hasattr(signal, "pthread_sigmask"):
            signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})
        else:
            signal.signal(signal.SIGINT, signal.default_int_handler)
        from . import VERSION
        from .reader import FormatError, parse_table, read_table

        try:
            options = csv_parser(VERSION).parse_args(args)
        except SystemExit as e:  # --help and --version, printed
            sys.stdout.flush()
            return e.code
        partial = options.partial

        def said(note):
            print(f"gsv-csv: {note}", file=sys.stderr)

        if options.file == "-":
            from .reader import LARGEST_FILE

            data = sys.stdin.buffer.read(LARGEST_FILE + 1)
            if len(data) > LARGEST_FILE:
                raise FormatError(f"standard input: larger than any file of the program's "
                                  f"(at most {LARGEST_FILE} bytes are read)")
            table = parse_table("standard input", data, partial=partial, said=said)
        else:
            table = read_table(options.file, partial=partial, said=said)
        from .plaincsv import as_plain_csv

        # Bytes, not text: LF line ends on every system, as documented.
        sys.stdout.flush()
        sys.stdout.buffer.write(as_plain_csv(table))
        sys.stdout.buffer.flush()
    except KeyboardInterrupt:
        # First: the names below may not be imported yet.
        print("gsv-csv: interrupted", file=sys.stderr)
        return 130
    except ImportError as e:
        print(f"gsv-csv: {e.name or e} is missing: {INSTALL_HINT_CSV}", file=sys.stderr)
        return 1
    except OSError as e:
        # A reader gone (| head) or a full device: nothing more goes out.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        print(f"gsv-csv: standard output: {e.strerror or e}", file=sys.stderr)
        return 1
    except (FormatError, Failure) as e:
        print(f"gsv-csv: {e}", file=sys.stderr)
        return 1
    return 0
