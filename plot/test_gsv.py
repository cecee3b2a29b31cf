"""The reader on the pinned files and on malformed ones, and gsv-plot end to end."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, "..", "tests", "golden")
sys.path.insert(0, HERE)

from gsv_read import LAYOUTS, FormatError, read_table  # noqa: E402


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
        self.assertEqual(programs, LAYOUTS)


class PinnedFiles(unittest.TestCase):
    def test_named_values_and_sizes(self):
        slip = read_table(os.path.join(GOLDEN, "Gauss_Slip.csv"))
        amp = read_table(os.path.join(GOLDEN, "Gauss_Amp.csv"))
        self.assertEqual(list(slip), ["time(s)", "velocity", "displacement", "acceleration"])
        self.assertEqual(list(amp), ["freq(Hz)", "abs(vel)", "abs(acc)", "theory(vel)", "theory(acc)"])
        self.assertEqual(len(slip["time(s)"]), 8192)
        self.assertEqual(len(amp["freq(Hz)"]), 4095)
        for column in list(slip.values()) + list(amp.values()):
            self.assertEqual(column.dtype, np.float64)
        self.assertEqual(slip["velocity"][0], 0.0230636)
        self.assertEqual(slip["velocity"][190], 0.5249241)  # the peak, row 191
        self.assertEqual(slip["acceleration"][267], -0.4189003)
        self.assertEqual(slip["time(s)"][-1], 81.91)
        self.assertEqual(amp["abs(vel)"][0], 0.9923)  # "  0.9923E+00"
        self.assertEqual(amp["abs(acc)"][0], 0.07611)  # "  0.7611E-01"
        self.assertEqual(amp["theory(vel)"][368], 0.3429e-100)  # file line 370: "  0.3429-100"
        self.assertEqual(amp["theory(acc)"][-1], 0.0)  # "  0.0000E+00"
        self.assertEqual(amp["freq(Hz)"][-1], 49.9878)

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
            (b" time(s),velocity\r\n" + self.ROW, "line 1:"),
            (self.HEADER + self.ROW + b"  0.0100,      0.0238328\r\n", "line 3: 2 fields"),
            (self.HEADER + self.ROW.replace(b"0.0230636", b"0.02306x6"), "line 2: field 'velocity'"),
            (self.HEADER + self.ROW.replace(b"      0.0000000\r\n", b"     0.0000000\r\n"),
             "line 2: field 'acceleration'"),
            (self.HEADER + self.ROW + self.ROW[:30], "line 3: does not end with CR LF"),
            (self.HEADER + self.ROW.replace(b"\r\n", b"\n"), "line 2"),
        ]
        for data, where in cases:
            with self.subTest(where=where):
                self.assertIn(where, self.read(data))

    def test_asterisks_are_nan(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.csv")
            with open(path, "wb") as f:
                f.write(self.HEADER + self.ROW.replace(b"      0.0000000\r\n", b"***************\r\n"))
            self.assertTrue(np.isnan(read_table(path)["acceleration"][0]))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class PlotScript(unittest.TestCase):
    SCRIPT = os.path.join(HERE, "gsv-plot")

    def run_plot(self, directory):
        return subprocess.run([sys.executable, self.SCRIPT, directory], capture_output=True, text=True, timeout=120)

    def test_after_a_normal_run_both_pictures_are_written(self):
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
            pictures = [os.path.join(d, "Gauss_Slip.png"), os.path.join(d, "Gauss_Amp.png")]
            self.assertEqual(r.stdout.splitlines(), pictures)
            for picture in pictures:
                width, height = png_size(picture)
                self.assertGreaterEqual(width, 800, picture)
                self.assertGreaterEqual(height, 500, picture)
            self.assertEqual(sorted(os.listdir(d)), ["Gauss_Amp.csv", "Gauss_Amp.png", "Gauss_Slip.csv",
                                                     "Gauss_Slip.png"])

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
                self.assertFalse([n for n in os.listdir(d) if n.endswith(".png")])


if __name__ == "__main__":
    unittest.main()
