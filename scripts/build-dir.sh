#!/usr/bin/env bash
# Prints the build folder for the configure arguments given: $TEVRA_BUILD_DIR when set,
# else the folder of the preset named by --preset (build-asan, build-tsan, build-nogui;
# build for ci and the default), so that a sanitizer or no-desktop build never lands in
# build/ and leaves its settings there for the next plain build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -n "${TEVRA_BUILD_DIR:-}" ]; then
  echo "$TEVRA_BUILD_DIR"
  exit 0
fi
preset=""
while [ "$#" -gt 0 ]; do
  case "$1" in
    --preset) preset="${2:-}"; shift ;;
    --preset=*) preset="${1#--preset=}" ;;
  esac
  shift
done
case "$preset" in
  asan | tsan | nogui) echo "$root/build-$preset" ;;
  *) echo "$root/build" ;;
esac
