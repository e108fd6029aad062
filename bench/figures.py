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
    stages: dict  # stage name (BM_ left out) to its median ms, from load_stages
    startup: dict  # program to ours and the earlier build's seconds on the icon, from load_startup


def ihdr(path):
    with open(path, "rb") as f:
        head = f.read(29)
    width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", head[16:29])
    return width, height, depth, colour_type, interlace


def key_values_of(text):
    return dict(pair.split("=") for pair in text.split())


def key_values(path):
    with open(path) as f:
        return key_values_of(f.read())


def read_limit(out, program):
    """Sizes from the round that ran zlib too, the median of every round's times."""
    limit, times = {}, []
    for path in sorted(glob.glob(os.path.join(out, program + ".limit*"))):
        fields = key_values(path)
        times += [float(t) for t in fields.pop("libdeflate6_runs_ms").split(",")]
        limit.update({key: float(value) for key, value in fields.items()})
    limit["libdeflate6_ms"] = statistics.median(times)
    return limit


def read_memory(out, program):
    """The medians of the runs' peak resident memory (bytes) and minor faults."""
    with open(os.path.join(out, program + ".memory")) as f:
        runs = [line.split() for line in f if line.strip()]
    return {"rss": statistics.median(int(kib) for kib, _ in runs) * 1024,
            "minor_faults": statistics.median(int(faults) for _, faults in runs),
            "memory_runs": len(runs)}


def side_by_side_seconds(path):
    """The median wall times of bench/side_by_side's programs, in its order."""
    with open(path) as f:
        return [float(key_values_of(line.split(maxsplit=1)[1])["wall_ms"]) / 1000 for line in f]


def read_timings(out):
    """Every round's hyperfine results by command: wall times of each run, and
    user and system time, hyperfine's mean of a round weighted by its runs."""
    timings = {}
    for path in sorted(glob.glob(os.path.join(out, "round*.json"))):
        with open(path) as f:
            for result in json.load(f)["results"]:
                t = timings.setdefault(result["command"], {"times": [], "user": 0.0, "system": 0.0})
                t["times"].extend(result["times"])
                t["user"] += result["user"] * len(result["times"])
                t["system"] += result["system"] * len(result["times"])
    for t in timings.values():
        t["user"] /= len(t["times"])
        t["system"] /= len(t["times"])
    return timings


def load_image(images, results, name):
    out = os.path.join(results, name)
    timings = read_timings(out)
    entry = {"name": name, "input": os.path.join(images, name + ".png"), "programs": {}}
    for program in OURS + PEERS:
        t = timings[program]
        entry["programs"][program] = {
            "seconds": statistics.median(t["times"]),
            "user": t["user"],
            "system": t["system"],
            "runs": len(t["times"]),
            "bytes": os.path.getsize(os.path.join(out, program + ".png")),
            **read_memory(out, program),
        }
    for program in OURS:
        entry["programs"][program]["limit"] = read_limit(out, program)
        floor = os.path.join(out, program + ".floor")
        if os.path.exists(floor):
            ours, alone = side_by_side_seconds(floor)
            entry["programs"][program]["floor"] = {"ours": ours, "alone": alone}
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


def load_stages(results):
    """The medians of bench/stages_bench's repetitions, where it ran."""
    path = os.path.join(results, "stages.json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        benchmarks = json.load(f)["benchmarks"]
    return {b["run_name"].removeprefix("BM_"): b["real_time"]
            for b in benchmarks if b.get("aggregate_name") == "median"}


def load_startup(results):
    """Each of ours and the earlier build's same program on the icon, where
    they ran: program to its and the earlier one's median seconds."""
    startup = {}
    for program in OURS:
        path = os.path.join(results, "startup", program + ".times")
        if os.path.exists(path):
            ours, earlier = side_by_side_seconds(path)
            startup[program] = {"ours": ours, "earlier": earlier}
    return startup


def load(images, results, names):
    timings = [path for name in names for path in glob.glob(os.path.join(results, name, "round*.json"))]
    ended = max(map(os.path.getmtime, timings), default=0)
    return Results([load_image(images, results, name) for name in names], load_huge(results), ended,
                   load_stages(results), load_startup(results))


def ours_seconds(entry):
    """The slower of the two programs stands for ours in every comparison."""
    return max(entry["programs"][p]["seconds"] for p in OURS)


def vips_best(entry):
    return min(entry["programs"][p]["seconds"] for p in ("vips", "vips-1"))


def compressor_seconds(program):
    """libdeflate 6 alone on the program's rows: as a process of its own where
    that was timed (bench/run.sh times it on every image), else the
    compression call alone."""
    if "floor" in program:
        return program["floor"]["alone"]
    return program["limit"]["libdeflate6_ms"] / 1000


def whole_run_seconds(program):
    """The run that compressor_seconds is held against: beside the floor
    process, the run timed side by side with it."""
    return program["floor"]["ours"] if "floor" in program else program["seconds"]


def compressor_ratio(program):
    return whole_run_seconds(program) / compressor_seconds(program)


def duration(seconds):
    """A time as the check prints it: milliseconds below a tenth of a second."""
    return f"{seconds * 1000:.1f} ms" if seconds < 0.1 else f"{seconds:.3f} s"
