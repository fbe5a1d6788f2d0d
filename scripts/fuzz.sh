#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, each for a fixed time, starting from
# its checked-in seeds (fuzz/corpus/<target>) and what earlier runs of the
# same build found (<build>/fuzz-corpus/<target>).
#
#   scripts/fuzz.sh [--build DIR] [--time SECONDS] [--jobs N] [TARGET...]
#
#   --build DIR     the fuzz build (default build-fuzz), configured with
#                   -DVARNEL_BUILD_FUZZ=ON and built; scripts/test.sh does both
#   --time SECONDS  time of each target (default 30)
#   --jobs N        targets run side by side (default 2)
#   TARGET...       only these targets (default: every *_fuzzer of the build)
#
# A crash, a leak, a sanitizer report or a time-out fails the run: the script
# prints the end of the target's log, the reproducer's path, its bytes in hex
# and in base64, and exits 1. Replay a reproducer with
#   <build>/fuzz/<target> <file>
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=build-fuzz
seconds=30
jobs=2
targets=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --time) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h | --help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

if [[ ${#targets[@]} -eq 0 ]]; then
  for binary in "$build"/fuzz/*_fuzzer; do
    [[ -x $binary ]] && targets+=("$(basename "$binary")")
  done
fi
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "fuzz.sh: no fuzz targets in $build/fuzz (configure with -DVARNEL_BUILD_FUZZ=ON and build)" >&2
  exit 1
fi

# A single input that runs longer than this is a hang.
readonly INPUT_TIMEOUT=20
readonly RSS_LIMIT_MB=2048

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for symbolizer in /usr/lib/llvm-14/bin/llvm-symbolizer "$(command -v llvm-symbolizer || true)"; do
  if [[ -x $symbolizer ]]; then
    export ASAN_SYMBOLIZER_PATH=$symbolizer
    break
  fi
done
# The profile targets write files: a memory file system keeps them quick.
scratch_root=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && scratch_root=/dev/shm
scratch=$(mktemp -d "$scratch_root/varnel-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# run_target <target>: one run; its log and status go to the scratch directory.
run_target() {
  local target=$1
  local binary=$build/fuzz/$target
  local corpus=$build/fuzz-corpus/$target
  local artifacts=$build/fuzz-artifacts/$target
  local log=$scratch/$target.log
  local options=()
  mkdir -p "$corpus" "$artifacts" "$scratch/$target.tmp"
  [[ -f fuzz/$target.dict ]] && options+=("-dict=fuzz/$target.dict")
  local seeds=()
  [[ -d fuzz/corpus/$target ]] && seeds+=("fuzz/corpus/$target")
  local status=0
  TMPDIR=$scratch/$target.tmp "$binary" "${options[@]}" \
    -max_total_time="$seconds" -timeout="$INPUT_TIMEOUT" -rss_limit_mb="$RSS_LIMIT_MB" \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" \
    >"$log" 2>&1 </dev/null || status=$?
  echo "$status" >"$scratch/$target.status"
}

# report <target>: the run's figures, or on failure its log and reproducer.
report() {
  local target=$1
  local log=$scratch/$target.log
  local status
  status=$(cat "$scratch/$target.status")
  local runs coverage corpus_size
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -n 1)
  coverage=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
  corpus_size=$(grep -oE 'corp: [0-9]+/[0-9]+[a-zA-Z]*' "$log" | tail -n 1 | cut -d' ' -f2)
  if [[ $status -eq 0 ]]; then
    printf '%-28s ok      %9s runs  cov %5s  corpus %s\n' "$target" "${runs:-?}" \
      "${coverage:-?}" "${corpus_size:-?}"
    return 0
  fi
  printf '%-28s FAILED  (exit status %s)\n' "$target" "$status"
  echo "---- end of $target's log"
  tail -n 80 "$log"
  local reproducer
  reproducer=$(sed -nE 's/.*Test unit written to (.*)$/\1/p' "$log" | tail -n 1)
  if [[ -n $reproducer && -f $reproducer ]]; then
    echo "---- reproducer: $reproducer ($(stat -c %s "$reproducer") bytes)"
    echo "hex:"
    od -An -v -tx1 "$reproducer" | head -n 64
    echo "base64 (recreate with: base64 -d > reproducer):"
    base64 -w 76 "$reproducer" | head -n 64
    echo "replay: $build/fuzz/$target $reproducer"
  fi
  echo "----"
  return 1
}

echo "== fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time, in $build"
for target in "${targets[@]}"; do
  if [[ ! -x $build/fuzz/$target ]]; then
    echo "fuzz.sh: no target $target in $build/fuzz" >&2
    exit 1
  fi
done

failed=0
running=0
for target in "${targets[@]}"; do
  if [[ $running -ge $jobs ]]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait || true

for target in "${targets[@]}"; do
  report "$target" || failed=$((failed + 1))
done
if [[ $failed -gt 0 ]]; then
  echo "== $failed of ${#targets[@]} fuzz targets found a fault"
  exit 1
fi
echo "== no findings in ${#targets[@]} fuzz targets"
