"""Turns the raw results of bench/run.sh into the tables, the README's summary
and the chart data, and checks them against the targets (targets.py).

    report.py tables IMAGES RESULTS NAME...   table.md, summary.md, chart.dat
    report.py check IMAGES RESULTS NAME...    PASS or MISS per target and image;
                                              exit status 1 when one is missed
    report.py update DOCUMENT PART [MARKER]   puts PART between DOCUMENT's markers
    report.py version                         the version that project() gives
"""
import os
import platform
import re
import sys
import time

from figures import (COLOUR_TYPE, EXEMPT, FILTERING_PEERS, LABEL, MIB, OURS, PEERS, PHOTOS, SMALLER_FORM,
                     compressor_ratio, compressor_seconds, duration, ihdr, load, ours_seconds, vips_best,
                     whole_run_seconds)
from targets import check, target_table

# What the chart calls each series, in words; libvips counts with the faster
# of its two thread settings.
CHART_SERIES = (
    ("compressor", "libdeflate alone: level 6 compressing our filtered rows, nothing else"),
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
# Bars above this are cut here and carry their value, so that one slow peer
# does not squash the range near 1 where the comparisons are.
CHART_CLIP = 8
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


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
        "| program | wall s | user s | system s | ours / peer | output bytes | peak RSS MiB "
        "| minor faults | note |",
        "|---|--:|--:|--:|--:|--:|--:|--:|---|",
    ]

    def measured(p):
        return (f"{p['seconds']:.3f} | {p['user']:.3f} | {p['system']:.3f}", f"{p['bytes']:,} | "
                f"{p['rss'] / MIB:.1f} | {p['minor_faults']:,.0f}")

    for program in OURS:
        p = programs[program]
        limit = p["limit"]
        size = limit["idat_bytes"] / limit["zlib6_bytes"] - 1
        times, sizes = measured(p)
        alone = (f"{duration(compressor_seconds(p))} against a run of "
                 f"{duration(whole_run_seconds(p))}, both processes, side by side") if "floor" in p else (
            f"{duration(compressor_seconds(p))}, in the same rounds")
        lines.append(
            f"| {LABEL[program]} | {times} | | {sizes} | "
            f"whole run {compressor_ratio(p):.2f} x libdeflate alone ({alone}); "
            f"{abs(size):.1%} {'smaller' if size < 0 else 'larger'} than zlib 6 "
            f"({int(limit['zlib6_bytes']):,}) |"
        )
    for program in PEERS:
        p = programs[program]
        note = EXEMPT.get((entry["name"], program), "")
        note = f"exempt: {note}" if note else SMALLER_FORM.get((entry["name"], program), "")
        times, sizes = measured(p)
        lines.append(f"| {LABEL[program]} | {times} | {ours / p['seconds']:.2f} | {sizes} | {note} |")
    return lines


def stage_table(stages):
    """The medians of bench/stages_bench's repetitions, where it ran."""
    if not stages:
        return []
    lines = [
        "**Stages** (`bench/stages_bench`, in memory, median of repetitions; the encoder's "
        "pieces are called as EncodePng calls them, through the negated view)",
        "",
        "| stage / image | ms |",
        "|---|--:|",
    ]
    lines += [f"| {name} | {ms:.1f} |" for name, ms in stages.items()]
    return lines + [""]


def cpu_model():
    with open("/proc/cpuinfo") as f:
        match = re.search(r"model name\s*:\s*(.*)", f.read())
    return match.group(1) if match else platform.machine()


def version():
    """The version of the measured build, as project() in CMakeLists.txt
    gives it: what the documents say they were measured on, and what
    tools/check-version holds them to."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        match = re.search(r"^project\(negate VERSION ([0-9.]+) ", f.read(), re.MULTILINE)
    if not match:
        sys.exit("report.py: no version in CMakeLists.txt's project()")
    return match.group(1)


def write_tables(images, results, names):
    measured = load(images, results, names)
    entries = measured.images
    runs = entries[-1]["programs"]
    header = [
        f"Version {version()}, measured {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime(measured.ended))} on "
        f"{cpu_model()}, one core "
        f"(taskset), medians of {runs['negate']['runs']} runs for ours and libvips and "
        f"{runs['imagemagick']['runs']} for the other peers (more on small), the order of the commands "
        f"rotated from round to round; peak RSS and minor faults are medians of "
        f"{runs['negate']['memory_runs']} runs for ours, libvips and netpbm and "
        f"{runs['imagemagick']['memory_runs']} for the other peers.",
        "",
        "How this run stands to each target of `bench/targets.py`:",
        "",
    ] + target_table(measured) + [""]
    body = []
    for e in entries:
        body += image_table(e) + [""]
    body += stage_table(measured.stages)
    with open(os.path.join(results, "table.md"), "w") as f:
        f.write("\n".join(header + body).rstrip("\n") + "\n")
    with open(os.path.join(results, "summary.md"), "w") as f:
        f.write(readme_summary(entries, measured.ended) + "\n")
    write_chart(entries, os.path.join(results, "chart.dat"))
    print("\n".join(header + body))


def chart_seconds(entry, series):
    programs = entry["programs"]
    if series == "compressor":
        return max(compressor_seconds(programs[p]) for p in OURS)
    if series == "vips":
        return vips_best(entry)
    return programs[series]["seconds"]


def write_chart(entries, path):
    """For chart.gp: a block of image labels with the height at which bars
    are cut, then one block per series of bar position, drawn height, whether
    exempt, whether cut, and the bar's label with the true value."""
    images = [f'{i} {CHART_CLIP} "{e["name"]}" "{CHART_KIND.get(e["name"], "")}"'
              for i, e in enumerate(entries)]
    blocks = ["\n".join(['"image" x clip name kind'] + images)]
    for n, (series, title) in enumerate(CHART_SERIES):
        offset = (n - (len(CHART_SERIES) - 1) / 2) * BAR
        rows = [f'"{title}" x height exempt cut label']
        for i, e in enumerate(entries):
            relative = chart_seconds(e, series) / ours_seconds(e)
            exempt = (e["name"], series) in EXEMPT
            label = f"{relative:.1f}" + (" exempt" if exempt else "")
            rows.append(f'{i + offset:.3f} {min(relative, CHART_CLIP):.4f} {int(exempt)} '
                        f'{int(relative > CHART_CLIP)} "{label}"')
        blocks.append("\n".join(rows))
    with open(path, "w") as f:
        f.write("\n\n\n".join(blocks) + "\n")


def span(values, form):
    low, high = min(values), max(values)
    return form.format(low) if form.format(low) == form.format(high) else (
        form.format(low) + " to " + form.format(high))


def readme_summary(entries, ended):
    """One paragraph on the photographs for the README, and what the chart's
    grey bars are."""
    photos = [e for e in entries if e["name"] in PHOTOS]
    if not photos:
        return "No photograph was benchmarked in this run."
    slow = [e["programs"][p]["seconds"] / ours_seconds(e) for e in photos for p in FILTERING_PEERS]
    vips = [vips_best(e) / ours_seconds(e) for e in photos]
    vips_size = [e["programs"]["vips"]["bytes"] / max(e["programs"][p]["bytes"] for p in OURS)
                 for e in photos]
    compressor = [chart_seconds(e, "compressor") / ours_seconds(e) for e in photos]
    return (
        f"Version {version()}, measured {time.strftime('%Y-%m-%d', time.gmtime(ended))} on {cpu_model()}, "
        f"one core. On the "
        f"12-megapixel photographs ({', '.join(e['name'] for e in photos)}) the slower of our "
        f"two programs takes "
        f"{span([ours_seconds(e) for e in photos], '{:.1f}')} s; ImageMagick, GraphicsMagick, "
        f"netpbm and Pillow take {span(slow, '{:.1f}')} times as long, libvips "
        f"{span(vips, '{:.1f}')} times as long, and libvips' files are "
        f"{span(vips_size, '{:.1f}')} times the size of ours. In the chart, the grey "
        f"\"libdeflate alone\" bars are libdeflate level 6 compressing our own filtered rows "
        f"and doing nothing else, {span(compressor, '{:.2f}')} of our time on the photographs: "
        f"the rest of our time is everything else a run does."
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
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "update":
        update(*arguments)
    elif command == "tables":
        write_tables(arguments[0], arguments[1], arguments[2:])
    elif command == "version":
        print(version())
    elif command == "check":
        sys.exit(1 if check(load(arguments[0], arguments[1], arguments[2:])) else 0)
    else:
        sys.exit(__doc__)
