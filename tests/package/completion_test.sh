#!/usr/bin/env bash
# The bash completion against the built programs: commands, a command's options, the
# months and file names, each as Tab offers them.
#
#   completion_test.sh COMPLETION_FILE PROGRAM_DIR GUI(ON|OFF)
set -uo pipefail
completion="$1" programs="$2" gui="$3"
export PATH="$programs:$PATH"
# shellcheck source=/dev/null
source "$completion"
failures=0
# expect FUNCTION "EXPECTED WORDS" WORD...: Tab after the last WORD offers exactly EXPECTED.
expect() {
  local function="$1" expected="$2"
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$function"
  local offered="${COMPREPLY[*]}"
  if [ "$offered" != "$expected" ]; then
    echo "FAIL: [$*] offers '$offered', not '$expected'" >&2
    failures=$((failures + 1))
  fi
}
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
touch "$folder/jan09.ewsd"

expect _tevra "make-cdr" tevra ma
expect _tevra "update-cug update-filter" tevra upd
expect _tevra "--help --version" tevra --
expect _tevra "--month" tevra make-cdr --mo
expect _tevra "JAN JUN JUL" tevra make-cdr --month J
expect _tevra "--repair" tevra check-tables --rep
expect _tevra "verify-ca verify-identity" tevra query --ssl-mode verify
# update-cug's month is YYYY-MM: the last twelve, this month first, no month names.
expect _tevra "$(date +%Y-%m)" tevra update-cug --month "$(date +%Y-%m)"
COMP_WORDS=(tevra update-cug --month "")
COMP_CWORD=3
COMPREPLY=()
_tevra
if [ "${#COMPREPLY[@]}" -ne 12 ] || [ "${COMPREPLY[0]}" != "$(date +%Y-%m)" ] \
  || printf '%s\n' "${COMPREPLY[@]}" | grep -qvE '^[0-9]{4}-(0[1-9]|1[0-2])$'; then
  echo "FAIL: update-cug --month offers '${COMPREPLY[*]}'" >&2
  failures=$((failures + 1))
fi
expect _tevra "general special" tevra update-filter --type ""
expect _tevra "All\\ Calls" tevra make-cdr --dump A
expect _tevra "STD\\ Calls\\ Only STD\\ and\\ \\'9\\'\\ Level\\ Calls" tevra make-cdr --dump S
expect _tevra "$(date +%Y)" tevra audit --year "$(date +%Y)"
expect _tevra "" tevra export --table "$folder/"
expect _tevra "" tevra select-cdr --months j
expect _tevra "$folder/jan09.ewsd" tevra extract "$folder/jan"
if [ "$gui" = ON ]; then
  expect _tevra_gui "--write-icon --work-dir" tevra-gui --w
  expect _tevra_gui "$folder/jan09.ewsd" tevra-gui --write-icon "$folder/jan"
fi
[ "$failures" -eq 0 ] || exit 1
echo "completion: all cases pass"
