#!/bin/sh
# Redraws the sample image, the photograph and the README's pictures of both
# programs' output, with the programs of the release build. The photograph is
# a reduced copy of one that Debian's lomiri-wallpapers-16.04 ships under
# CC0-1.0 (tools/install-deps pictures installs it).
set -eu
cd "$(dirname "$0")/.."
python3 docs/make_sample.py
/usr/bin/convert /usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg -resize 256x144 \
  -strip PNG24:docs/photo.png
for picture in sample photo; do
  build/release/cmd/negate/negate < docs/$picture.png > docs/$picture-negate.png
  build/release/cmd/negate/tintwrap < docs/$picture.png > docs/$picture-tintwrap.png
done
