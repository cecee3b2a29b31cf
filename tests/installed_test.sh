#!/usr/bin/env bash
# Installs the build into a temporary prefix, uses it from there as a user
# would (use_installed.sh), and checks that each command has its manual page.
#   installed_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
"$(dirname "$0")/use_installed.sh" "$work/prefix"
for page in Gauss-SlipV gsv-plot gsv-csv; do
  man=$work/prefix/share/man/man1/$page.1.gz
  [ -s "$man" ] || fail "no manual page for $page"
  gzip -dc "$man" | grep -q "^\.TH" || fail "the manual page for $page is not one"
done
# Nothing Debian-only in another prefix; the licence as it stands.
[ -e "$work/prefix/share/lintian" ] && fail "lintian's overrides installed outside the Debian package"
[ -e "$work/prefix/share/doc/gauss-slipv/changelog.gz" ] && fail "Debian's changelog installed outside the Debian package"
cmp -s "$work/prefix/share/doc/gauss-slipv/LICENSE" "$(dirname "$0")/../LICENSE" || fail "the licence is not installed"
echo "installed: every command has its manual page, the licence and nothing Debian-only"
