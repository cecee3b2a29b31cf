#!/usr/bin/env bash
# Installs the build into a temporary prefix, uses it from there as a user
# would (use_installed.sh), and checks that each command has its manual page.
#   installed_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

source=$(cd "$(dirname "$0")/.." && pwd)
cmake --install "$build" --prefix "$work/prefix" >/dev/null
# The companion as a Python package, by pip into a virtual environment that
# sees the system's NumPy and matplotlib, offline; from a copy of what it
# builds from, so that the build leaves nothing in the checkout.
mkdir "$work/src"
cp -r "$source/pyproject.toml" "$source/plot" "$work/src/"
rm -rf "$work/src/plot/__pycache__" "$work/src/plot/"*.egg-info
pip_install() {
  /usr/bin/python3 -m venv --system-site-packages "$1"
  "$1/bin/python3" -m pip install --quiet --no-index --no-build-isolation "${@:2}" ||
    fail "pip install ${*:2} failed: python3-venv, python3-pip, python3-setuptools and python3-wheel are needed (tools/install-deps)"
}
pip_install "$work/venv" "$work/src"
"$(dirname "$0")/use_installed.sh" "$work/prefix" "$work/venv"
# In editable mode for development: the commands run the source itself.
pip_install "$work/editable" -e "$work/src"
ran_from=$("$work/editable/bin/python3" -c 'import gsv_read.commands as c; print(c.__file__)')
[ "$ran_from" = "$work/src/plot/gsv_read/commands.py" ] || fail "the editable install runs $ran_from"
"$work/editable/bin/gsv-csv" --version | grep -q "^gsv-csv " || fail "the editable install's gsv-csv does not run"
for page in Gauss-SlipV gsv-plot gsv-csv; do
  man=$work/prefix/share/man/man1/$page.1.gz
  [ -s "$man" ] || fail "no manual page for $page"
  gzip -dc "$man" | grep -q "^\.TH" || fail "the manual page for $page is not one"
done
# Nothing Debian-only in another prefix; the licence as it stands.
[ -e "$work/prefix/share/lintian" ] && fail "lintian's overrides installed outside the Debian package"
[ -e "$work/prefix/share/doc/gauss-slipv/changelog.gz" ] && fail "Debian's changelog installed outside the Debian package"
cmp -s "$work/prefix/share/doc/gauss-slipv/LICENSE" "$(dirname "$0")/../LICENSE" || fail "the licence is not installed"
echo "installed: the companion by pip (and editable), every command has its manual page, the licence and nothing Debian-only"
