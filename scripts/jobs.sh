#!/usr/bin/env bash
# Prints how many compile jobs this machine carries: one per core, and no more than one
# per 2 GB of memory available (a job of the window code takes up to 2 GB; with more
# jobs than that the compiler is killed for lack of memory). TEVRA_JOBS overrides both.
set -euo pipefail
if [ -n "${TEVRA_JOBS:-}" ]; then
  echo "$TEVRA_JOBS"
  exit 0
fi
cores="$(nproc)"
availableKb="$(sed -n 's/^MemAvailable: *\([0-9]*\) kB$/\1/p' /proc/meminfo 2>/dev/null || true)"
jobs="$cores"
if [ -n "$availableKb" ]; then
  byMemory=$((availableKb / (2 * 1024 * 1024)))
  [ "$byMemory" -lt "$jobs" ] && jobs="$byMemory"
fi
[ "$jobs" -lt 1 ] && jobs=1
echo "$jobs"
