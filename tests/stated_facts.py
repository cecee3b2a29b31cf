#!/usr/bin/python3
"""The run's facts as the user's pages state them, held to the pinned run.

The README, docs/, the manual pages, the Windows README and the package
descriptions repeat a few facts of a run (the sampling interval, the samples,
mu, each file's rows, the highest frequency line). Each statement found here
must give the value the pinned run shows (tests/golden): after an intended
change of the run and tools/repin, this names every page and line to mend.

    stated_facts.py SOURCE_DIR
"""
import glob
import os
import re
import sys

root = sys.argv[1]
golden = os.path.join(root, "tests", "golden")


def pinned_facts():
    """What the pinned run shows: its console report and its data files."""
    with open(os.path.join(golden, "console.txt"), encoding="ascii") as f:
        console = f.read()
    dt, nt = re.search(r"dt,nt= +(\S+) +(\S+)", console).groups()
    mu = re.search(r"delay Time = +(\S+)", console).group(1)
    rows = {}
    for path in glob.glob(os.path.join(golden, "*.csv")):
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")[1:-1]
        rows[os.path.basename(path)] = (len(lines), lines[-1].split(b",")[0].strip().decode())
    return {"dt": float(dt), "nt": int(nt), "mu": float(mu), "rows": rows}


facts = pinned_facts()
slip_rows = facts["rows"]["Gauss_Slip.csv"][0]
amp_rows, highest_line = facts["rows"]["Gauss_Amp.csv"]

# Each way a page states a fact, and what each number it holds must be.
STATEMENTS = (
    (r"sampling interval ([0-9.]+) s", lambda m: [float(m[0]) == facts["dt"]]),
    (r"\b([0-9]+) samples\b", lambda m: [int(m[0]) == facts["nt"]]),
    (r"\bmu ([0-9.]+) s\b", lambda m: [float(m[0]) == facts["mu"]]),
    (r"\b([0-9]+) rows\b", lambda m: [int(m[0]) in (slip_rows, amp_rows)]),
    (r"`?Gauss_Slip\.csv`?:? [^.]*?\b([0-9]+) rows", lambda m: [int(m[0]) == slip_rows]),
    (r"`?Gauss_Amp\.csv`?:? [^.]*?\b([0-9]+) rows", lambda m: [int(m[0]) == amp_rows]),
    (r"whole run writes \(([0-9]+) and ([0-9]+)", lambda m: [int(m[0]) == slip_rows, int(m[1]) == amp_rows]),
    (r"incomplete: N of ([0-9]+) rows", lambda m: [int(m[0]) == slip_rows]),
    (r"([0-9]+) for the slip file, ([0-9]+) for the amplitude file",
     lambda m: [int(m[0]) == slip_rows, int(m[1]) == amp_rows]),
    (r"up to ([0-9.]+) Hz:", lambda m: [m[0] == highest_line]),
)

PAGES = ["README.md", "docs/*.md", "man/*.1", "packaging/windows/README.txt", "debian/control"]


def text_of(path):
    """The page's words, roff's escapes and line breaks taken out."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return re.sub(r"\s+", " ", text.replace("\\-", "-").replace("\\ ", " "))


failures = []
found = {pattern: 0 for pattern, _ in STATEMENTS}
for page in PAGES:
    for path in sorted(glob.glob(os.path.join(root, page))):
        text = text_of(path)
        for pattern, holds in STATEMENTS:
            for m in re.finditer(pattern, text):
                found[pattern] += 1
                if not all(holds(m.groups())):
                    failures.append(f"{os.path.relpath(path, root)}: \"{m.group(0)}\" is not what the pinned run "
                                    f"shows (dt {facts['dt']}, nt {facts['nt']}, mu {facts['mu']}, rows {slip_rows} "
                                    f"and {amp_rows}, last line {highest_line} Hz): mend the page")
for pattern, count in found.items():
    if count == 0:
        failures.append(f"no page states /{pattern}/ any more: take it out of STATEMENTS in tests/stated_facts.py")
for f in failures:
    print("FAIL:", f)
if not failures:
    print(f"stated facts: {sum(found.values())} statements on the user's pages agree with the pinned run")
sys.exit(1 if failures else 0)
