#!/usr/bin/env bash
# Checks the naming of the project's own code with clang-tidy's
# readability-identifier-naming (.clang-tidy at the root says the rules and
# the fixed names that are kept verbatim).
#   scripts/tidy.sh           check; exit 1 on any name outside the rules
# Uses the compile commands of build/ (configured first when missing). The
# serial library (src/serial, src/serial_dialog, tests/serial) and the
# emulator (tools/radio_sim) are left to their own checks.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=scripts/lib.sh
source scripts/lib.sh

readonly BUILD=${VARNEL_TIDY_BUILD:-build}
if [[ ! -f "$BUILD/compile_commands.json" ]]; then
  varnel_configure "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi

mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- \
  'src/*.cpp' 'tests/*.cpp' 'bench/channel_table/*.cpp' 'bench/engine/*.cpp' |
  grep -vE '^(src/serial/|src/serial_dialog/|tests/serial/|tests/serial_dialog/)')

status=0
# The compile commands carry GCC's warning options; clang passes over them.
run-clang-tidy -quiet -j 2 -p "$BUILD" -extra-arg=-Wno-unknown-warning-option \
  "${sources[@]}" 2>&1 | sed -E 's/\x1b\[[0-9;]*m//g' >"$BUILD/tidy.log" || status=$?
grep -E '^/.*(warning|error):' "$BUILD/tidy.log" | sort -u || true
if grep -qE '(warning|error):' "$BUILD/tidy.log"; then
  status=1
fi
if [[ $status -ne 0 ]]; then
  echo "naming check failed (details in $BUILD/tidy.log)"
  exit 1
fi
echo "naming check passed for ${#sources[@]} sources"
