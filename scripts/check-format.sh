#!/usr/bin/env bash
# Checks the layout of every C++ file in git against .clang-format (and the nearer
# .clang-format of its folder) with `clang-format --dry-run -Werror`, and names each
# file that clang-format would change.
#
#   scripts/check-format.sh [--enforce] [FILE...]
# Without --enforce (or TEVRA_FORMAT_ENFORCE=1) it only reports and succeeds; with it,
# any such file fails the check. Without FILEs it checks the whole tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
enforce="${TEVRA_FORMAT_ENFORCE:-0}"
if [ "${1:-}" = --enforce ]; then
  enforce=1
  shift
fi
cd "$root"
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
command -v clang-format >/dev/null || { echo "format: clang-format not found (package clang-format)" >&2; exit 1; }

unformatted=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -eq 0 ]; then
  echo "format: ${#files[@]} files, all as .clang-format lays them out"
  exit 0
fi
printf 'format: %s\n' "${unformatted[@]/%/ differs from its .clang-format layout (clang-format -i fixes it)}" >&2
echo "format: ${#unformatted[@]} of ${#files[@]} files differ" >&2
[ "$enforce" = 1 ] && exit 1
echo "format: reported only; TEVRA_FORMAT_ENFORCE=1 makes it fail" >&2
exit 0
