#!/bin/bash
# Recreates the benchmark image set: eight images from two photographs that
# Debian ships, so that two machines benchmark the same bytes (compare the
# printed sums), two huge palette images and a huge 16-bit RGBA one written
# here byte by byte.
#
#   bench/make_images.sh [OUTPUT_DIR]     default: the set's place, as in
#                                         bench/image_set.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=image_set.sh
. "$here/image_set.sh"
out=${1:-$bench_images}
backgrounds=/usr/share/backgrounds
sunset=$backgrounds/sunset_by_Aitzol_Berasategi.jpg
dragonfly=$backgrounds/Dragonfly_by_Bolly.jpg
# /usr/local/bin may hold a stand-in called convert: always the Debian one.
convert=/usr/bin/convert

# Every file gets -strip, so no time stamp or profile makes two runs differ.
make_photos() {
  local tmp=$out/.tmp
  mkdir -p "$tmp"
  # The master: resized once in 16-bit precision, so rgb16 has real low bits.
  "$convert" "$sunset" -depth 16 -resize 4242x2828 -strip "PNG48:$tmp/master16.png"
  "$convert" "$tmp/master16.png" -strip "PNG48:$out/rgb16.png"
  "$convert" "$tmp/master16.png" -depth 8 -strip "PNG24:$out/rgb8.png"
  "$convert" "$dragonfly" -depth 16 -resize 4000x3000 -depth 8 -strip "PNG24:$out/leaves8.png"
  # Alpha ramp: 255 on the top row down to 0 on the bottom row.
  "$convert" "$out/rgb8.png" \( -size 4242x2828 gradient:white-black \) \
    -alpha off -compose CopyOpacity -composite -depth 8 -strip "PNG32:$out/rgba8.png"
  "$convert" "$tmp/master16.png" -colorspace Gray -depth 8 -strip \
    -define png:color-type=0 -define png:bit-depth=8 "$out/grey8.png"
  "$convert" "$out/rgb8.png" -dither FloydSteinberg -colors 256 -strip "PNG8:$out/pal8.png"
  "$convert" "$out/rgb8.png" -interlace PNG -strip "PNG24:$out/adam7.png"
  "$convert" "$out/rgb8.png" -gravity center -crop 256x256+0+0 +repage -strip "PNG24:$out/small.png"
  rm -rf "$tmp"
}

# The huge images, written here byte by byte.
make_huge() {
  /usr/bin/python3 - "$out" <<'PY'
import random, struct, sys, zlib
def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
def header(side, depth, colour_type):
    ihdr = struct.pack(">IIBBBBB", side, side, depth, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)

# 16384 x 16384 pixels of a 1-bit palette, with a half-transparent entry and
# without: 56 KB of input, 256 MiB decoded, 2 GiB and 1.5 GiB of 16-bit
# filtered rows out.
side = 16384
rows = zlib.compress((b"\0" + b"\x0f" * (side // 8)) * side, 9)
for name, trns in (("huge-alpha", b"\x80"), ("huge-opaque", None)):
    png = header(side, 1, 3) + chunk(b"PLTE", bytes([200, 100, 50, 10, 20, 30]))
    if trns:
        png += chunk(b"tRNS", trns)
    png += chunk(b"IDAT", rows) + chunk(b"IEND", b"")
    open(f"{sys.argv[1]}/{name}.png", "wb").write(png)

# 6000 x 6000 pixels of 16-bit RGBA whose high bytes are smooth and low
# bytes noise, never opaque: 288 MB of filtered rows, past the budget of
# the whole-stream path, which compress about as hard as a photo's.
side = 6000
noise = random.Random(31)
red = bytes(x * 256 // side for x in range(side))
blue = bytes((x // 3 + 40) % 256 for x in range(side))
alpha = bytes(128 + x % 64 for x in range(side))
deflate = zlib.compressobj(1)
idat = []
for y in range(side):
    high = bytearray(4 * side)
    high[0::4], high[1::4], high[2::4], high[3::4] = red, bytes([y * 256 // side]) * side, blue, alpha
    row = bytearray(8 * side)
    row[0::2], row[1::2] = high, noise.randbytes(4 * side)
    idat.append(deflate.compress(b"\0" + row))
idat.append(deflate.flush())
png = header(side, 16, 6) + chunk(b"IDAT", b"".join(idat)) + chunk(b"IEND", b"")
open(f"{sys.argv[1]}/huge-rgba16.png", "wb").write(png)
PY
}

# Colour type, bit depth, interlace and size straight from each IHDR.
verify_set() {
  /usr/bin/python3 - "$out" <<'PY'
import struct, sys, os
want = {  # name: (width, height, depth, colour type, interlace)
    "rgb8": (4242, 2828, 8, 2, 0), "leaves8": (4000, 3000, 8, 2, 0),
    "rgba8": (4242, 2828, 8, 6, 0), "rgb16": (4242, 2828, 16, 2, 0),
    "grey8": (4242, 2828, 8, 0, 0), "pal8": (4242, 2828, 8, 3, 0),
    "adam7": (4242, 2828, 8, 2, 1), "small": (256, 256, 8, 2, 0),
    "huge-alpha": (16384, 16384, 1, 3, 0), "huge-opaque": (16384, 16384, 1, 3, 0),
    "huge-rgba16": (6000, 6000, 16, 6, 0),
}
bad = 0
for name, expect in want.items():
    with open(os.path.join(sys.argv[1], name + ".png"), "rb") as f:
        head = f.read(33)
    w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", head[16:29])
    got = (w, h, depth, ctype, interlace)
    if head[12:16] != b"IHDR" or got != expect:
        print(f"{name}: got {got}, want {expect}", file=sys.stderr)
        bad = 1
sys.exit(bad)
PY
}

"$here/../tools/install-deps" pictures
mkdir -p "$out"
make_photos
make_huge
verify_set
names=("${bench_image_names[@]}" "${bench_huge_names[@]}")
(cd "$out" && sha256sum "${names[@]/%/.png}")
