#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it from there as a
# user would: the installed program writes the pinned bytes in a fresh
# directory, the installed gsv-plot (finding its reader without PYTHONPATH)
# draws both pictures, and each command has its manual page.
#   installed_test.sh BUILD_DIR GOLDEN_DIR
set -euo pipefail
build=$1
golden=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/run"
cd "$work/run"
env -u PYTHONPATH PATH="$work/prefix/bin:/usr/bin:/bin" Gauss-SlipV </dev/null >console.txt 2>stderr.txt ||
  fail "the installed program ended with status $?"
[ -s stderr.txt ] && fail "the installed program wrote to standard error"
for f in "$golden"/*; do
  name=${f##*/}
  [ "$name" = internals.f64 ] && continue
  cmp -s "$f" "$name" || fail "$name differs from the pinned reference"
done
pictures=$(env -u PYTHONPATH PATH="$work/prefix/bin:/usr/bin:/bin" gsv-plot . 2>plot-stderr.txt) ||
  fail "the installed gsv-plot failed: $(cat plot-stderr.txt)"
[ "$pictures" = "$(printf './Gauss_Slip.png\n./Gauss_Amp.png')" ] || fail "gsv-plot printed: $pictures"
for p in Gauss_Slip.png Gauss_Amp.png; do
  [ "$(head -c 4 "$p" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "$p is no PNG picture"
done
table=$(env -u PYTHONPATH PATH="$work/prefix/bin:/usr/bin:/bin" gsv-csv Gauss_Amp.csv) ||
  fail "the installed gsv-csv failed"
[ "$(head -2 <<<"$table")" = "$(printf 'freq(Hz),abs(vel),abs(acc),theory(vel),theory(acc)\n0.0122,0.9923,0.07611,0.9983,0.07657')" ] ||
  fail "gsv-csv wrote: $(head -2 <<<"$table")"
PYTHONPATH="$work/prefix/lib/python3/dist-packages" /usr/bin/python3 -c \
  'import gsv_read; assert len(gsv_read.read_table("Gauss_Slip.csv")["time(s)"]) == 8192' ||
  fail "import gsv_read from the prefix failed"
for page in Gauss-SlipV gsv-plot gsv-csv; do
  man=$work/prefix/share/man/man1/$page.1.gz
  [ -s "$man" ] || fail "no manual page for $page"
  gzip -dc "$man" | grep -q "^\.TH" || fail "the manual page for $page is not one"
done
echo "installed: the program writes the pinned bytes, gsv-plot draws both pictures, gsv-csv writes plain CSV, the reader imports, both commands have manual pages"
