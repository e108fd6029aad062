#!/bin/sh
# Redraws the sample image and the README's pictures of both programs' output,
# with the programs of the release build.
set -eu
cd "$(dirname "$0")/.."
python3 docs/make_sample.py
build/release/cmd/negate/negate < docs/sample.png > docs/sample-negate.png
build/release/cmd/negate/tintwrap < docs/sample.png > docs/sample-tintwrap.png
