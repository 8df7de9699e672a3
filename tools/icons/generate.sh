#!/usr/bin/env bash
# Draws the application icon at every size the program and its packages use, with ImageMagick.
# The 32 × 32 raw RGBA file is the window icon compiled into the host. Needs imagemagick and
# icnsutils; the results are committed, so the build needs neither.
set -euo pipefail
cd "$(dirname "$0")/../../icons"

draw() {  # draw SIZE OUTPUT
  local s=$1 out=$2
  convert -size "${s}x${s}" xc:none \
    -fill '#4f46e5' -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $((s / 5)),$((s / 5))" \
    -fill white \
    -draw "ellipse $((s / 2)),$((s * 45 / 100)) $((s * 30 / 100)),$((s * 22 / 100)) 0,360" \
    -draw "polygon $((s * 30 / 100)),$((s * 55 / 100)) $((s * 25 / 100)),$((s * 80 / 100)) $((s * 48 / 100)),$((s * 64 / 100))" \
    -fill '#4f46e5' \
    -draw "circle $((s * 36 / 100)),$((s * 45 / 100)) $((s * 36 / 100 + s / 24)),$((s * 45 / 100))" \
    -draw "circle $((s / 2)),$((s * 45 / 100)) $((s / 2 + s / 24)),$((s * 45 / 100))" \
    -draw "circle $((s * 64 / 100)),$((s * 45 / 100)) $((s * 64 / 100 + s / 24)),$((s * 45 / 100))" \
    "PNG32:$out"
}

draw 32 32x32.png
draw 128 128x128.png
draw 256 128x128@2x.png
draw 512 icon-512.png
convert 32x32.png -depth 8 rgba:32x32.rgba
convert icon-512.png -define icon:auto-resize=256,128,64,48,32,16 icon.ico
draw 16 icon-16.png
png2icns icon.icns icon-16.png 32x32.png 128x128.png 128x128@2x.png icon-512.png >/dev/null
rm icon-16.png
rm icon-512.png
