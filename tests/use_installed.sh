#!/usr/bin/env bash
# Uses an installation under PREFIX as a user would, in a fresh directory:
# the installed program writes the pinned bytes, the installed gsv-plot
# (finding its reader without PYTHONPATH) draws both pictures, gsv-csv
# writes plain CSV, and the reader imports. Under /usr python3 finds the
# reader by itself; under another prefix it is given the prefix's folder.
#   use_installed.sh PREFIX
set -euo pipefail
prefix=$1
tools=$(cd "$(dirname "$0")/../tools" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
installed() { env -u PYTHONPATH PATH="$prefix/bin:/usr/bin:/bin" "$@"; }

cd "$work"
installed Gauss-SlipV </dev/null >console.txt 2>stderr.txt || fail "the installed program ended with status $?"
[ -s stderr.txt ] && fail "the installed program wrote to standard error"
differs=$("$tools/pinned-files" --check .) || fail "$differs"
reader_path=()
[ "$prefix" = /usr ] || reader_path=(PYTHONPATH="$prefix/lib/python3/dist-packages")
reader() { env -u PYTHONPATH "${reader_path[@]}" /usr/bin/python3 -c "$@"; }
data=$("$tools/pinned-files" --data)
# shellcheck disable=SC2086 # one argument per data file
reader 'import sys, gsv_read; [gsv_read.read_table(f) for f in sys.argv[1:]]' $data || fail "import gsv_read failed"
# gsv-plot draws the slip and amplitude files, each picture named as its file.
drawn=$(reader 'import gsv_read; print(gsv_read.SLIP_FILE, gsv_read.AMP_FILE)')
pictures=$(installed gsv-plot . 2>plot-stderr.txt) || fail "the installed gsv-plot failed: $(cat plot-stderr.txt)"
[ "$pictures" = "$(for f in $drawn; do printf './%s.png\n./%s.txt\n' "${f%.csv}" "${f%.csv}"; done)" ] ||
  fail "gsv-plot printed: $pictures"
for f in $drawn; do
  [ "$(head -c 4 "${f%.csv}.png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "${f%.csv}.png is no PNG picture"
done
for f in $data; do
  installed gsv-csv "$f" >plain.csv || fail "the installed gsv-csv failed on $f"
  /usr/bin/python3 "$tools/../plot/gsv-csv" "$f" | cmp -s - plain.csv || fail "the installed gsv-csv converts $f otherwise"
done
echo "installed under $prefix: the program writes the pinned bytes, gsv-plot draws both pictures, gsv-csv writes plain CSV, the reader imports"
