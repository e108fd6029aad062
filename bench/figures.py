"""What one run of bench/run.sh measured, read back from its raw results:
the programs, the peers and the pairs that no speed target compares, and the
figures that the tables, the chart and the targets share."""
import glob
import json
import os
import statistics
import struct
from dataclasses import dataclass

OURS = ("negate", "tintwrap")
PEERS = ("imagemagick", "graphicsmagick", "vips", "vips-1", "netpbm", "pillow")
# The peers that use zlib with libpng's adaptive row filters, as ours filters.
FILTERING_PEERS = ("imagemagick", "graphicsmagick", "netpbm", "pillow")
# Each peer once, libvips with the faster of its two thread settings.
COMPARED_PEERS = ("imagemagick", "graphicsmagick", "vips", "netpbm", "pillow")
LABEL = {
    "negate": "negate",
    "tintwrap": "tintwrap",
    "imagemagick": "ImageMagick `convert`",
    "graphicsmagick": "GraphicsMagick `gm convert`",
    "vips": "libvips `vips invert` (threads)",
    "vips-1": "libvips, VIPS_CONCURRENCY=1",
    "netpbm": "netpbm `pngtopnm | pnminvert | pnmtopng`",
    "pillow": "Pillow `ImageOps.invert`",
}
# Peers that write a smaller form than ours may, so no speed target applies.
EXEMPT = {
    ("pal8", "graphicsmagick"): "keeps the palette",
    ("pal8", "netpbm"): "keeps the palette",
    ("rgb16", "pillow"): "writes 8-bit",
    ("rgba8", "netpbm"): "drops alpha",
}
# Smaller forms that the targets do not exempt; the table and the check say so.
SMALLER_FORM = {
    ("pal8", peer): "writes 8-bit truecolour (ours: 16-bit)"
    for peer in ("imagemagick", "vips", "vips-1", "pillow")
}
PHOTOS = ("rgb8", "leaves8")
COLOUR_TYPE = {0: "greyscale", 2: "truecolour", 3: "palette", 4: "grey+alpha", 6: "truecolour+alpha"}
MIB = 1024 * 1024


@dataclass(frozen=True)
class Results:
    images: list  # one entry a timed image, from load_image
    huge: list  # one entry a huge image, from load_huge
    ended: float  # when the last image's timings were written, in seconds since the epoch


def ihdr(path):
    with open(path, "rb") as f:
        head = f.read(29)
    width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", head[16:29])
    return width, height, depth, colour_type, interlace


def key_values(path):
    with open(path) as f:
        return dict(pair.split("=") for pair in f.read().split())


def read_limit(out, program):
    """Sizes from the round that ran zlib too, the median of every round's times."""
    limit, times = {}, []
    for path in sorted(glob.glob(os.path.join(out, program + ".limit*"))):
        fields = key_values(path)
        times += [float(t) for t in fields.pop("libdeflate6_runs_ms").split(",")]
        limit.update({key: float(value) for key, value in fields.items()})
    limit["libdeflate6_ms"] = statistics.median(times)
    return limit


def load_image(images, results, name):
    out = os.path.join(results, name)
    times = {}
    for path in sorted(glob.glob(os.path.join(out, "round*.json"))):
        with open(path) as f:
            for result in json.load(f)["results"]:
                times.setdefault(result["command"], []).extend(result["times"])
    entry = {"name": name, "input": os.path.join(images, name + ".png"), "programs": {}}
    for program in OURS + PEERS:
        with open(os.path.join(out, program + ".rss")) as f:
            rss_kib = int(f.read().split()[-1])
        entry["programs"][program] = {
            "seconds": statistics.median(times[program]),
            "runs": len(times[program]),
            "bytes": os.path.getsize(os.path.join(out, program + ".png")),
            "rss": rss_kib * 1024,
        }
    for program in OURS:
        entry["programs"][program]["limit"] = read_limit(out, program)
    entry["output_depth"] = ihdr(os.path.join(out, "negate.png"))[2]
    entry["decoded_bytes"] = int(key_values(os.path.join(out, "decoded"))["decoded_bytes"])
    return entry


def load_huge(results):
    """The huge-image runs of the batch section, where it ran."""
    huge = []
    for path in sorted(glob.glob(os.path.join(results, "batch", "huge-*.status"))):
        name = os.path.basename(path).removesuffix(".status")
        with open(path) as f:
            status = int(f.read())
        with open(os.path.join(results, "batch", name + ".time")) as f:
            fields = f.read().split()
        seconds, kib = (float(fields[-2]), int(fields[-1])) if status == 0 else (0, 0)
        huge.append({"name": name, "status": status, "seconds": seconds, "rss": kib * 1024})
    return huge


def load(images, results, names):
    timings = [path for name in names for path in glob.glob(os.path.join(results, name, "round*.json"))]
    ended = max(map(os.path.getmtime, timings), default=0)
    return Results([load_image(images, results, name) for name in names], load_huge(results), ended)


def ours_seconds(entry):
    """The slower of the two programs stands for ours in every comparison."""
    return max(entry["programs"][p]["seconds"] for p in OURS)


def vips_best(entry):
    return min(entry["programs"][p]["seconds"] for p in ("vips", "vips-1"))


def compressor_ratio(program):
    return program["seconds"] * 1000 / program["limit"]["libdeflate6_ms"]


def duration(seconds):
    """A time as the check prints it: milliseconds below a tenth of a second."""
    return f"{seconds * 1000:.1f} ms" if seconds < 0.1 else f"{seconds:.3f} s"
