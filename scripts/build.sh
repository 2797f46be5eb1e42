#!/usr/bin/env bash
# Installs what is missing, configures and builds Tevra into build/ (the preset's own
# folder for asan, tsan and nogui; $TEVRA_BUILD_DIR when set, see scripts/build-dir.sh)
# with as many compile jobs as the cores and the memory carry (scripts/jobs.sh). Further
# arguments go to cmake's configure step (e.g. --preset asan).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$("$root/scripts/build-dir.sh" "$@")"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${TEVRA_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
# TEVRA_BUILD_TARGETS (names, space-separated) builds only those targets.
targets=()
for target in ${TEVRA_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j "$("$root/scripts/jobs.sh")" "${targets[@]}"
