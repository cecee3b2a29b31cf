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
pictures=$(installed gsv-plot . 2>plot-stderr.txt) || fail "the installed gsv-plot failed: $(cat plot-stderr.txt)"
[ "$pictures" = "$(printf './Gauss_Slip.png\n./Gauss_Slip.txt\n./Gauss_Amp.png\n./Gauss_Amp.txt')" ] ||
  fail "gsv-plot printed: $pictures"
for p in Gauss_Slip.png Gauss_Amp.png; do
  [ "$(head -c 4 "$p" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "$p is no PNG picture"
done
table=$(installed gsv-csv Gauss_Amp.csv) || fail "the installed gsv-csv failed"
[ "$(head -2 <<<"$table")" = "$(printf 'freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)\n0.0122,0.9923,0.07611,0.9983,0.07657')" ] ||
  fail "gsv-csv wrote: $(head -2 <<<"$table")"
reader_path=()
[ "$prefix" = /usr ] || reader_path=(PYTHONPATH="$prefix/lib/python3/dist-packages")
env -u PYTHONPATH "${reader_path[@]}" /usr/bin/python3 -c \
  'import gsv_read; assert len(gsv_read.read_table("Gauss_Slip.csv")["time(s)"]) == 8192' ||
  fail "import gsv_read failed"
echo "installed under $prefix: the program writes the pinned bytes, gsv-plot draws both pictures, gsv-csv writes plain CSV, the reader imports"
