#!/usr/bin/env bash
# Formats every C++ source of the tree with the repository's .clang-format.
#   scripts/format.sh          rewrite the files in place
#   scripts/format.sh --check  list the files that are not formatted; exit 1 if any
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=scripts/lib.sh
source scripts/lib.sh

mapfile -t sources < <(varnel_cxx_sources)
if [[ ${1:-} == --check ]]; then
  unformatted=()
  for file in "${sources[@]}"; do
    if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
      unformatted+=("$file")
    fi
  done
  if [[ ${#unformatted[@]} -gt 0 ]]; then
    echo "not formatted (run scripts/format.sh):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
  fi
  echo "all ${#sources[@]} sources formatted"
else
  clang-format -i "${sources[@]}"
fi
