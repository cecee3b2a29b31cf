#!/usr/bin/env bash
# Each check CI runs beside the test suite, fed what it must reject: a check
# that passes a known fault checks nothing.
#   ci_checks_test.sh SOURCE_DIR CXX OBJDUMP DESCRIBE_OUTPUT_FILES
set -uo pipefail
source_dir=$(cd "$1" && pwd)
cxx=$2
objdump=$3
describe=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# rejects WHAT SAYING COMMAND...: the command must fail, saying so (its
# output holds SAYING, so the rejection is the fault's, not the set-up's).
rejects() {
  local what=$1 saying=$2
  shift 2
  if "$@" >"$work/out" 2>&1; then
    fail "$what: passed"
  elif ! grep -qF -- "$saying" "$work/out"; then
    fail "$what: failed without saying '$saying': $(tail -3 "$work/out")"
  else
    echo "rejected: $what"
  fi
}
# accepts WHAT COMMAND...: the command must pass (so that a rejection above is the fault's, not the set-up's).
accepts() {
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then echo "accepted: $what"; else fail "$what: $(tail -3 "$work/out")"; fi
}

# The multiply-add scan: an object whose product and sum the compiler fused.
fma_scan() { cmake -DOBJDUMP="$objdump" -DFILES="$1" -P "$source_dir/cmake/no_fused_multiply_add.cmake"; }
printf 'double f(double a, double b, double c) { return a * b + c; }\n' >"$work/fma.cpp"
if [ "$(uname -m)" = x86_64 ]; then
  "$cxx" -O2 -mfma -ffp-contract=fast -c "$work/fma.cpp" -o "$work/fused.o"
  "$cxx" -O2 -mfma -ffp-contract=off -c "$work/fma.cpp" -o "$work/unfused.o"
  rejects "multiply-add scan, a fused object" "fused multiply-add instructions" fma_scan "$work/fused.o"
  accepts "multiply-add scan, the same unfused" fma_scan "$work/unfused.o"
else
  echo "multiply-add scan: the fused object is made for x86-64 only; not tried on $(uname -m)"
fi

# The internals comparison: a target whose values differ from the formulas,
# or whose run parameters differ, though golden_internals ended with 0.
internals() { "$source_dir/tools/check-internals" test /bin/sh -c "printf '%s\n' \"\$1\"" sh "$1"; }
good='formulas: all 69635 values equal the formulas evaluated as written
run parameters: all 8 have their pinned bits, and so have the times and frequencies'
rejects "internals, values differ from the formulas" "values differ from the formulas" internals \
  "formulas: 3 of 69635 values differ
run parameters: all 8 have their pinned bits, and so have the times and frequencies"
rejects "internals, run parameters differ" "the run parameters differ" internals "formulas: all 69635 values equal the formulas evaluated as written
run parameters: 7 of 8 have their pinned bits"
accepts "internals, as it should be" internals "$good"

# The pinned files: the console transcript and every described file.
expected=$( (echo console.txt; cut -f1 < <("$describe")) | sort)
listed=$("$source_dir/tools/pinned-files" | sort)
[ "$listed" = "$expected" ] && echo "pinned files: console.txt and every described file" ||
  fail "tools/pinned-files lists $(tr '\n' ' ' <<<"$listed"), not $(tr '\n' ' ' <<<"$expected"): re-pin with tools/repin (CONTRIBUTING.md, \"Adding an output file\", step 5)"

# The formatting gate: a file not formatted as the project's rules say.
cp "$source_dir/.clang-format" "$work/"
printf 'int  main( ) {return 0 ;}\n' >"$work/misformatted.cpp"
printf 'int main() { return 0; }\n' >"$work/formatted.cpp"
rejects "formatting, a misformatted file" "misformatted.cpp" "$source_dir/tools/check-format" "$work/misformatted.cpp"
accepts "formatting, a formatted file" "$source_dir/tools/check-format" "$work/formatted.cpp"

# The installed-program comparison: a program that writes each pinned file
# but one, which differs in its last byte.
mkdir -p "$work/prefix/bin"
for bad in $("$source_dir/tools/pinned-files"); do
  cat >"$work/prefix/bin/Gauss-SlipV" <<SCRIPT
#!/bin/sh
for f in \$("$source_dir/tools/pinned-files" --data); do cp "$source_dir/tests/golden/\$f" .; done
cat "$source_dir/tests/golden/console.txt"
[ "$bad" = console.txt ] && printf x || printf x >>"$bad"
SCRIPT
  chmod +x "$work/prefix/bin/Gauss-SlipV"
  rejects "installed program, $bad differs" "$bad differs from the pinned reference" "$source_dir/tests/use_installed.sh" "$work/prefix"
done

# The instruction budget: a program that takes far more than a run; and
# its tolerance, judged for each kind of machine it was measured on: a run
# 5 % over the measured count must fail (one row per block costs about
# 23 %), one at the measured count pass.
if [ "$(uname -m)" = x86_64 ] && command -v valgrind >/dev/null; then
  printf 'int main() { volatile long s = 0; for (long i = 0; i < 10000000; ++i) s = s + i; return 0; }\n' >"$work/busy.cpp"
  "$cxx" -O1 "$work/busy.cpp" -o "$work/busy"
  rejects "instruction budget, a program of 30 million instructions" "more than" "$source_dir/tools/instruction-budget" \
    "$work/busy"
  accepts "instruction budget, a program within it" "$source_dir/tools/instruction-budget" /bin/true
  for tunables in "" "glibc.cpu.hwcaps=-AVX2_Usable,-FMA"; do
    measured=$(GLIBC_TUNABLES=$tunables "$source_dir/tools/instruction-budget" --judge 0 |
      sed -n 's/.*(measured \([0-9]*\) .*/\1/p')
    judged() { GLIBC_TUNABLES=$tunables "$source_dir/tools/instruction-budget" --judge "$1"; }
    rejects "instruction budget ${tunables:-as the machine is}, 5 % over" "more than" judged $((measured * 105 / 100))
    accepts "instruction budget ${tunables:-as the machine is}, as measured" judged "$measured"
  done
fi

# The memory check: a program that reads past its memory and loses it.
if command -v valgrind >/dev/null; then
  printf '#include <cstdlib>\nint main() { int* p = static_cast<int*>(std::malloc(8)); volatile int x = p[2]; (void)x; return 0; }\n' \
    >"$work/overrun.cpp"
  "$cxx" -O0 -g "$work/overrun.cpp" -o "$work/overrun"
  rejects "memcheck, a read past an allocation" "Invalid read" "$source_dir/tools/memcheck" "$work/overrun"
  printf '#include <cstdlib>\nint* kept;\nint main() { kept = static_cast<int*>(std::malloc(64)); kept = nullptr; return 0; }\n' \
    >"$work/leak.cpp"
  "$cxx" -O0 -g "$work/leak.cpp" -o "$work/leak"
  rejects "memcheck, memory lost for good" "definitely lost" "$source_dir/tools/memcheck" "$work/leak"
  accepts "memcheck, a sound program" "$source_dir/tools/memcheck" /bin/true
fi

# clang-tidy with the project's checks: a file with a finding (a pointer
# compared to 0 by implicit conversion), and one without.
if command -v run-clang-tidy >/dev/null; then
  mkdir -p "$work/tidy"
  cp "$source_dir/.clang-tidy" "$work/tidy/"
  printf 'int f(const int* p) { if (p) return 1; return 0; }\n' >"$work/tidy/finding.cpp"
  printf 'int f(const int* p) { if (p != nullptr) return 1; return 0; }\n' >"$work/tidy/clean.cpp"
  for f in finding clean; do
    printf '[{"directory": "%s", "file": "%s", "command": "%s -std=c++20 -c %s"}]\n' "$work/tidy" "$work/tidy/$f.cpp" \
      "$cxx" "$work/tidy/$f.cpp" >"$work/tidy/compile_commands.json"
    if [ $f = finding ]; then
      rejects "clang-tidy, a finding" "implicit conversion" "$source_dir/tools/tidy" "$work/tidy" "$work/tidy/$f.cpp"
    else
      accepts "clang-tidy, a clean file" "$source_dir/tools/tidy" "$work/tidy" "$work/tidy/$f.cpp"
    fi
  done
fi

# The pinned-file check (compare-builds, the installed program, the
# packages): a run's directory with one byte changed.
mkdir -p "$work/pinned"
for f in $("$source_dir/tools/pinned-files"); do cp "$source_dir/tests/golden/$f" "$work/pinned/"; done
accepts "pinned-file check, the pinned files" "$source_dir/tools/pinned-files" --check "$work/pinned"
for f in $("$source_dir/tools/pinned-files"); do
  cp "$work/pinned/$f" "$work/$f.kept"
  printf 'x' >>"$work/pinned/$f"
  rejects "pinned-file check, $f changed" "$f differs from the pinned reference" "$source_dir/tools/pinned-files" \
    --check "$work/pinned"
  cp "$work/$f.kept" "$work/pinned/$f"
done

# Each gate is run: CI runs the builds' comparison and the quality gates,
# and the gates are the tools fed their faults above.
for step in tools/compare-builds tools/quality-gates; do
  grep -qx "$step" "$source_dir/.ci/run" && echo "CI runs $step" || fail "CI does not run $step"
done
gates=$("$source_dir/tools/quality-gates" --list | tr '\n' ' ')
[ "$gates" = "check-format tidy sanitize memcheck " ] && echo "quality gates: $gates" ||
  fail "the quality gates are $gates, not check-format tidy sanitize memcheck"
# Every gate listed runs, each is a tool of that name, and one that fails
# fails them all: stand-ins that note their turn, then one that fails.
mkdir -p "$work/gates"
for gate in $gates; do
  [ -x "$source_dir/tools/$gate" ] || fail "quality gate $gate is no tool in tools/"
  printf '#!/bin/sh\necho %s >>"%s"\n[ "$FAILING_GATE" != %s ]\n' "$gate" "$work/gates.log" "$gate" >"$work/gates/$gate"
  chmod +x "$work/gates/$gate"
done
gates_run() { rm -f "$work/gates.log"; GSV_GATES_DIR="$work/gates" FAILING_GATE=$1 "$source_dir/tools/quality-gates"; }
accepts "quality gates, each passing" gates_run none
ran=$(tr '\n' ' ' <"$work/gates.log")
[ "$ran" = "$gates" ] && echo "quality gates run: $ran" || fail "quality-gates ran '$ran', not every gate it lists ($gates)"
for gate in $gates; do
  rejects "quality gates, $gate failing" "$gate failed" gates_run "$gate"
done
grep -q 'pinned-files" --check' "$source_dir/tools/compare-builds" && echo "compare-builds checks the pinned files" ||
  fail "compare-builds does not check the pinned files"

# The packages' checks (tools/package): two builds' files, one of them
# differing, missing or never made; a program without each protection; a
# zip's LICENSE.txt without one notice its map asks for, and a map with an
# object whose terms no one has looked up.
checks=$source_dir/tools/package-checks
mkdir -p "$work/build1" "$work/build2"
for f in gauss-slipv_1.0.0-1_amd64.deb gauss-slipv_1.0.0.orig.tar.gz gauss-slipv_1.0.0-1_amd64.changes; do
  echo "$f" >"$work/build1/$f"
  echo "$f" >"$work/build2/$f"
done
echo "another build's folder" >>"$work/build2/gauss-slipv_1.0.0-1_amd64.changes"
accepts "two builds' comparison, the same files" "$checks" same-bytes "$work/build1" "$work/build2" '*.deb' '*.orig.tar.gz'
rejects "two builds' comparison, a kind never made" "no *.zip among" \
  "$checks" same-bytes "$work/build1" "$work/build2" '*.deb' '*.zip'
echo changed >>"$work/build2/gauss-slipv_1.0.0-1_amd64.deb"
rejects "two builds' comparison, a differing package" "gauss-slipv_1.0.0-1_amd64.deb differs" \
  "$checks" same-bytes "$work/build1" "$work/build2" '*.deb'
rm "$work/build2/gauss-slipv_1.0.0-1_amd64.deb"
rejects "two builds' comparison, a package made once" "different files" \
  "$checks" same-bytes "$work/build1" "$work/build2" '*.deb'
printf '#include <cstdio>\n#include <cstring>\nint main(int argc, char **argv) { char b[64]; std::strncpy(b, argc > 1 ? argv[1] : "x", sizeof b - 1); b[63] = 0; std::puts(b); }\n' >"$work/hardened.cpp"
hardened() { "$cxx" -O2 -fstack-protector-strong -fPIE -pie -Wl,-z,relro -Wl,-z,now "$@" "$work/hardened.cpp" -o "$work/hardened"; }
hardened && accepts "hardening, every protection" "$checks" hardened "$work/hardened"
for case in "-no-pie|Position Independent Executable" "-fno-stack-protector|Stack protected" \
  "-Wl,-z,norelro|Read-only relocations" "-Wl,-z,lazy|Immediate binding"; do
  hardened "${case%%|*}" && rejects "hardening, built ${case%%|*}" "lacks: ${case#*|}" "$checks" hardened "$work/hardened"
done
cat >"$work/program.map" <<'MAP'
Archive member included to satisfy reference by file (symbol)

/usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++.a(string-inst.o)
                              CMakeFiles/Gauss-SlipV.dir/objects.a(Gauss-SlipV.cpp.obj) (_ZNSsC1Ev)
/usr/x86_64-w64-mingw32/lib/libmingwex.a(lib64_libmingwex_a-gdtoa.o)
                              /usr/x86_64-w64-mingw32/lib/libmingwex.a(lib64_libmingwex_a-mingw_pformat.o) (__gdtoa)
/usr/x86_64-w64-mingw32/lib/libmingwex.a(lib64_libmingwex_a-mingw_pformat.o)
                              libtextio.a(console.cpp.obj) (__mingw_pformat)

Linker script and memory map

LOAD /usr/x86_64-w64-mingw32/lib/crt2.o
LOAD CMakeFiles/Gauss-SlipV.dir/objects.a
MAP
"$source_dir/tools/windows-notices" "$work/program.map" --write "$work/LICENSE.txt"
accepts "notices, every one the map asks for" "$checks" notices "$work/program.map" "$work/LICENSE.txt"
# Each notice taken out in turn: the GCC runtime's, the MinGW-w64
# runtime's, gdtoa's (Lucent) and the printf family's.
for notice in gcc-runtime mingw-w64 lucent keith-marshall; do
  /usr/bin/python3 - "$source_dir/packaging/windows/LICENSES/$notice.txt" "$work/LICENSE.txt" "$work/dropped.txt" <<'PY'
import sys
notice, whole = (open(p, encoding="utf-8").read() for p in sys.argv[1:3])
out = sys.argv[3]
words = " ".join(whole.split())
assert " ".join(notice.split()) in words, "the notice is not in the LICENSE written"
open(out, "w").write(words.replace(" ".join(notice.split()), ""))
PY
  rejects "notices, $notice's taken out" "lacks the notices of $notice" "$checks" notices "$work/program.map" "$work/dropped.txt"
done
sed 's|libstdc++.a(string-inst.o)|libz.a(inflate.o)|' "$work/program.map" >"$work/unknown.map"
rejects "notices, a library whose terms no one looked up" "no terms known for libz.a(inflate.o)" \
  "$source_dir/tools/windows-notices" "$work/unknown.map" --write "$work/LICENSE-unknown.txt"

echo "$failures failed"
((failures == 0))
