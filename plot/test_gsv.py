"""The reader on the pinned files and on malformed ones, and gsv-plot end to end."""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "..", "tests", "golden")
sys.path.insert(0, HERE)

from gsv_read import LAYOUTS, VERSION, FormatError, read_table  # noqa: E402


# Said with each value a test pins by hand: they are those of this run's
# parameters (dt 0.01 s, nt 8192, mu 3.8 s, in slip/driver.cpp).
PINNED_BY_HAND = ("a value pinned by hand for this run's parameters (dt 0.01 s, nt 8192, mu 3.8 s): after an "
                  "intended change of them, pin it anew here")


def independent_parse(path):
    """The file through NumPy's own parser, after inserting the missing E."""
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    text = re.sub(r"([0-9])([+-][0-9]{3})\b", r"\1E\2", text)
    text = text.replace("*" * 8, "nan")
    rows = text.split("\r\n")[1:-1]
    return np.array([[float(x) for x in row.split(",")] for row in rows])


class Layouts(unittest.TestCase):
    def test_the_readers_table_is_the_programs_description(self):
        described = subprocess.run(
            [os.environ["GSV_DESCRIBE"]], check=True, capture_output=True, text=True
        ).stdout.splitlines()
        programs = {}
        for line in described:
            name, header, *fields = line.split("\t")
            programs[header] = tuple((kind, int(w), int(d)) for kind, w, d in (f.split() for f in fields))
        self.assertEqual(programs, LAYOUTS, "the reader's table of the files (FILES in plot/gsv_read/reader.py) is not the "
                         "program's description (slip/include/slip.h): CONTRIBUTING.md, \"Adding an output file\", "
                         "step 6")


class PinnedFiles(unittest.TestCase):
    def test_named_values_and_sizes(self):
        slip = read_table(os.path.join(GOLDEN, "Gauss_Slip.csv"))
        amp = read_table(os.path.join(GOLDEN, "Gauss_Amp.csv"))
        self.assertEqual(list(slip), ["time(s)", "velocity", "displacement", "acceleration"])
        self.assertEqual(list(amp), ["freq(Hz)", "abs(vel)", "abs(acc)", "theory(vel)", "theory(acc)"])
        self.assertEqual(len(slip["time(s)"]), 8192, PINNED_BY_HAND)
        self.assertEqual(len(amp["freq(Hz)"]), 4095, PINNED_BY_HAND)
        for column in list(slip.values()) + list(amp.values()):
            self.assertEqual(column.dtype, np.float64)
        self.assertEqual(slip["velocity"][0], 0.0230636, PINNED_BY_HAND)
        self.assertEqual(slip["velocity"][190], 0.5249241, PINNED_BY_HAND)  # the peak, row 191
        self.assertEqual(slip["acceleration"][267], -0.4189003, PINNED_BY_HAND)
        self.assertEqual(slip["time(s)"][-1], 81.91, PINNED_BY_HAND)
        self.assertEqual(amp["abs(vel)"][0], 0.9923, PINNED_BY_HAND)  # "  0.9923E+00"
        self.assertEqual(amp["abs(acc)"][0], 0.07611, PINNED_BY_HAND)  # "  0.7611E-01"
        self.assertEqual(amp["theory(vel)"][368], 0.3429e-100, PINNED_BY_HAND)  # file line 370: "  0.3429-100"
        self.assertEqual(amp["theory(acc)"][-1], 0.0, PINNED_BY_HAND)  # "  0.0000E+00"
        self.assertEqual(amp["freq(Hz)"][-1], 49.9878, PINNED_BY_HAND)

    def test_every_pinned_file_is_in_the_readers_table_with_its_name_and_rows(self):
        from gsv_read import FILE_OF_HEADER, ROWS_OF_A_RUN

        pinned = sorted(name for name in os.listdir(GOLDEN) if name.endswith(".csv"))
        self.assertEqual(sorted(FILE_OF_HEADER.values()), pinned)
        for name in pinned:
            with self.subTest(name=name):
                table = read_table(os.path.join(GOLDEN, name))
                header = ",".join(table)
                self.assertEqual(FILE_OF_HEADER[header], name)
                self.assertEqual(len(next(iter(table.values()))), ROWS_OF_A_RUN[header])

    def test_every_value_is_the_one_its_field_shows(self):
        for name in ("Gauss_Slip.csv", "Gauss_Amp.csv"):
            path = os.path.join(GOLDEN, name)
            table = read_table(path)
            expected = independent_parse(path)
            got = np.column_stack(list(table.values()))
            self.assertEqual(got.shape, expected.shape, name)
            self.assertTrue(np.array_equal(got, expected, equal_nan=True), name)


class MalformedFiles(unittest.TestCase):
    HEADER = b" time(s),velocity,displacement,acceleration\r\n"
    ROW = b"  0.0000,      0.0230636,      0.0000000,      0.0000000\r\n"
    AMP_HEADER = b" freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)\r\n"
    AMP_ROW = b"  0.0122,  0.9923E+00,  0.7611E-01,  0.9983E+00,  0.7657E-01\r\n"

    def test_a_missing_file_or_a_directory_is_the_readers_own_error(self):
        with tempfile.TemporaryDirectory() as d:
            for path, cause in ((os.path.join(d, "Gauss_Slip.csv"), FileNotFoundError), (d, IsADirectoryError)):
                with self.subTest(path=path), self.assertRaises(FormatError) as caught:
                    read_table(path)
                self.assertTrue(str(caught.exception).startswith(path + ": "))
                self.assertIsInstance(caught.exception.__cause__, cause)

    def read_error(self, path):
        with self.assertRaises(FormatError) as caught:
            read_table(path)
        return str(caught.exception)

    def read(self, data):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "Gauss_Slip.csv")
            with open(path, "wb") as f:
                f.write(data)
            with self.assertRaises(FormatError) as caught:
                read_table(path)
            message = str(caught.exception)
            self.assertTrue(message.startswith(path + ": "), message)
            return message

    def test_each_error_names_its_line_and_field(self):
        cases = [
            (b" time(s),speed\r\n" + self.ROW, "line 1:"),
            (self.HEADER + self.ROW + b"  0.0100,      0.0238328\r\n", "line 3: 2 fields"),
            (self.HEADER + self.ROW.replace(b"0.0230636", b"0.02306x6"), "line 2: field 'velocity'"),
            (self.HEADER + self.ROW.replace(b"      0.0000000\r\n", b"     0.0000000\r\n"),
             "line 2: field 'acceleration'"),
            (self.HEADER + self.ROW + self.ROW[:30], "line 3: a torn last line"),
            (self.HEADER + self.ROW.replace(b"\r\n", b"\n"), "line 2: ends in LF alone"),
            (self.HEADER, "line 2: no data rows, only the header line"),
            ((self.HEADER + self.ROW).replace(b"\r\n", b"\r"), "line 1: lines end in CR alone"),
            (self.HEADER + self.ROW + self.ROW.replace(b"0.0230636", b"0.023063\xb5"), "line 3: byte 0xb5 is not ASCII"),
            (self.HEADER + self.ROW.replace(b"      0.0230636", b"  0.2306E-01"), "line 2: field 'velocity' is 12"),
            (self.HEADER + self.ROW.replace(b"      0.0230636", b"     0.2306E-01"),
             "line 2: field 'velocity' holds scientific text in a fixed-point field"),
            (self.AMP_HEADER + self.AMP_ROW.replace(b"  0.9923E+00", b"      0.9923"),
             "line 2: field 'abs(vel)' holds fixed-point text in a scientific field"),
            (self.AMP_HEADER + self.AMP_ROW.replace(b"  0.9923E+00", b"  0.1234+400"),
             "line 2: field 'abs(vel)' overflows a double"),
            (self.HEADER + self.ROW.replace(b"0.0230636", b"0.023064"), "line 2: field 'velocity' is 14"),
            (self.HEADER + self.ROW.replace(b"  0.0000,", b" 0.00000,"),
             "line 2: field 'time(s)' is not a fixed-point number with 4 decimals"),
        ]
        for data, where in cases:
            with self.subTest(where=where):
                self.assertIn(where, self.read(data))

    def test_a_file_changed_by_other_tools_is_refused_with_the_way_on(self):
        import gzip
        import lzma

        whole = self.HEADER + self.ROW
        cases = [
            (whole.replace(b"\r\n", b"\n"), "line 1: ends in LF alone, not CR LF: its line ends were changed",
             ["sed", "-i", "s/$/\\r/"]),
            (b"\xef\xbb\xbf" + whole, "line 1: begins with a byte-order mark", None),
            (b"\x28\xb5\x2f\xfd" + whole, "zstd-compressed, which Python cannot read: zstd -d", None),
            (whole.replace(b" time(s)", b"time(s)"), "line 1: the header has lost the blank that starts every line",
             None),
        ]
        for data, says, fix in cases:
            with self.subTest(says=says), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "Gauss_Slip.csv")
                with open(path, "wb") as f:
                    f.write(data)
                message = self.read_error(path)
                self.assertIn(says, message)
                if fix:
                    # The fix the message gives, run as it stands, gives the file back.
                    self.assertIn(" ".join(fix[:2]) + " 's/$/\\r/' " + path, message)
                    subprocess.run(fix + [path], check=True)
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), whole)

    def test_a_compressed_file_is_read_through_its_decompression(self):
        import bz2
        import gzip
        import lzma

        whole = self.HEADER + self.ROW
        for kind, data in (("gzip", gzip.compress(whole, mtime=0)), ("xz", lzma.compress(whole)),
                           ("bzip2", bz2.compress(whole))):
            with self.subTest(kind=kind), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "Gauss_Slip.csv.z")
                with open(path, "wb") as f:
                    f.write(data)
                self.assertEqual(read_table(path, partial=True)["velocity"][0], 0.0230636)
                with open(path, "wb") as f:
                    f.write(data[:-8])  # its end lost
                self.assertIn(f"{kind}-compressed", self.read_error(path))
        # No more than the program's largest file is ever unpacked.
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "Gauss_Slip.csv.gz")
            with open(path, "wb") as f:
                f.write(gzip.compress(whole + b" " * (4 * 1024 * 1024), mtime=0))
            self.assertIn("larger than any file of the program's once read", self.read_error(path))

    def test_a_torn_last_line_is_left_out_and_said_only_when_asked(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "Gauss_Slip.csv")
            with open(path, "wb") as f:
                f.write(self.HEADER + self.ROW + self.ROW[:30])
            self.assertIn("line 3: a torn last line (it does not end with CR LF): --partial", self.read_error(path))
            said = []
            table = read_table(path, partial=True, said=said.append)
            self.assertEqual(len(table["time(s)"]), 1)
            self.assertEqual(said, [f"{path}: line 3: a torn last line (it does not end with CR LF): left out, the "
                                    "whole lines before it read"])

    def test_a_file_larger_than_any_of_the_programs_is_refused_before_it_is_read(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "Gauss_Slip.csv")
            with open(path, "wb") as f:
                f.write(self.HEADER)
                f.truncate(4 * 1024 * 1024 + 1)
            self.assertIn("4194305 bytes, larger than any file of the program's", self.read_error(path))

    def test_asterisks_are_nan(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.csv")
            with open(path, "wb") as f:
                f.write(self.HEADER + self.ROW.replace(b"      0.0000000\r\n", b"***************\r\n"))
            self.assertTrue(np.isnan(read_table(path, partial=True)["acceleration"][0]))

    def test_a_record_shorter_than_a_run_is_read_only_when_asked(self):
        for name, whole in (("Gauss_Slip.csv", 8192), ("Gauss_Amp.csv", 4095)):
            for rows in (1, 2259, whole - 1):
                with self.subTest(name=name, rows=rows), tempfile.TemporaryDirectory() as d:
                    path = os.path.join(d, name)
                    with open(os.path.join(GOLDEN, name), "rb") as f:
                        lines = f.read().split(b"\r\n")
                    with open(path, "wb") as f:
                        f.write(b"\r\n".join(lines[: rows + 1]) + b"\r\n")
                    with self.assertRaises(FormatError) as caught:
                        read_table(path)
                    self.assertIn(f"holds {rows} of {whole} rows: the run did not finish", str(caught.exception))
                    short = read_table(path, partial=True)
                    full = read_table(os.path.join(GOLDEN, name))
                    for column in full:
                        self.assertTrue(same(short[column], full[column][:rows]))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class PlotScript(unittest.TestCase):
    SCRIPT = os.path.join(HERE, "gsv-plot")

    def run_plot(self, directory):
        return subprocess.run([sys.executable, self.SCRIPT, directory], capture_output=True, text=True, timeout=120)

    def test_after_a_normal_run_both_pictures_and_their_captions_are_written(self):
        with tempfile.TemporaryDirectory() as d:
            program = os.environ.get("GSV_PROGRAM")
            if program:
                subprocess.run([program], cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
            else:
                for name in ("Gauss_Slip.csv", "Gauss_Amp.csv"):
                    shutil.copy(os.path.join(GOLDEN, name), d)
            r = self.run_plot(d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stderr, "")
            written = [os.path.join(d, name) for name in ("Gauss_Slip.png", "Gauss_Slip.txt", "Gauss_Amp.png",
                                                          "Gauss_Amp.txt")]
            self.assertEqual(r.stdout.splitlines(), written)
            for picture in written[::2]:
                self.assertEqual(png_size(picture), (3000, 2100), picture)  # 10 x 7 inches at 300 dpi
            with open(written[1], encoding="utf-8") as f:
                self.assertTrue(f.read().startswith("Gaussian slip-velocity pulse of unit area"))
            # The pictures, their captions and nothing else beside the data: no temporaries.
            self.assertEqual(sorted(f for f in os.listdir(d) if not f.endswith(".csv")),
                             sorted(os.path.basename(p) for p in written))

    def test_the_data_files_by_path_by_any_name_and_the_byte_order_marks_way_on(self):
        with tempfile.TemporaryDirectory() as d:
            for folder in ("a", "b", "out"):
                os.mkdir(os.path.join(d, folder))
            slip = os.path.join(d, "a", "slip-run7.csv")
            shutil.copy(os.path.join(GOLDEN, "Gauss_Slip.csv"), slip)
            marked = os.path.join(d, "b", "amp with mark.csv")
            with open(os.path.join(GOLDEN, "Gauss_Amp.csv"), "rb") as f, open(marked, "wb") as out:
                out.write(b"\xef\xbb\xbf" + f.read())
            out = os.path.join(d, "out")
            run = lambda *paths: subprocess.run(  # noqa: E731
                [sys.executable, self.SCRIPT, "--dpi", "50", "-o", out, *paths], capture_output=True, text=True,
                timeout=120, cwd=d)
            r = run(slip, marked)
            self.assertEqual(r.returncode, 1)
            self.assertIn("byte-order mark", r.stderr)
            # The way on, as the message gives it, then the two files as they are named: in one step.
            way_on = r.stderr.split("): ")[-1].split(" gives")[0]
            subprocess.run(way_on, shell=True, check=True, cwd=d)
            r = run(os.path.join(d, "fixed.csv"), slip)  # in either order
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            self.assertEqual(sorted(os.listdir(out)), ["Gauss_Amp.png", "Gauss_Amp.txt", "Gauss_Slip.png",
                                                      "Gauss_Slip.txt"])
            r = run(slip, slip)
            self.assertEqual(r.returncode, 1)
            self.assertIn("both hold the table of Gauss_Slip.csv", r.stderr)

    def test_the_forms_users_type_and_an_output_folder(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            out = os.path.join(d, "column")  # made by gsv-plot
            # An option with =, options after the folder, a data file for its folder.
            r = subprocess.run([sys.executable, self.SCRIPT, os.path.join(d, "Gauss_Slip.csv"), "--size=3.5,4.5",
                                "--font-size", "8", "-o", out, "--dpi", "100"], capture_output=True, text=True,
                               timeout=120)
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            self.assertEqual(r.stdout.splitlines()[0], os.path.join(out, "Gauss_Slip.png"))
            self.assertEqual(png_size(os.path.join(out, "Gauss_Amp.png")), (350, 450))
            self.assertEqual(sorted(os.listdir(d)), ["Gauss_Amp.csv", "Gauss_Slip.csv", "column"])
            r = self.run_plot(d)
            self.assertEqual(r.returncode, 0, r.stderr)
            # The picture at the column's size stays beside the default one.
            self.assertEqual(png_size(os.path.join(out, "Gauss_Amp.png")), (350, 450))
            self.assertEqual(png_size(os.path.join(d, "Gauss_Amp.png")), (3000, 2100))

    def test_a_missing_or_malformed_file_gives_one_line_and_no_picture(self):
        for broken in ("missing", "torn"):
            with self.subTest(broken=broken), tempfile.TemporaryDirectory() as d:
                shutil.copy(os.path.join(GOLDEN, "Gauss_Slip.csv"), d)
                if broken == "torn":
                    with open(os.path.join(GOLDEN, "Gauss_Amp.csv"), "rb") as f:
                        data = f.read()
                    with open(os.path.join(d, "Gauss_Amp.csv"), "wb") as f:
                        f.write(data[:100000])
                r = self.run_plot(d)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, "")
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn("Gauss_Amp.csv", r.stderr)
                if broken == "missing":  # the way on: the slip file's picture alone
                    self.assertIn("--partial draws the slip file's picture alone", r.stderr)
                self.assertFalse([n for n in os.listdir(d) if n.endswith(".png")])


def load_plot_script():
    """gsv-plot's modules as one, to look inside the figures it draws: its
    look, its figures and its command."""
    import types

    from gsv_read import commands, figures, look

    return types.SimpleNamespace(**{**vars(look), **vars(figures), **vars(commands), "main": commands.plot_main})


def golden_copy(d, rows=None):
    """The pinned files in d; with `rows`, the slip file cut to its first rows (a run that did not finish)."""
    for name in ("Gauss_Slip.csv", "Gauss_Amp.csv"):
        shutil.copy(os.path.join(GOLDEN, name), d)
    if rows is not None:
        path = os.path.join(d, "Gauss_Slip.csv")
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
        with open(path, "wb") as f:
            f.write(b"\r\n".join(lines[: rows + 1]) + b"\r\n")


def same(a, b):
    return np.array_equal(np.asarray(a, dtype=float), np.asarray(b, dtype=float), equal_nan=True)


def texts_of(fig):
    """Every text the figure shows: titles, axis labels, legends, notes."""
    from matplotlib.text import Text

    found = list(fig.texts)  # a suptitle and a supxlabel among them
    for ax in fig.axes:
        found += [c for c in ax.get_children() if isinstance(c, Text)] + [ax.xaxis.label, ax.yaxis.label]
        if ax.get_legend():
            found += ax.get_legend().get_texts()
    unique = []
    for t in found:
        if t is not None and t.get_text() and not any(t is u for u in unique):
            unique.append(t)
    return unique


def overlaps(a, b):
    return a.x0 < b.x1 and b.x0 < a.x1 and a.y0 < b.y1 and b.y0 < a.y1


def line_points(ax, line):
    """The pixels of the curve's points that are drawn: within the axes,
    and positive on a log scale."""
    xy = np.column_stack([line.get_xdata(), line.get_ydata()]).astype(float)
    xy = xy[np.all(np.isfinite(xy), axis=1)]
    if ax.get_xscale() == "log":
        xy = xy[xy[:, 0] > 0]
    if ax.get_yscale() == "log":
        xy = xy[xy[:, 1] > 0]
    p = ax.transData.transform(xy)
    inside = ax.bbox
    return p[(p[:, 0] >= inside.x0) & (p[:, 0] <= inside.x1) & (p[:, 1] >= inside.y0) & (p[:, 1] <= inside.y1)]


def where_text_meets_a_curve(fig):
    """What is drawn over something else: a text or legend over a curve's
    points, two texts over each other, or a text cut off at the picture's
    edge. Empty when the figure is clean."""
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    whole = fig.bbox
    found = []
    boxes = []
    for t in texts_of(fig):
        if t in [text for ax in fig.axes if ax.get_legend() for text in ax.get_legend().get_texts()]:
            continue
        box = t.get_window_extent(renderer)
        if box.x0 < whole.x0 - 1 or box.x1 > whole.x1 + 1 or box.y0 < whole.y0 - 1 or box.y1 > whole.y1 + 1:
            found.append(f"cut off at the edge: {t.get_text()!r}")
        boxes.append((t.get_text(), box))
    for i, (first, a) in enumerate(boxes):
        for second, b in boxes[i + 1:]:
            if overlaps(a, b):
                found.append(f"{first!r} over {second!r}")
    for ax in fig.axes:
        covers = [(t.get_text(), t.get_window_extent(renderer)) for t in ax.texts]
        if ax.get_legend():
            covers.append(("legend", ax.get_legend().get_window_extent(renderer)))
        for line in ax.get_lines():
            points = line_points(ax, line)
            for name, box in covers:
                hit = (points[:, 0] > box.x0) & (points[:, 0] < box.x1) & (points[:, 1] > box.y0) & (points[:, 1] < box.y1)
                if np.any(hit):
                    found.append(f"{name} over the curve {line.get_label()!r}")
    return found


JOURNAL_COLUMN = {"size": (3.5, 4.5), "font": 7.0}


class Figures(unittest.TestCase):
    """What the pictures show: the file's columns, the closed form, the cut's spectrum, the deviation."""

    @classmethod
    def setUpClass(cls):
        cls.plot = load_plot_script()
        cls.dir = tempfile.mkdtemp()
        golden_copy(cls.dir)
        (cls.slip_fig, cls.slip_caption), (cls.amp_fig, cls.amp_caption) = cls.plot.figures(cls.dir)
        cls.slip = read_table(os.path.join(GOLDEN, "Gauss_Slip.csv"))
        cls.amp = read_table(os.path.join(GOLDEN, "Gauss_Amp.csv"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def test_only_the_spectrum_panel_holding_the_legend_leaves_room_above_its_curves(self):
        vel, acc, _ = self.amp_fig.axes[:3]
        for ax, columns in ((vel, ("abs(vel)", "theory(vel)")), (acc, ("abs(acc)", "theory(acc)"))):
            with self.subTest(panel=ax.get_title(loc="left")):
                highest = max(np.nanmax(self.amp[c]) for c in columns)
                self.assertEqual(ax.get_ylim()[1] > 10 * highest, ax.get_legend() is not None)

    def test_the_time_axis_takes_the_finest_round_step_its_room_allows(self):
        # 0 to 6.5 s: by 1 s, seven labels, so the peak at 1.90 s reads between 1 and 2, not as 2.
        shown = [t.get_text() for t in self.plot.labels_shown(self.slip_fig.axes[-1].xaxis)]
        self.assertEqual(shown, ["0", "1", "2", "3", "4", "5", "6"])

    def test_the_slip_panels_are_the_files_columns_with_their_units(self):
        axes = self.slip_fig.axes
        t = self.slip["time(s)"]
        labels = ("Velocity\n(s⁻¹)", "Slip\n(normalised)", "Acceleration\n(s⁻²)")
        for ax, column, label, letter in zip(axes, ("velocity", "displacement", "acceleration"), labels, "abc"):
            # The acceleration's first value, 0 by definition, is left out.
            first = 1 if column == "acceleration" else 0
            line = ax.get_lines()[0]
            self.assertTrue(same(line.get_xdata(), t[first:]), column)
            self.assertTrue(same(line.get_ydata(), self.slip[column][first:]), column)
            self.assertEqual(ax.get_ylabel(), label)
            self.assertEqual(ax.get_title(loc="left"), f"({letter})")
        self.assertEqual(axes[-1].get_xlabel(), "Time (s)")
        self.assertEqual(self.slip["acceleration"][0], 0)
        # The picture holds no title and no caption: they are the caption file's.
        self.assertEqual(self.slip_fig.texts, [])
        text = " ".join(self.slip_caption.split())
        for told in ("peak at 1.90 s", "final slip 0.9938", "starts at 0.0231", "dt = 0.01 s", "N = 8192",
                     "σ = 0.76 s", "duration parameter 5σ = 3.80 s", "its first value, 0 by definition",
                     "0 to 6.5 s of the record's 81.91 s"):
            self.assertIn(told, text, PINNED_BY_HAND)
        # The unit said once a panel: no unit named slip.
        for unit_named_slip in ("slip/s", "(slip)", "μ"):
            self.assertNotIn(unit_named_slip, text + "".join(labels))

    def test_the_spectra_are_the_files_columns_beside_the_closed_form_and_the_cut(self):
        vel, acc, dev = self.amp_fig.axes
        f = self.amp["freq(Hz)"]
        # The cut's spectrum at the file's own sampling interval.
        dt = self.slip["time(s)"][1]
        step = 0.0230636 * dt / (2 * np.sin(np.pi * f * dt))
        for ax, numeric, theory, reference, label in (
            (vel, "abs(vel)", "theory(vel)", step, "Velocity\nspectrum"),
            (acc, "abs(acc)", "theory(acc)", step * 2 * np.pi * f, "Acceleration\nspectrum (s⁻¹)"),
        ):
            lines = ax.get_lines()
            self.assertTrue(same(lines[0].get_xdata(), f))
            positive = lambda v: np.where(v > 0, v, np.nan)  # noqa: E731
            self.assertTrue(same(lines[0].get_ydata(), positive(self.amp[numeric])), numeric)
            self.assertTrue(same(lines[1].get_ydata(), positive(self.amp[theory])), theory)
            self.assertTrue(np.allclose(lines[2].get_ydata(), reference, rtol=1e-12))
            self.assertEqual(ax.get_xscale(), "log")
            self.assertEqual(ax.get_yscale(), "log")
            self.assertEqual(ax.get_ylabel(), label)
        self.assertEqual(dev.get_xlabel(), "Frequency (Hz)")
        caption = " ".join(self.amp_caption.split())
        self.assertIn("2πf times the velocity spectrum", caption)
        self.assertIn("the unit-area Gaussian", caption)
        self.assertIn("not the spectrum of its acceleration column", caption)
        self.assertEqual([ax.get_title(loc="left") for ax in (vel, acc, dev)], ["(a)", "(b)", "(c)"])
        # One legend for the curves of both spectra, as they are drawn alike.
        self.assertEqual(len([ax for ax in self.amp_fig.axes if ax.get_legend()]), 1)
        for run_parameter in ("dt = 0.01 s", "N = 8192", "σ = 0.76 s", "duration parameter 5σ = 3.80 s",
                              "peak at 1.90 s", "0.01221 Hz apart (1 / 81.92 s", "0.0231·dt / (2 sin(π f dt))",
                              "first line, 0.0122 Hz, numeric 0.9923 against 0.9983 (−0.6 %)"):
            self.assertIn(run_parameter, caption, PINNED_BY_HAND)
        # Far above the pulse's band the cut makes the spectrum: the numeric
        # one follows the cut's within 12 % from 1 Hz and 2 % from 5.1 Hz
        # on, and the pulse's slope at t = 0 keeps its whole level 1.66 %
        # under the cut's there.
        off = self.amp["abs(vel)"] / step - 1
        self.assertLess(np.max(np.abs(off[f >= 1])), 0.12)
        self.assertLess(np.max(np.abs(off[f >= 5.1])), 0.02)
        self.assertGreater(np.max(np.abs(off[f >= 5])), 0.02)
        self.assertAlmostEqual(np.median(off[f >= 10]), -0.0166, places=4)

    def test_the_deviation_is_numeric_over_closed_form_in_percent_where_it_has_data(self):
        vel, _, dev = self.amp_fig.axes
        self.assertEqual(dev.get_yscale(), "linear")
        self.assertEqual(dev.get_ylabel(), "Deviation (%)")
        self.assertIn("numeric / closed form − 1, in percent", " ".join(self.amp_caption.split()))
        shown = dev.get_lines()[1].get_ydata()  # the first is the zero line
        with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
            expected = (self.amp["abs(vel)"] / self.amp["theory(vel)"] - 1) * 100
        drawn = ~np.isnan(shown)
        self.assertTrue(drawn[0], "the first line is shown")
        self.assertTrue(np.allclose(shown[drawn], expected[drawn], rtol=1e-12))
        self.assertAlmostEqual(shown[0], -0.601, places=2)  # 0.9923 / 0.9983 - 1
        # The band ends where the closed form meets the cut's spectrum, near
        # 0.6 Hz; the panel's width is spent on it: its own linear axis from
        # 0, the curve across all but the first line's sliver of it.
        f = self.amp["freq(Hz)"]
        last = f[drawn][-1]
        self.assertTrue(0.5 < last < 0.7, last)
        self.assertFalse(dev.get_shared_x_axes().joined(dev, vel))
        self.assertEqual((dev.get_xscale(), dev.get_xlim()), ("linear", (0.0, last)))
        across = line_points(dev, dev.get_lines()[1])[:, 0]
        self.assertGreater((across.max() - across.min()) / dev.bbox.width, 0.95)
        # No point lies beyond the scale here: no marker for such points, and no word of them.
        self.assertEqual(len(dev.get_lines()), 2)
        self.assertNotIn("beyond", self.amp_caption)

    def test_no_text_over_a_curve_or_another_text_at_full_and_journal_column_size(self):
        for look in (self.plot.LOOK, JOURNAL_COLUMN, {**JOURNAL_COLUMN, "captioned": True}):
            drawn = ((self.slip_fig, None), (self.amp_fig, None)) if look is self.plot.LOOK \
                else self.plot.figures(self.dir, look=look)
            for fig, _ in drawn:
                with self.subTest(look=look, figure=fig.axes[0].get_ylabel()):
                    self.assertEqual(where_text_meets_a_curve(fig), [])
                    self.assertEqual(tuple(fig.get_size_inches()), look["size"])
                    self.assertEqual(bool(fig.texts), look.get("captioned", False))

    def test_a_partial_record_tells_nothing_only_a_whole_run_tells(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d, rows=150)
            with self.assertRaises(self.plot.Failure) as caught:
                self.plot.figures(d)
            self.assertIn("holds 150 of 8192 rows", str(caught.exception))
            (slip_fig, slip_caption), (amp_fig, amp_caption) = self.plot.figures(d, partial=True)
            self.assertEqual(slip_fig.axes[-1].get_xlabel(), "Time (s); incomplete: 150 of 8192 rows")
            self.assertEqual(amp_fig.axes[-1].get_xlabel(), "Frequency (Hz)")
            for fig, caption in ((slip_fig, slip_caption), (amp_fig, amp_caption)):
                text = " ".join(caption.split())
                for whole_run_only in ("peak at", "final slip 0", "σ = ", "5σ", "N = 8192"):
                    self.assertNotIn(whole_run_only, text)
                self.assertIn("incomplete: 150 of 8192 rows of the slip file read", text)
                self.assertIn("starts at 0.0231" if fig is slip_fig else "0.0231·dt", text)
                self.assertEqual(where_text_meets_a_curve(fig), [])
            # No line marks a peak the record has not shown.
            self.assertEqual(len(slip_fig.axes[0].get_lines()), 1)

    def test_partial_draws_the_slip_file_alone_when_the_run_ended_before_its_spectrum(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d, rows=2259)
            os.unlink(os.path.join(d, "Gauss_Amp.csv"))
            (slip_fig, _), amp = self.plot.figures(d, partial=True)
            self.assertIsNone(amp)
            velocity = slip_fig.axes[0].get_lines()[0].get_ydata()
            self.assertTrue(same(velocity, read_table(os.path.join(d, "Gauss_Slip.csv"), partial=True)["velocity"]))

    def test_a_pulse_with_no_positive_velocity_tells_no_sigma(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            path = os.path.join(d, "Gauss_Slip.csv")
            with open(path, "rb") as f:
                lines = f.read().split(b"\r\n")
            rows = []
            for line in lines[1:-1]:
                v = line[9:24]
                rows.append(line[:9] + (v if float(v) == 0 else b" " * (14 - len(v.strip())) + b"-" + v.strip())
                            + line[24:])
            with open(path, "wb") as f:
                f.write(b"\r\n".join([lines[0], *rows, b""]))
            self.assertTrue(np.all(read_table(path)["velocity"] <= 0))
            for _, caption in self.plot.figures(d):
                self.assertNotIn("σ = ", caption)
                self.assertNotIn("inf", caption)
                self.assertIn("no velocity above 0 shown: peak and σ not known", caption)

    def test_asterisks_are_left_out_of_what_needs_them(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            path = os.path.join(d, "Gauss_Slip.csv")
            with open(path, "rb") as f:
                data = f.read()
            second_line = data.index(b"\r\n") + 2
            first_velocity = second_line + 9
            with open(path, "wb") as f:
                f.write(data[:first_velocity] + b"*" * 15 + data[first_velocity + 15:])
            (slip_fig, slip_caption), (amp_fig, amp_caption) = self.plot.figures(d)
            for caption in (slip_caption, amp_caption):
                self.assertNotIn("nan", caption.lower())
                self.assertIn("first velocity is unknown" if caption is amp_caption else "first value is unknown",
                              " ".join(caption.split()))
                # One value in asterisks leaves the peak where the others show it.
                self.assertIn("peak at 1.90 s; σ = 0.76 s", caption)
            vel, acc, dev = amp_fig.axes
            self.assertEqual([line.get_label() for line in vel.get_lines()], ["numeric", "closed form"])
            self.assertIn("(c) No deviation drawn", amp_caption)
            self.assertEqual(len(dev.get_lines()), 1)


class PlotFailures(unittest.TestCase):
    """Every failure is one line on standard error, status 1, and no picture."""

    SCRIPT = os.path.join(HERE, "gsv-plot")

    def run_plot(self, *args):
        return subprocess.run(["/usr/bin/python3", self.SCRIPT, *args], capture_output=True, text=True, timeout=120)

    def expect_one_line(self, d, *args, says):
        r = self.run_plot(*args, d)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertTrue(r.stderr.startswith("gsv-plot: "), r.stderr)
        self.assertIn(says, r.stderr)
        self.assertFalse([n for n in os.listdir(d) if n.startswith("Gauss") and not n.endswith(".csv")
                          and not os.path.isdir(os.path.join(d, n))])
        self.assertFalse([n for n in os.listdir(d) if n.startswith(".gsv-plot")])

    def test_partial_without_an_amplitude_file_writes_one_picture_and_says_so(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d, rows=2259)
            os.unlink(os.path.join(d, "Gauss_Amp.csv"))
            r = self.run_plot("--partial", d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stdout, "".join(os.path.join(d, f"Gauss_Slip.{kind}\n") for kind in ("png", "txt")))
            self.assertEqual(r.stderr, f"gsv-plot: {os.path.join(d, 'Gauss_Amp.csv')}: no such file (the run ended "
                                       "before its spectrum): its picture left out\n")
            self.assertFalse(os.path.exists(os.path.join(d, "Gauss_Amp.png")))
            # Without --partial, nothing is drawn.
            os.unlink(os.path.join(d, "Gauss_Slip.png"))
            os.unlink(os.path.join(d, "Gauss_Slip.txt"))
            self.expect_one_line(d, says="holds 2259 of 8192 rows")

    def test_each_failure(self):
        def header_only(d):
            with open(os.path.join(d, "Gauss_Amp.csv"), "wb") as f:
                f.write(b" freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)\r\n")

        def swapped(d):
            os.rename(os.path.join(d, "Gauss_Slip.csv"), os.path.join(d, "x"))
            os.rename(os.path.join(d, "Gauss_Amp.csv"), os.path.join(d, "Gauss_Slip.csv"))
            os.rename(os.path.join(d, "x"), os.path.join(d, "Gauss_Amp.csv"))

        def velocity_asterisks(d):
            path = os.path.join(d, "Gauss_Slip.csv")
            with open(path, "rb") as f:
                lines = f.read().split(b"\r\n")
            rows = [line[:9] + b"*" * 15 + line[24:] for line in lines[1:-1]]
            with open(path, "wb") as f:
                f.write(b"\r\n".join([lines[0], *rows, b""]))

        def amp_picture_a_directory(d):
            os.mkdir(os.path.join(d, "Gauss_Amp.png"))

        def partial(d):
            golden_copy(d, rows=10)

        cases = [
            (header_only, (), "no data rows"),
            (swapped, (), "the files are swapped"),
            (velocity_asterisks, (), "velocity holds no number"),
            (amp_picture_a_directory, (), "Gauss_Amp.png"),
            (partial, (), "holds 10 of 8192 rows"),
            (None, ("--format", "jpeg"), "--format: invalid choice: 'jpeg' (choose from 'png', 'svg', 'pdf')"),
            (None, ("--dpi", "many"), "--dpi: takes a whole number"),
            (None, ("--colour",), "unrecognized arguments: --colour"),
            (None, ("--captioned", "--no-title"), "--captioned and --no-title say the opposite"),
        ]
        for make, args, says in cases:
            with self.subTest(says=says), tempfile.TemporaryDirectory() as d:
                golden_copy(d)
                if make:
                    make(d)
                self.expect_one_line(d, *args, says=says)

    def test_a_directory_that_cannot_be_written(self):
        # Root may write any directory: then gsv-plot runs as nobody.
        as_nobody = os.geteuid() == 0
        with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as config:
            golden_copy(d)
            for name in os.listdir(d):
                os.chmod(os.path.join(d, name), 0o644)
            os.chmod(d, 0o555)
            os.chmod(config, 0o777)
            try:
                # Caches of its own that nobody may write (matplotlib's, and
                # fontconfig's, whose complaint about a stale system cache
                # would reach standard error from matplotlib's font scan).
                r = subprocess.run(["/usr/bin/python3", self.SCRIPT, d], capture_output=True, text=True, timeout=120,
                                   env={**os.environ, "MPLCONFIGDIR": config, "XDG_CACHE_HOME": config},
                                   preexec_fn=(lambda: (os.setgid(65534), os.setuid(65534))) if as_nobody else None)
                self.assertEqual((r.returncode, r.stdout), (1, ""), r.stderr)
                # The picture asked for is named, not the temporary it is first written as.
                self.assertEqual(r.stderr, f"gsv-plot: {os.path.join(d, 'Gauss_Slip.png')}: Permission denied\n")
            finally:
                os.chmod(d, 0o755)

    def test_help_is_the_usage_on_standard_output(self):
        r = self.run_plot("--help")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        self.assertTrue(r.stdout.startswith("usage: gsv-plot [-h] [-o OUT] [--format {png,svg,pdf}]"), r.stdout)

    def test_standard_output_gone_full_or_closed_is_one_line(self):
        for where in ("a pipe whose reader is gone", "/dev/full", "closed"):
            with self.subTest(where=where), tempfile.TemporaryDirectory() as d:
                golden_copy(d)
                if where == "/dev/full":
                    out = os.open("/dev/full", os.O_WRONLY)
                elif where == "closed":
                    out = None
                else:
                    reading, out = os.pipe()
                    os.close(reading)
                closing = (lambda: os.close(1)) if out is None else None
                r = subprocess.run(["/usr/bin/python3", self.SCRIPT, d], stdout=out, stderr=subprocess.PIPE,
                                   text=True, timeout=120, preexec_fn=closing)
                if out is not None:
                    os.close(out)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertTrue(r.stderr.startswith("gsv-plot: standard output: "), r.stderr)

    def test_the_limits_of_the_options(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            for args, says in ((("--dpi", "9"), "--dpi: takes a whole number from 10 to 1200"),
                               (("--dpi", "1201"), "--dpi: takes a whole number from 10 to 1200"),
                               (("--size", "50,50", "--dpi", "1200"), "more than the 120 million")):
                with self.subTest(args=args):
                    self.expect_one_line(d, *args, says=says)
        plot = load_plot_script()
        for dpi in ("10", "1200"):
            with self.subTest(dpi=dpi):
                self.assertEqual(plot.parse(["gsv-plot", "--dpi", dpi])["dpi"], int(dpi))

    def test_the_pictures_ignore_the_users_matplotlib_settings(self):
        pictures = []
        for hostile in (False, True):
            with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as config:
                golden_copy(d)
                if hostile:
                    with open(os.path.join(config, "matplotlibrc"), "w") as f:
                        f.write("text.usetex: True\nlines.linewidth: 7\nfont.family: monospace\n"
                                "axes.grid: True\nfigure.facecolor: black\n")
                r = subprocess.run(["/usr/bin/python3", self.SCRIPT, d], capture_output=True, text=True, timeout=120,
                                   env={**os.environ, "MPLCONFIGDIR": config})
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(os.path.join(d, "Gauss_Amp.png"), "rb") as f:
                    pictures.append(f.read())
        self.assertEqual(pictures[0], pictures[1])

    def test_version_and_pictures_readable_as_any_new_file(self):
        r = self.run_plot("--version")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, f"gsv-plot {VERSION}\n", ""))
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            umask = os.umask(0o022)
            try:
                r = self.run_plot(d)
            finally:
                os.umask(umask)
            self.assertEqual(r.returncode, 0, r.stderr)
            for name in ("Gauss_Slip.png", "Gauss_Amp.png"):
                self.assertEqual(os.stat(os.path.join(d, name)).st_mode & 0o777, 0o644, name)

    def test_an_older_picture_stays_when_the_other_cannot_be_written(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            with open(os.path.join(d, "Gauss_Slip.png"), "wb") as f:
                f.write(b"older picture")
            os.mkdir(os.path.join(d, "Gauss_Amp.png"))
            r = self.run_plot(d)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
            self.assertIn("Gauss_Amp.png", r.stderr)
            with open(os.path.join(d, "Gauss_Slip.png"), "rb") as f:
                self.assertEqual(f.read(), b"older picture")
            self.assertFalse([n for n in os.listdir(d) if n.startswith(".gsv-plot")])

    def test_a_termination_just_after_the_first_rename_keeps_both_older_pictures(self):
        plot = load_plot_script()
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            paths = [os.path.join(d, name) for name in ("Gauss_Slip.png", "Gauss_Amp.png")]
            for path in paths:
                with open(path, "wb") as f:
                    f.write(b"older " + path.encode())
            figs = [fig for fig, _ in plot.figures(d)]
            real_replace = os.replace
            terminated = []

            # A termination acted on just after the first picture's rename.
            def replace_then_terminated(source, target):
                real_replace(source, target)
                if target == paths[0] and not terminated:
                    terminated.append(target)
                    raise plot.Ended(signal.SIGTERM)

            os.replace = replace_then_terminated
            try:
                with self.assertRaises(plot.Ended):
                    plot.save_all(list(zip(figs, paths)), "png", 100)
            finally:
                os.replace = real_replace
            for path in paths:
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"older " + path.encode())
            self.assertFalse([n for n in os.listdir(d) if n.startswith(".gsv-plot")])

    def test_a_data_file_that_is_no_regular_file_is_refused_at_once(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            os.unlink(os.path.join(d, "Gauss_Slip.csv"))
            os.mkfifo(os.path.join(d, "Gauss_Slip.csv"))
            self.expect_one_line(d, says="Gauss_Slip.csv: not a regular file")
            # Named by its path too: refused, never opened (an open would wait for a writer).
            r = subprocess.run([sys.executable, self.SCRIPT, os.path.join(d, "Gauss_Slip.csv")], capture_output=True,
                               text=True, timeout=30)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("Gauss_Slip.csv: not a regular file", r.stderr)

    def test_matplotlib_notices_never_reach_standard_error(self):
        # A home directory nobody may write, root included: matplotlib would
        # say it made a temporary cache instead.
        env = {k: v for k, v in os.environ.items() if k not in ("MPLCONFIGDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME")}
        env["HOME"] = "/proc"
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            r = subprocess.run(["/usr/bin/python3", self.SCRIPT, d], capture_output=True, text=True, timeout=120,
                               env=env)
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            with open(os.path.join(d, "Gauss_Amp.csv"), "wb") as f:
                f.write(b" freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)\r\n")
            r = subprocess.run(["/usr/bin/python3", self.SCRIPT, d], capture_output=True, text=True, timeout=120,
                               env=env)
            self.assertEqual(r.returncode, 1)
            self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)

    def test_an_interrupt_or_termination_while_saving_leaves_no_temporary(self):
        # In a child of its own: the moment is made by the figure's save,
        # which writes part of the picture and then meets the signal.
        child = r"""
import os, signal, sys
from gsv_read import commands
from matplotlib.figure import Figure
sig = int(sys.argv[3])
def save_then_signal(self, out, **kwargs):
    out.write(b"part of a picture")
    out.flush()
    print("moment", file=sys.stderr, flush=True)
    os.kill(os.getpid(), sig)
Figure.savefig = save_then_signal
sys.exit(commands.plot_main(["gsv-plot", sys.argv[2]]))
"""
        for sig, status, says in ((signal.SIGINT, 130, "interrupted"), (signal.SIGTERM, 128 + signal.SIGTERM,
                                  "ended by signal"), (signal.SIGHUP, 128 + signal.SIGHUP, "ended by signal")):
            with self.subTest(sig=sig), tempfile.TemporaryDirectory() as d:
                golden_copy(d)
                with open(os.path.join(d, "Gauss_Slip.png"), "wb") as f:
                    f.write(b"older picture")
                env = dict(os.environ, PYTHONPATH=HERE)
                # Interrupts heard even where the suite runs as a background job.
                r = subprocess.run(["/usr/bin/python3", "-c", child, self.SCRIPT, d, str(int(sig))],
                                   capture_output=True, text=True, timeout=120, env=env,
                                   preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
                self.assertEqual(r.returncode, status, r.stderr)
                lines = r.stderr.splitlines()
                self.assertEqual(lines[0], "moment", r.stderr)
                self.assertEqual(len(lines), 2, r.stderr)
                self.assertTrue(lines[1].startswith("gsv-plot: ") and says in lines[1], r.stderr)
                self.assertEqual(sorted(os.listdir(d)), ["Gauss_Amp.csv", "Gauss_Slip.csv", "Gauss_Slip.png"])
                with open(os.path.join(d, "Gauss_Slip.png"), "rb") as f:
                    self.assertEqual(f.read(), b"older picture")

    def test_each_format_and_size(self):
        magic = {"png": b"\x89PNG", "svg": b"<?xml", "pdf": b"%PDF"}
        for fmt, head in magic.items():
            with self.subTest(fmt=fmt), tempfile.TemporaryDirectory() as d:
                golden_copy(d)
                r = self.run_plot("--format", fmt, "--dpi", "50", d)
                self.assertEqual(r.returncode, 0, r.stderr)
                pictures = {}
                for name in ("Gauss_Slip", "Gauss_Amp"):
                    with open(os.path.join(d, f"{name}.{fmt}"), "rb") as f:
                        pictures[name] = f.read()
                    self.assertEqual(pictures[name][: len(head)], head)
                # The same data, the same bytes: no date, no name made up anew.
                r = self.run_plot("--format", fmt, "--dpi", "50", d)
                for name, first in pictures.items():
                    with open(os.path.join(d, f"{name}.{fmt}"), "rb") as f:
                        self.assertTrue(f.read() == first, f"{name}.{fmt} changed from run to run")
                amp = pictures["Gauss_Amp"]
                if fmt == "png":
                    self.assertEqual(png_size(os.path.join(d, "Gauss_Amp.png")), (500, 350))
                if fmt == "pdf":
                    # Fonts embedded as TrueType (FontFile2), none as Type 3.
                    self.assertTrue(b"/FontFile2" in amp and b"/Type3" not in amp, "fonts not TrueType")
                if fmt == "svg":
                    # Text kept as text that an editor can change.
                    self.assertTrue(b"<text" in amp and b"Frequency (Hz)" in amp, "text drawn as paths")

    def test_a_journal_column_size_and_font(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            r = self.run_plot("--size", "3.5,4.5", "--font-size", "7", "--dpi", "100", d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(png_size(os.path.join(d, "Gauss_Slip.png")), (350, 450))
        for args, says in ((("--size", "3.5"), "--size: takes width,height"),
                           (("--size", "0,4"), "--size: takes width,height"),
                           (("--font-size", "big"), "--font-size: takes points"),
                           (("--font-size", "100"), "--font-size: takes points")):
            with self.subTest(args=args), tempfile.TemporaryDirectory() as d:
                golden_copy(d)
                self.expect_one_line(d, *args, says=says)


class CsvCommand(unittest.TestCase):
    """gsv-csv: the table as plain CSV that NumPy reads to the same bits."""

    SCRIPT = os.path.join(HERE, "gsv-csv")

    def run_csv(self, *args, **kwargs):
        return subprocess.run(["/usr/bin/python3", self.SCRIPT, *args], capture_output=True, text=True, timeout=120,
                              **kwargs)

    def test_loadtxt_reads_the_readers_values_bit_for_bit(self):
        import io

        for name in ("Gauss_Slip.csv", "Gauss_Amp.csv"):
            with self.subTest(name=name):
                path = os.path.join(GOLDEN, name)
                r = self.run_csv(path)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                table = read_table(path)
                lines = r.stdout.split("\n")
                self.assertEqual(lines[0], ",".join(table))
                self.assertNotIn("\r", r.stdout)
                got = np.loadtxt(io.StringIO(r.stdout), delimiter=",", skiprows=1)
                want = np.column_stack(list(table.values()))
                self.assertEqual(got.shape, want.shape)
                self.assertTrue(np.array_equal(got.view(np.uint64), want.view(np.uint64)))

    def test_asterisks_and_three_digit_exponents(self):
        import io

        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "Gauss_Amp.csv")
            with open(path, "wb") as f:
                f.write(MalformedFiles.AMP_HEADER + b"  0.0122,  0.9923E+00,************,  0.3429-100,  0.7657E-01\r\n")
            r = self.run_csv("--partial", path)
            self.assertEqual(r.stdout.splitlines()[1], "0.0122,0.9923,nan,3.429E-101,0.07657")

    def test_a_record_shorter_than_a_run_is_converted_only_with_partial(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d, rows=2259)
            path = os.path.join(d, "Gauss_Slip.csv")
            r = self.run_csv(path)
            self.assertEqual((r.returncode, r.stdout), (1, ""))
            self.assertEqual(r.stderr, f"gsv-csv: {path}: holds 2259 of 8192 rows: the run did not finish "
                                       "(a partial record is read only when asked: --partial, partial=True)\n")
            r = self.run_csv("--partial", path)
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            self.assertEqual(len(r.stdout.splitlines()), 1 + 2259)

    def test_standard_input_version_and_a_closed_output(self):
        path = os.path.join(GOLDEN, "Gauss_Amp.csv")
        with open(path, "rb") as f:
            r = subprocess.run(["/usr/bin/python3", self.SCRIPT, "-"], stdin=f, capture_output=True, timeout=120)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(r.stdout, self.run_csv(path).stdout.encode())
        r = self.run_csv("--version")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, f"gsv-csv {VERSION}\n", ""))
        r = subprocess.run(["/usr/bin/python3", self.SCRIPT, path], stdout=None, stderr=subprocess.PIPE, text=True,
                           timeout=120, preexec_fn=lambda: os.close(1))
        self.assertEqual((r.returncode, r.stderr), (1, "gsv-csv: standard output: closed, nowhere to write the table\n"))

    def test_the_version_is_the_projects(self):
        with open(os.path.join(HERE, "..", "CMakeLists.txt")) as f:
            self.assertIn(f"project(GaussSlipV VERSION {VERSION} ", f.read())
        with open(os.path.join(HERE, "..", "debian", "changelog")) as f:
            # The upstream version, with the Debian revision after it.
            self.assertTrue(f.readline().startswith(f"gauss-slipv ({VERSION}-"))

    def test_lf_line_ends_where_text_output_would_write_cr_lf(self):
        # Windows' text output turns each LF into CR LF: the table goes
        # out as bytes, so its line ends stay LF there too.
        child = r"""
import io, sys
sys.stdout = io.TextIOWrapper(sys.stdout.buffer, newline="\r\n")
from gsv_read import commands
sys.exit(commands.csv_main(["gsv-csv", sys.argv[2]]))
"""
        r = subprocess.run(["/usr/bin/python3", "-c", child, self.SCRIPT, os.path.join(GOLDEN, "Gauss_Amp.csv")],
                           capture_output=True, timeout=120, env={**os.environ, "PYTHONPATH": HERE})
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertNotIn(b"\r", r.stdout)
        self.assertEqual(r.stdout.count(b"\n"), 4096)

    def test_a_failure_is_one_line(self):
        with tempfile.TemporaryDirectory() as d:
            os.mkfifo(os.path.join(d, "fifo"))
            for args, says in (((os.path.join(d, "missing.csv"),), "No such file"),
                               ((os.path.join(d, "fifo"),), "not a regular file"),
                               ((), "the following arguments are required: FILE|-"),
                               (("--wide", "x.csv"), "unrecognized arguments: --wide"),
                               (("-x",), "the following arguments are required")):
                with self.subTest(says=says):
                    r = self.run_csv(*args)
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stdout, "")
                    self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                    self.assertIn(says, r.stderr)
        r = self.run_csv("--help")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertTrue(r.stdout.startswith("usage: gsv-csv [-h] [--partial] [--version] FILE|-"), r.stdout)




class Sizes(unittest.TestCase):
    """What gsv-plot does with a size: a journal figure in both pictures
    alike, the caption drawn in only when asked, a size that cannot hold
    the figure refused, and the three texts that tell the options agree."""

    SCRIPT = os.path.join(HERE, "gsv-plot")

    @classmethod
    def setUpClass(cls):
        cls.plot = load_plot_script()

    def run_plot(self, d, *args):
        return subprocess.run(["/usr/bin/python3", self.SCRIPT, *args, d], capture_output=True, text=True, timeout=120)

    def test_a_caption_that_cannot_fit_names_captioned_in_plain_words(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            r = self.run_plot(d, "--captioned", "--size", "3.5,4.5", "--font-size", "8")
            self.assertEqual((r.returncode, r.stdout), (1, ""))
            self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
            self.assertIn("leave out --captioned", r.stderr)
            for markup in ("$", "\\mathdefault", "^{"):
                self.assertNotIn(markup, r.stderr)

    def test_the_pixel_limit_takes_its_own_figure(self):
        # 10 by 12 inches at 1000 dpi: 120 million pixels, the most a picture may have.
        self.assertEqual(self.plot.parse(["gsv-plot", "--size", "10,12", "--dpi", "1000"])["dpi"], 1000)
        with self.assertRaises(self.plot.Failure):
            self.plot.parse(["gsv-plot", "--size", "10,12.01", "--dpi", "1000"])

    def test_panels_with_less_than_half_the_figure_are_crowding(self):
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure

        for share, crowded in ((0.3, True), (0.8, False)):
            with self.subTest(share=share):
                fig = Figure(figsize=(8, 6))
                FigureCanvasAgg(fig)
                ax = fig.add_axes([0.1, 0.1, share, share])
                ax.set_title("(a)", loc="left")
                fig.canvas.draw()
                self.assertEqual("the panels get" in self.plot.crowding(fig), crowded, self.plot.crowding(fig))

    def test_a_legend_over_any_curve_is_crowding(self):
        from matplotlib.backends.backend_agg import FigureCanvasAgg
        from matplotlib.figure import Figure

        x = np.linspace(0, 1, 200)
        for over in ("its own panel's second curve", "the other panel's curve"):
            with self.subTest(over=over):
                fig = Figure(figsize=(8, 4))
                FigureCanvasAgg(fig)
                left, right = fig.subplots(1, 2)
                for ax, letter in ((left, "(a)"), (right, "(b)")):
                    ax.set_title(letter, loc="left")
                    ax.set_xlim(0, 1)
                    ax.set_ylim(0, 1)
                # The first curve of (a) keeps clear of its legend; what it covers is the second
                # curve, or a curve of (b).
                left.plot(x, np.full_like(x, 0.05), label="clear")
                if over == "its own panel's second curve":
                    left.plot(x, np.full_like(x, 0.5), label="covered")
                    left.legend(loc="center")
                else:
                    right.plot(x, np.full_like(x, 0.5))
                    left.legend(loc="center", bbox_to_anchor=(1.7, 0.5))
                fig.canvas.draw()
                self.assertIn("covers a curve", self.plot.crowding(fig))
                self.assertTrue(self.plot.covers_a_curve(left if over.startswith("its") else right,
                                                         left.get_legend().get_window_extent()))

    def test_captioned_only_when_asked_and_a_size_that_cannot_hold_the_figure(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            for args, captioned in ((("--no-title",), False), (("--size", "7,3", "--font-size", "7"), False),
                                    (("--captioned",), True)):
                with self.subTest(args=args):
                    r = self.run_plot(d, *args)
                    self.assertEqual((r.returncode, r.stderr), (0, ""))
                    # The figures as the command drew them, from its own options.
                    look = self.plot.parse(["gsv-plot", *args, d])["look"]
                    for fig, caption in self.plot.figures(d, look=look):
                        # Captioned: a title and the caption below, the figure's only texts.
                        self.assertEqual(len(fig.texts), 2 if captioned else 0)
                        if captioned:
                            self.assertEqual(fig.texts[0].get_text().replace("\n", " "), caption.split("\n")[0])
                        self.assertEqual([ax.get_title(loc="left") for ax in fig.axes[:3]], ["(a)", "(b)", "(c)"])
            for name in ("Gauss_Slip.png", "Gauss_Amp.png", "Gauss_Slip.txt", "Gauss_Amp.txt"):
                os.unlink(os.path.join(d, name))
            r = self.run_plot(d, "--size", "3.3,2.5", "--font-size", "11")
            self.assertEqual((r.returncode, r.stdout), (1, ""))
            self.assertRegex(r.stderr, r"^gsv-plot: --size 3.3,2.5 with --font-size 11 is outside the sizes gsv-plot "
                                       r"is checked at: 3.3 to 10 inches wide, .*\n$")
            self.assertEqual(sorted(os.listdir(d)), ["Gauss_Amp.csv", "Gauss_Slip.csv"])

    def test_a_size_outside_the_checked_range_is_refused_before_anything_is_drawn(self):
        with tempfile.TemporaryDirectory() as d:
            golden_copy(d)
            for size, font in (("3.2,2.5", "6"), ("3.3,2.4", "6"), ("10.1,7", "10"), ("3.3,2.5", "5.9"),
                               ("7.5,9", "11.1"), ("5,5", "12"), ("2,2", "4")):
                with self.subTest(size=size, font=font):
                    r = self.run_plot(d, "--size", size, "--font-size", font)
                    self.assertEqual((r.returncode, r.stdout), (1, ""))
                    self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                    self.assertIn(f"--size {size} with --font-size {font} is outside the sizes", r.stderr)
                    self.assertEqual(sorted(os.listdir(d)), ["Gauss_Amp.csv", "Gauss_Slip.csv"])

    def test_the_layout_range_edges(self):
        for size, font, inside in (((3.3, 2.5), 6, True), ((3.3, 2.4), 6, False), ((6.5, 4.4), 11, True),
                                   ((4.4, 9), 11, True), ((4.3, 9), 11, False), ((10, 4.3), 11, False), ((10, 9.5), 11, True), ((10, 9.6), 6, False),
                                   ((3.2, 5), 6, False), ((10.1, 5), 6, False), ((5, 5), 5.5, False),
                                   ((5, 5), 11.5, False)):
            with self.subTest(size=size, font=font):
                self.assertEqual(self.plot.in_layout_range({"size": size, "font": font}), inside)

    def test_help_reading_guide_and_manual_page_tell_the_same_options_and_range(self):
        r = subprocess.run(["/usr/bin/python3", self.SCRIPT, "--help"], capture_output=True, text=True, timeout=60)
        texts = {"--help": r.stdout}
        with open(os.path.join(HERE, "..", "docs", "reading.md")) as f:
            texts["docs/reading.md"] = f.read()
        with open(os.path.join(HERE, "..", "man", "gsv-plot.1")) as f:
            texts["manual page"] = re.sub(r"\\f[BIR]|^\.[A-Z]+ ?", "", f.read().replace("\\-", "-"), flags=re.M)
        r = self.plot.LAYOUT_RANGE
        options = [o for action in self.plot.parser()._actions for o in action.option_strings if o.startswith("--")]
        self.assertIn("--output-dir", options)
        for name, text in texts.items():
            with self.subTest(text=name):
                text = " ".join(text.split())
                self.assertEqual(set(re.findall(r"--size [\d.,]*\d --font-size [\d.]*\d", text)),
                                 {"--size 3.5,4.5 --font-size 8"})
                for option in options:
                    self.assertIn(option, text)
                for figure in (f"{r['width'][0]:g} to {r['width'][1]:g}", f"{r['font'][0]:g} to {r['font'][1]:g}",
                               f"{r['height'][0]:g} to {r['height'][1]:g}",
                               f"{self.plot.INCHES_PER_POINT:g} inches a point"):
                    self.assertIn(figure, text)


# A module of the interpreter's that, imported, first interrupts the
# process and then hands over the real module: the interrupt comes at that
# import, wherever the script makes it, and nowhere else.
INTERRUPTING_MODULE = """
import importlib, os, signal, sys
os.kill(os.getpid(), signal.SIGINT)
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:] = [p for p in sys.path if os.path.abspath(p) != here]
del sys.modules[__name__]
sys.modules[__name__] = importlib.import_module(__name__)
"""


class FirstMoments(unittest.TestCase):
    """An interrupt while the commands still import what they need: one
    line and status 130, never a traceback, and nothing written."""

    def test_an_interrupt_while_importing(self):
        cases = (
            # gsv-plot's own first imports, and matplotlib's, which it makes
            # once it has read its options.
            ("gsv-plot", "tempfile", "gsv-plot: interrupted; no picture written\n"),
            ("gsv-plot", "matplotlib", "gsv-plot: interrupted; no picture written\n"),
            # gsv-csv's reader imports NumPy before its error type exists.
            ("gsv-csv", "numpy", "gsv-csv: interrupted\n"),
        )
        for script, module, says in cases:
            with self.subTest(script=script, module=module), tempfile.TemporaryDirectory() as d:
                golden_copy(d)
                shadow = os.path.join(d, "shadow")
                os.mkdir(shadow)
                with open(os.path.join(shadow, module + ".py"), "w") as f:
                    f.write(INTERRUPTING_MODULE)
                args = [d] if script == "gsv-plot" else [os.path.join(d, "Gauss_Amp.csv")]
                r = subprocess.run(["/usr/bin/python3", os.path.join(HERE, script), *args], capture_output=True,
                                   text=True, timeout=120, env={**os.environ, "PYTHONPATH": shadow},
                                   preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
                self.assertEqual((r.returncode, r.stderr, r.stdout), (130, says, ""))
                self.assertEqual(sorted(os.listdir(d)), ["Gauss_Amp.csv", "Gauss_Slip.csv", "shadow"])


if __name__ == "__main__":
    unittest.main()
