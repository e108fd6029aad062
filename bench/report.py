"""Turns the raw results of bench/run.sh into the tables, the summary, the chart
data and the PASS/MISS line of each target.

    report.py IMAGES RESULTS NAME...     table.md, summary.md, chart.dat; prints all
    report.py --update DOCUMENT PART     puts PART between DOCUMENT's markers
"""
import glob
import json
import os
import platform
import re
import statistics
import struct
import sys
import time

OURS = ("negate", "tintwrap")
PEERS = ("imagemagick", "graphicsmagick", "vips", "vips-1", "netpbm", "pillow")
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
# What the chart calls each series, in words; libvips counts with the faster
# of its two thread settings.
CHART_SERIES = (
    ("compressor", "libdeflate level 6 alone on our filtered rows: the floor for our encoder"),
    ("imagemagick", "ImageMagick: convert -negate"),
    ("graphicsmagick", "GraphicsMagick: gm convert -negate"),
    ("vips", "libvips: vips invert, the faster of default threads and one thread"),
    ("netpbm", "netpbm: pngtopnm | pnminvert | pnmtopng"),
    ("pillow", "Pillow: ImageOps.invert"),
)
CHART_KIND = {
    "small": "small photo crop",
    "rgb8": "photo",
    "leaves8": "photo",
    "rgba8": "alpha ramp",
    "rgb16": "16-bit photo",
    "grey8": "greyscale",
    "pal8": "palette",
    "adam7": "interlaced",
}
BAR = 0.13  # width of one bar (chart.gp's boxwidth); the images stand 1 apart
MIB = 1024 * 1024


def ihdr(path):
    with open(path, "rb") as f:
        head = f.read(29)
    width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", head[16:29])
    return width, height, depth, colour_type, interlace


def decoded_bytes(path):
    """Size of the decoded image our decoder holds: one stored pixel each."""
    width, height, depth, colour_type, _ = ihdr(path)
    per_pixel = {0: 1, 2: 3, 3: 1, 4: 4, 6: 4}[colour_type]
    if depth == 16:
        per_pixel *= 2
    return width * height * per_pixel


def read_limit(out, program):
    """Sizes from the round that ran zlib too, the median of every round's times."""
    limit, times = {}, []
    for path in sorted(glob.glob(os.path.join(out, program + ".limit*"))):
        with open(path) as f:
            fields = dict(pair.split("=") for pair in f.read().split())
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
    return entry


def ours_seconds(entry):
    """The slower of the two programs stands for ours in every comparison."""
    return max(entry["programs"][p]["seconds"] for p in OURS)


def vips_best(entry):
    return min(entry["programs"][p]["seconds"] for p in ("vips", "vips-1"))


def describe(entry):
    width, height, depth, colour_type, interlace = ihdr(entry["input"])
    form = f"{COLOUR_TYPE[colour_type]} {depth}" + (", Adam7" if interlace else "")
    return f"{entry['name']}: {width} x {height}, {form}"


def image_table(entry):
    programs = entry["programs"]
    ours = ours_seconds(entry)
    lines = [
        f"**{describe(entry)}**",
        "",
        "| program | wall s | ours / peer | output bytes | peak RSS MiB | note |",
        "|---|--:|--:|--:|--:|---|",
    ]
    for program in OURS:
        p = programs[program]
        limit = p["limit"]
        lines.append(
            f"| {LABEL[program]} | {p['seconds']:.3f} | | {p['bytes']:,} | {p['rss'] / MIB:.1f} | "
            f"{p['seconds'] * 1000 / limit['libdeflate6_ms']:.2f} x the compressor alone "
            f"({limit['libdeflate6_ms'] / 1000:.3f} s); IDAT {limit['idat_bytes'] / limit['zlib6_bytes'] - 1:+.1%}"
            f" vs zlib 6 ({int(limit['zlib6_bytes']):,})|"
        )
    for program in PEERS:
        p = programs[program]
        note = EXEMPT.get((entry["name"], program), "")
        note = f"exempt: {note}" if note else SMALLER_FORM.get((entry["name"], program), "")
        lines.append(
            f"| {LABEL[program]} | {p['seconds']:.3f} | {ours / p['seconds']:.2f} | {p['bytes']:,} | "
            f"{p['rss'] / MIB:.1f} | {note} |"
        )
    return lines


class Targets:
    def __init__(self):
        self.lines = []
        self.missed = 0

    def check(self, ok, text):
        self.lines.append(("PASS   " if ok else "MISS   ") + text)
        self.missed += not ok

    def note(self, kind, text):
        self.lines.append(f"{kind:<7}{text}")


def check_targets(entries):
    t = Targets()
    for e in entries:
        name, programs = e["name"], e["programs"]
        ratios = [programs[p]["seconds"] * 1000 / programs[p]["limit"]["libdeflate6_ms"] for p in OURS]
        # The small image is mostly process start; the photographs get the tighter bound.
        bound = 1.3 if name == "small" else 1.2
        t.check(
            max(ratios) <= bound,
            f"{name}: negate {ratios[0]:.2f} x, tintwrap {ratios[1]:.2f} x the compressor alone "
            f"(<= {bound} x)",
        )
    for e in entries:
        name, programs, ours = e["name"], e["programs"], ours_seconds(e)
        if name in PHOTOS:
            for peer in ("imagemagick", "graphicsmagick", "netpbm", "pillow"):
                speedup = programs[peer]["seconds"] / ours
                t.check(speedup >= 3, f"{name}: {speedup:.2f} x faster than {peer} (>= 3 x)")
            vips = vips_best(e)
            t.check(ours <= vips, f"{name}: ours {ours:.3f} s, libvips {vips:.3f} s (no slower)")
            ratio = max(programs[p]["bytes"] for p in OURS) / programs["vips"]["bytes"]
            t.check(ratio <= 0.65, f"{name}: {ratio:.3f} x the bytes of libvips (<= 0.65 x)")
        else:
            for peer in ("imagemagick", "graphicsmagick", "vips", "netpbm", "pillow"):
                peer_seconds = vips_best(e) if peer == "vips" else programs[peer]["seconds"]
                text = f"{name}: ours {ours:.3f} s, {peer} {peer_seconds:.3f} s (faster)"
                if (name, peer) in SMALLER_FORM:
                    text += f"; {peer} {SMALLER_FORM[(name, peer)]}"
                if (name, peer) in EXEMPT:
                    t.note("EXEMPT", f"{text}: {peer} {EXEMPT[(name, peer)]}")
                else:
                    t.check(ours < peer_seconds, text)
        if name == "small":
            fastest = min(PEERS, key=lambda p: programs[p]["seconds"])
            third = programs[fastest]["seconds"] / 3
            t.check(
                ours <= third,
                f"small: ours {ours * 1000:.1f} ms, a third of the fastest peer ({fastest}) "
                f"{third * 1000:.1f} ms",
            )
    for e in entries:
        decoded = decoded_bytes(e["input"])
        for program in OURS:
            p = e["programs"][program]
            limit = p["limit"]
            budget = decoded + limit["rows_bytes"] + limit["idat_bytes"] + 16 * MIB
            t.check(
                p["rss"] <= budget,
                f"{e['name']}: {program} peak RSS {p['rss'] / MIB:.1f} MiB, budget {budget / MIB:.1f} MiB",
            )
    for e in entries:
        for program in OURS:
            limit = e["programs"][program]["limit"]
            ratio = limit["idat_bytes"] / limit["zlib6_bytes"]
            text = f"{e['name']}: {program} compressed {ratio - 1:+.2%} vs zlib 6 on the same rows"
            if e["output_depth"] == 8:
                t.check(ratio <= 1.02, text + " (<= +2 %)")
            else:
                t.note("INFO", text + " (16-bit form)")
    return t


def stage_table(path):
    """The medians of bench/stages_bench's repetitions, where it ran."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        benchmarks = json.load(f)["benchmarks"]
    lines = [
        "**Stages** (`bench/stages_bench`, in memory, median of repetitions; the encoder's "
        "pieces are called as EncodePng calls them, through the negated view)",
        "",
        "| stage / image | ms |",
        "|---|--:|",
    ]
    for b in benchmarks:
        if b.get("aggregate_name") == "median":
            name = b["run_name"].removeprefix("BM_")
            lines.append(f"| {name} | {b['real_time']:.1f} |")
    return lines + [""]


def cpu_model():
    with open("/proc/cpuinfo") as f:
        match = re.search(r"model name\s*:\s*(.*)", f.read())
    return match.group(1) if match else platform.machine()


def write_report(images, results, names):
    entries = [load_image(images, results, name) for name in names]
    targets = check_targets(entries)
    runs = entries[-1]["programs"]
    header = [
        f"Measured {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())} on {cpu_model()}, one core "
        f"(taskset), medians of {runs['negate']['runs']} runs for ours and libvips and "
        f"{runs['imagemagick']['runs']} for the other peers (more on small). "
        "\"ours / peer\" is the slower of negate and tintwrap over the peer; peak RSS of a pipeline is "
        "its largest process. Made by `bench/run.sh`.",
        "",
    ]
    body = []
    for e in entries:
        body += image_table(e) + [""]
    body += stage_table(os.path.join(results, "stages.json"))
    summary = ["Targets:", "", "```"] + targets.lines + ["```"]
    with open(os.path.join(results, "table.md"), "w") as f:
        f.write("\n".join(header + body + summary) + "\n")
    with open(os.path.join(results, "summary.md"), "w") as f:
        f.write(readme_summary(entries) + "\n")
    write_chart(entries, os.path.join(results, "chart.dat"))
    print("\n".join(body))
    print("\n".join(targets.lines))
    print(f"{len(targets.lines)} targets checked, {targets.missed} missed")


def chart_seconds(entry, series):
    programs = entry["programs"]
    if series == "compressor":
        return max(programs[p]["limit"]["libdeflate6_ms"] for p in OURS) / 1000
    if series == "vips":
        return vips_best(entry)
    return programs[series]["seconds"]


def write_chart(entries, path):
    """For chart.gp: a block of image labels, then one block per series of
    bar position, time relative to ours, whether exempt, and the bar's label."""
    images = [f'{i} 0 "{e["name"]}" "{CHART_KIND.get(e["name"], "")}"' for i, e in enumerate(entries)]
    blocks = ["\n".join(['"image" x none name kind'] + images)]
    for n, (series, title) in enumerate(CHART_SERIES):
        offset = (n - (len(CHART_SERIES) - 1) / 2) * BAR
        rows = [f'"{title}" x relative exempt label']
        for i, e in enumerate(entries):
            relative = chart_seconds(e, series) / ours_seconds(e)
            exempt = (e["name"], series) in EXEMPT
            label = f"{relative:.1f}" + (" exempt" if exempt else "")
            rows.append(f'{i + offset:.3f} {relative:.4f} {int(exempt)} "{label}"')
        blocks.append("\n".join(rows))
    with open(path, "w") as f:
        f.write("\n\n\n".join(blocks) + "\n")


def span(values, form):
    low, high = min(values), max(values)
    return form.format(low) if form.format(low) == form.format(high) else (
        form.format(low) + " to " + form.format(high))


def readme_summary(entries):
    """One paragraph on the photographs for the README."""
    photos = [e for e in entries if e["name"] in PHOTOS]
    if not photos:
        return "No photograph was benchmarked in this run."
    slow = [e["programs"][p]["seconds"] / ours_seconds(e) for e in photos
            for p in ("imagemagick", "graphicsmagick", "netpbm", "pillow")]
    vips = [vips_best(e) / ours_seconds(e) for e in photos]
    vips_size = [e["programs"]["vips"]["bytes"] / max(e["programs"][p]["bytes"] for p in OURS)
                 for e in photos]
    return (
        f"Measured {time.strftime('%Y-%m-%d', time.gmtime())} on {cpu_model()}, one core. On the "
        f"12-megapixel photographs ({', '.join(e['name'] for e in photos)}) the slower of our "
        f"two programs takes "
        f"{span([ours_seconds(e) for e in photos], '{:.1f}')} s; ImageMagick, GraphicsMagick, "
        f"netpbm and Pillow take {span(slow, '{:.1f}')} times as long, libvips "
        f"{span(vips, '{:.1f}')} times as long, and libvips' files are "
        f"{span(vips_size, '{:.1f}')} times the size of ours."
    )


def update(document, part, name="benchmark"):
    """Replaces what stands between the markers <!-- NAME:begin --> and <!-- NAME:end -->."""
    begin, end = f"<!-- {name}:begin -->", f"<!-- {name}:end -->"
    with open(document) as f:
        text = f.read()
    with open(part) as f:
        new = f.read()
    start, stop = text.find(begin), text.find(end)
    if start < 0 or stop < start:
        sys.exit(f"report.py: {document} has no {begin} ... {end} markers")
    with open(document, "w") as f:
        f.write(text[: start + len(begin)] + "\n" + new + text[stop:])


if __name__ == "__main__":
    if sys.argv[1] == "--update":
        update(*sys.argv[2:5])
    else:
        write_report(sys.argv[1], sys.argv[2], sys.argv[3:])
