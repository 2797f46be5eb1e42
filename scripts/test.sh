#!/usr/bin/env bash
# Builds Tevra and runs the whole test suite. The database tests run against a private
# MariaDB that the suite starts on its own data folder and a free port, and stops again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$("$root/scripts/build-dir.sh" "$@")"
# Further arguments go to the configure step (scripts/build.sh), e.g. --preset ci.
"$root/scripts/build.sh" "$@"
cd "$build"
# The run is kept in ctest.log for the closing line that CI prints.
ctest --output-on-failure -j "$(nproc)" --timeout 600 2>&1 | tee ctest.log
if [ -x "$root/scripts/fuzz.sh" ]; then
  "$root/scripts/fuzz.sh" "${TEVRA_FUZZ_SECONDS:-30}"
fi
