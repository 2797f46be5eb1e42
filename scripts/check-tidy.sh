#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over our C++ sources with the compile
# commands of a build folder, and fails on any finding.
#
#   scripts/check-tidy.sh [--all] [BUILD_DIR]
# By default it checks the files changed since the branch left main (TEVRA_TIDY_BASE,
# default main or origin/main), each changed header through the source of its name; with
# --all (or TEVRA_TIDY_ALL=1), or when there is no such base, every source of the tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
all="${TEVRA_TIDY_ALL:-0}"
if [ "${1:-}" = --all ]; then
  all=1
  shift
fi
build="$(cd "${1:-${TEVRA_BUILD_DIR:-$root/build}}" && pwd)"
[ -f "$build/compile_commands.json" ] || { echo "tidy: no compile_commands.json in $build; build first" >&2; exit 1; }
command -v clang-tidy >/dev/null || { echo "tidy: clang-tidy not found (package clang-tidy)" >&2; exit 1; }
cd "$root"

sources=(src tests tools bench fuzz)
files=()
if [ "$all" != 1 ]; then
  base=""
  for candidate in ${TEVRA_TIDY_BASE:-} main origin/main; do
    if git rev-parse -q --verify "$candidate^{commit}" >/dev/null; then
      base="$(git merge-base "$candidate" HEAD)"
      break
    fi
  done
  if [ -z "$base" ]; then
    echo "tidy: no main to compare with; checking the whole tree"
    all=1
  else
    while read -r changed; do
      case "$changed" in
        *.cpp) candidate="$changed" ;;
        *.h) candidate="${changed%.h}.cpp" ;;
        *) continue ;;
      esac
      [ -f "$candidate" ] && files+=("$candidate")
    done < <(git diff --name-only --diff-filter=d "$base" -- "${sources[@]}"; git ls-files --others --exclude-standard -- "${sources[@]}")
  fi
fi
if [ "$all" = 1 ]; then
  mapfile -t files < <(git ls-files -- "${sources[@]/%//*.cpp}")
fi
# Only the files this build compiles (a build without the desktop has no window files).
mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u | while read -r f; do
  [ -n "$f" ] && grep -qF "\"$root/$f\"" "$build/compile_commands.json" && echo "$f"; done)
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no source changed"
  exit 0
fi
jobs="$("$root/scripts/jobs.sh")"
echo "tidy: ${#files[@]} files, $jobs at a time"
log="$build/clang-tidy.log"
status=0
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  grep -E '(warning|error):' "$log" | grep -v 'warnings generated' >&2 || cat "$log" >&2
  echo "tidy: findings in $(grep -cE '(warning|error):' "$log") places; see $log" >&2
  exit 1
fi
echo "tidy: clean"
