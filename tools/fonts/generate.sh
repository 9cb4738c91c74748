#!/usr/bin/env bash
# Regenerates the print engine's glyph sets in src/print_engine/fonts/
# from DejaVu Sans Mono with FreeType (packages fonts-dejavu-core and
# libfreetype-dev). The build itself needs neither: the generated sources
# are committed.
#   tools/fonts/generate.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."

font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
out=${1:-src/print_engine/fonts}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

c++ -std=c++17 -O2 -Wall -Wextra $(pkg-config --cflags freetype2) \
    tools/fonts/make_font_sets.cc -o "$work/make_font_sets" $(pkg-config --libs freetype2)
"$work/make_font_sets" "$font" "$out"
