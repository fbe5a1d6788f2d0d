#!/usr/bin/env bash
# Renders the program's icon data/icons/varnel.svg into the PNG sizes that
# are installed beside it (data/icons/varnel-<size>.png). The PNGs are kept in
# the repository, so a build needs no SVG renderer; run this after changing
# the SVG and commit the results. Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../data/icons"

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "error: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2
  exit 1
fi
# Keep this list equal to VARNEL_ICON_SIZES in data/CMakeLists.txt.
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio varnel.svg -o "varnel-$size.png"
done
echo "rendered: $(echo varnel-*.png)"
