#!/usr/bin/env bash
# Uses an installation as a user would, in a fresh directory: the installed
# program writes the pinned bytes, the installed gsv-plot draws both
# pictures, gsv-csv writes plain CSV, and the reader imports. The program
# is under PREFIX; the companion under PREFIX too (Debian's /usr, where
# python3 finds it by itself) or in the virtual environment ENV that pip
# installed it into.
#   use_installed.sh PREFIX [ENV]
set -euo pipefail
prefix=$1
python_bin=${2:+$2/bin}
python=${2:+$2/bin/python3}
tools=$(cd "$(dirname "$0")/../tools" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
installed() { env -u PYTHONPATH PATH="$prefix/bin:${python_bin:-$prefix/bin}:/usr/bin:/bin" "$@"; }
reader() { env -u PYTHONPATH "${python:-/usr/bin/python3}" -c "$@"; }

cd "$work"
installed Gauss-SlipV </dev/null >console.txt 2>stderr.txt || fail "the installed program ended with status $?"
[ -s stderr.txt ] && fail "the installed program wrote to standard error"
differs=$("$tools/pinned-files" --check .) || fail "$differs"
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
echo "installed under $prefix${2:+ and $2}: the program writes the pinned bytes, gsv-plot draws both pictures, gsv-csv writes plain CSV, the reader imports"
