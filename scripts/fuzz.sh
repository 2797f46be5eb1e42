#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into build-fuzz/ (or $TEVRA_FUZZ_BUILD_DIR)
# and runs each of them for SECONDS (default 30), all at once, on inputs of up to 12 KB
# (several E10B/AXE blocks, the whole head the detection reads). Fails on any finding;
# a crashing input is left as crash-* in the harness's folder under the build folder.
# Nothing is left in /dev/shm.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TEVRA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-30}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTEVRA_BUILD_FUZZ=ON -DTEVRA_BUILD_GUI=OFF -DTEVRA_BUILD_TESTS=OFF -DTEVRA_BUILD_BENCH=OFF >/dev/null
if ! cmake --build "$build" --target fuzz_all -j "${TEVRA_FUZZ_JOBS:-4}" >"$build/fuzz-build.log" 2>&1; then
  cat "$build/fuzz-build.log" >&2
  exit 1
fi

harnesses=()
for exe in "$build"/fuzz/*_fuzz; do
  [ -x "$exe" ] && harnesses+=("$exe")
done
if [ "${#harnesses[@]}" -eq 0 ]; then
  echo "fuzz: no harness built in $build/fuzz" >&2
  exit 1
fi

# Seeds: the head of a small generated month, when the regular build has tevra-sample.
harness_of() {
  case "$1" in
    EWSD) echo ewsd_fuzz ;; E10B) echo e10b_fuzz ;; OCB) echo ocb_fuzz ;; CDOT) echo cdot34_fuzz ;;
    CDOT38) echo cdot38_fuzz ;; AXE) echo axe_fuzz ;; 5ESS) echo five_ess_fuzz ;;
  esac
}
sample="${TEVRA_BUILD_DIR:-$root/build}/tools/tevra-sample"
if [ -x "$sample" ]; then
  seeds="$build/fuzz-seeds"
  rm -rf "$seeds"
  "$sample" cdr --out "$seeds" --records 40 | while IFS=$'\t' read -r type _ path; do
    [ -f "$path" ] || continue
    for name in "$(harness_of "$type")" detect_fuzz; do
      mkdir -p "$build/fuzz-runs/$name/corpus"
      head -c 12288 "$path" >"$build/fuzz-runs/$name/corpus/seed-$(basename "$path")"
    done
  done
fi

# The harnesses write their inputs into one scratch folder in memory, removed at the end
# of the run whatever happens (a crashing harness cannot remove its own).
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm="${TMPDIR:-/tmp}"
scratch="$(mktemp -d "$shm/tevra-fuzz-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

pids=()
for exe in "${harnesses[@]}"; do
  name="$(basename "$exe")"
  work="$build/fuzz-runs/$name"
  mkdir -p "$work/corpus"
  (cd "$work" && TEVRA_FUZZ_SCRATCH="$scratch/$name" "$exe" corpus -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=12288 -len_control=0 \
      -print_final_stats=0 >"$work/output.txt" 2>&1) &
  pids+=("$!:$name")
done

failed=0
for entry in "${pids[@]}"; do
  pid="${entry%%:*}"
  name="${entry#*:}"
  if wait "$pid"; then
    echo "fuzz: $name clean for ${seconds}s"
  else
    echo "fuzz: $name FOUND A FAULT, see $build/fuzz-runs/$name/output.txt" >&2
    tail -n 30 "$build/fuzz-runs/$name/output.txt" >&2
    failed=1
  fi
done
exit "$failed"
