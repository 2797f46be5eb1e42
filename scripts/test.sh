#!/usr/bin/env bash
# Builds Tevra and runs the whole test suite. The database tests run against a private
# MariaDB that the suite starts on its own data folder and a free port, and stops again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TEVRA_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
if [ -x "$root/scripts/fuzz.sh" ]; then
  "$root/scripts/fuzz.sh" "${TEVRA_FUZZ_SECONDS:-30}"
fi
