#!/usr/bin/env bash
# One version, the project's, in every program and manual page; the desktop program
# answers --version and --help without a display, before any window starts.
#
#   versions_test.sh PROGRAM_DIR MAN_DIR VERSION GUI(ON|OFF)
set -uo pipefail
programs="$1" pages="$2" version="$3" gui="$4"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect_version PROGRAM: its --version line ends in the project's version.
expect_version() {
  local line code
  line="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$programs/$1" --version 2>&1)"
  code=$?
  [ "$code" -eq 0 ] || fail "$1 --version exits $code: $line"
  [ "${line##* }" = "$version" ] || fail "$1 --version says '$line', not $version"
}
expect_version tevra
if [ "$gui" = ON ]; then
  expect_version tevra-gui
  help="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$programs/tevra-gui" --help 2>&1)"
  code=$?
  [ "$code" -eq 0 ] || fail "tevra-gui --help exits $code: $help"
  grep -q -- "--work-dir" <<<"$help" || fail "tevra-gui --help lists no --work-dir: $help"
fi
for page in "$pages"/*.1.gz; do
  [ -e "$page" ] || continue
  header="$(zcat "$page" | grep -m1 '^\.TH')"
  grep -qF "\"$(basename "$page" .1.gz) $version\"" <<<"$header" || fail "$(basename "$page"): '$header' lacks $version"
done
[ "$failures" -eq 0 ] || exit 1
echo "versions: $version everywhere"
