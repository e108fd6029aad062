"""The benchmark's targets: TARGETS, one row a target (what is measured, the
bound, why), below the functions that measure its figures; and the check that
holds each figure of a run against its bound."""
import operator
from dataclasses import dataclass
from typing import Callable

from figures import (COMPARED_PEERS, EXEMPT, FILTERING_PEERS, MIB, OURS, PEERS, PHOTOS, SMALLER_FORM,
                     Results, compressor_ratio, compressor_seconds, duration, ours_seconds, vips_best,
                     whole_run_seconds)


@dataclass(frozen=True)
class Measured:
    """One figure that a target bounds: for which image (and program or peer),
    its value, the figures it comes from, and why the bound does not apply
    here, where it does not."""

    subject: str
    value: float
    detail: str
    exempt: str = ""


@dataclass(frozen=True)
class Target:
    what: str  # what is measured
    compare: str  # "<", "<=", ">=" or "==": how the value must stand to the bound
    bound: float
    unit: str  # the format of value and bound
    why: str
    measure: Callable[[Results], list[Measured]]

    def met(self, value):
        compare = {"<": operator.lt, "<=": operator.le, ">=": operator.ge, "==": operator.eq}
        return compare[self.compare](value, self.bound)

    def show(self, value):
        return self.unit.format(value)


def per_program(images, value, detail):
    return [Measured(f"{e['name']} {p}", value(e, p), detail(e, p)) for e in images for p in OURS]


def run_over_compressor(names):
    """The images of names that the run measured."""

    def measure(results):
        chosen = [e for e in results.images if e["name"] in names]
        return per_program(
            chosen,
            lambda e, p: compressor_ratio(e["programs"][p]),
            lambda e, p: f"{duration(whole_run_seconds(e['programs'][p]))} against "
            f"{duration(compressor_seconds(e['programs'][p]))}",
        )

    return measure


def photo_peers_over_ours(results):
    return [
        Measured(
            f"{e['name']} {peer}",
            e["programs"][peer]["seconds"] / ours_seconds(e),
            f"{duration(e['programs'][peer]['seconds'])} against {duration(ours_seconds(e))}",
        )
        for e in results.images
        if e["name"] in PHOTOS
        for peer in FILTERING_PEERS
    ]


def photo_ours_over_vips(results):
    return [
        Measured(e["name"], ours_seconds(e) / vips_best(e),
                 f"{duration(ours_seconds(e))} against {duration(vips_best(e))}")
        for e in results.images
        if e["name"] in PHOTOS
    ]


def photo_bytes_over_vips(results):
    def ours_bytes(e):
        return max(e["programs"][p]["bytes"] for p in OURS)

    return [
        Measured(e["name"], ours_bytes(e) / e["programs"]["vips"]["bytes"],
                 f"{ours_bytes(e):,} bytes against {e['programs']['vips']['bytes']:,}")
        for e in results.images
        if e["name"] in PHOTOS
    ]


def other_ours_over_peers(results):
    measured = []
    for e in results.images:
        if e["name"] in PHOTOS:
            continue
        for peer in COMPARED_PEERS:
            peer_seconds = vips_best(e) if peer == "vips" else e["programs"][peer]["seconds"]
            detail = f"{duration(ours_seconds(e))} against {duration(peer_seconds)}"
            if (e["name"], peer) in SMALLER_FORM:
                detail += f"; {peer} {SMALLER_FORM[(e['name'], peer)]}"
            exempt = EXEMPT.get((e["name"], peer), "")
            measured.append(Measured(f"{e['name']} {peer}", ours_seconds(e) / peer_seconds, detail,
                                     f"{peer} {exempt}" if exempt else ""))
    return measured


def small_over_fastest_peer(results):
    measured = []
    for e in results.images:
        if e["name"] != "small":
            continue
        fastest = min(PEERS, key=lambda p: e["programs"][p]["seconds"])
        peer_seconds = e["programs"][fastest]["seconds"]
        measured.append(Measured(
            f"small {fastest}", ours_seconds(e) / peer_seconds,
            f"{duration(ours_seconds(e))} against {duration(peer_seconds)}"))
    return measured


def rss_beyond_buffers(results):
    def buffers(e, p):
        limit = e["programs"][p]["limit"]
        return e["decoded_bytes"] + limit["rows_bytes"] + limit["idat_bytes"]

    return per_program(
        results.images,
        lambda e, p: (e["programs"][p]["rss"] - buffers(e, p)) / MIB,
        lambda e, p: f"peak {e['programs'][p]['rss'] / MIB:.1f} MiB, buffers {buffers(e, p) / MIB:.1f} MiB",
    )


def bytes_over_whole_stream(results):
    def ratio(e, p):
        limit = e["programs"][p]["limit"]
        return limit["idat_bytes"] / limit["libdeflate6_bytes"]

    def detail(e, p):
        limit = e["programs"][p]["limit"]
        return f"{int(limit['idat_bytes']):,} bytes against {int(limit['libdeflate6_bytes']):,}"

    return per_program(results.images, ratio, detail)


def bytes_over_zlib(results):
    measured = []
    for e in results.images:
        for p in OURS:
            limit = e["programs"][p]["limit"]
            exempt = "" if e["output_depth"] == 8 else "16-bit form"
            measured.append(Measured(
                f"{e['name']} {p}", limit["idat_bytes"] / limit["zlib6_bytes"] - 1,
                f"{int(limit['idat_bytes']):,} bytes against {int(limit['zlib6_bytes']):,}", exempt))
    return measured


def stage_pairs(results, ours, theirs):
    """Each stage figure of ours beside the same stage of theirs, by the name after the prefix."""
    for name, ms in sorted(results.stages.items()):
        key = name.removeprefix(ours)
        their_ms = results.stages.get(theirs + key)
        if key != name and their_ms:
            yield key, ms, their_ms


def inflater_over_zlib(results):
    return [Measured(image, ms / zlib_ms, f"{ms:.1f} ms against {zlib_ms:.1f} ms")
            for image, ms, zlib_ms in stage_pairs(results, "OurInflate/", "ZlibInflate/")]


def flood_over_zlib(results):
    """bench/flood_bench.cpp's hostile streams: our whole decode over zlib's inflate."""
    return [Measured("flood of empty " + kind + " blocks", ms / zlib_ms,
                     f"{ms:.1f} ms against {zlib_ms:.1f} ms")
            for kind, ms, zlib_ms in stage_pairs(results, "FloodDecode/", "FloodZlib/")]


def startup_over_baseline(results):
    return [
        Measured(p, t["earlier"] / t["ours"], f"{duration(t['earlier'])} against {duration(t['ours'])}")
        for p, t in results.startup.items()
    ]


def huge_succeeds(results):
    return [
        Measured(h["name"], h["status"],
                 f"{h['seconds']:.1f} s, peak {h['rss'] / MIB:.0f} MiB" if h["status"] == 0 else "failed")
        for h in results.huge
    ]


# The whole run over its floor on the 12-megapixel images, by image: the
# floor is a process that runs libdeflate 6 alone on the same filtered rows
# (bench/deflate_rows, statically linked), timed side by side with the run.
WHOLE_RUN_OVER_FLOOR = (
    (("rgba8",), 1.15, "its division by alpha goes through vector lanes, at about rgb8's cost a byte"),
    (("rgb8", "leaves8"), 1.18, "reading, decoding, the view, the filter choice and writing add less "
     "than a fifth"),
    (("grey8",), 1.2, "its rows are mostly Paeth at one byte a pixel, serial from byte to byte"),
    (("pal8", "adam7"), 1.2, "reading, decoding, the view, the filter choice and writing may add a fifth"),
    (("rgb16",), 1.25, "twice rgb8's rows to inflate, unfilter, convert and filter"),
)

TARGETS = tuple(
    Target(
        f"whole run over a process that runs libdeflate 6 alone on the same filtered rows "
        f"(bench/deflate_rows), side by side, {', '.join(names)}",
        "<=", bound, "{:.2f}",
        "compression is the one stage that cannot be cut (72-92 % of a floor pipeline); " + why,
        run_over_compressor(names),
    )
    for names, bound, why in WHOLE_RUN_OVER_FLOOR
) + (
    Target(
        "whole run over a process that runs libdeflate 6 alone on the same filtered rows "
        "(bench/deflate_rows, statically linked), side by side, 256 x 256 image",
        "<=", 1.3, "{:.2f}",
        "a small run is mostly process start, which both pay; ours also loads its shared "
        "libraries, decodes, filters and confines itself",
        run_over_compressor(("small",)),
    ),
    Target(
        "peer time over ours on the photographs: ImageMagick, GraphicsMagick, netpbm, Pillow",
        ">=", 3, "{:.2f}",
        "the tools people reach for on photographs filter rows much as ours does but compress "
        "with zlib, which libdeflate outruns about three times",
        photo_peers_over_ours,
    ),
    Target(
        "our time over libvips' (the faster of its thread settings) on the photographs",
        "<=", 1, "{:.2f}",
        "libvips is fast because it skips the row filters; filtering must not make ours slower",
        photo_ours_over_vips,
    ),
    Target(
        "our bytes over libvips' on the photographs",
        "<=", 0.65, "{:.3f}",
        "what the row filters buy: libvips' unfiltered files are far larger",
        photo_bytes_over_vips,
    ),
    Target(
        "our time over each peer's on the other images",
        "<", 1, "{:.2f}",
        "faster than every peer on every kind of image, except a peer that writes a smaller "
        "form than ours may",
        other_ours_over_peers,
    ),
    Target(
        "our time over the fastest peer's on the 256 x 256 image",
        "<=", 1 / 3, "{:.2f}",
        "start-up matters in pipelines over many files",
        small_over_fastest_peer,
    ),
    Target(
        "an earlier build's time over ours on a 52 x 52 icon, side by side (BENCH_BASELINE)",
        ">=", 1.3, "{:.2f}",
        "a small file's run is mostly start-up; f3ebcc4 spent over half of an icon's instructions "
        "in the dynamic loader, binding the shared C++ runtime",
        startup_over_baseline,
    ),
    Target(
        "peak RSS beyond the decoded image, the filtered rows and their compressed form, MiB",
        "<=", 16, "{:.1f}",
        "those three buffers are what the run holds; the program, its libraries, the compressor's "
        "state and the read-ahead fit in the rest",
        rss_beyond_buffers,
    ),
    Target(
        "compressed size over zlib 6's on the same filtered rows, less 1, 8-bit forms",
        "<=", 0.02, "{:+.2%}",
        "libdeflate 6 is 0.5-4 % smaller than zlib 6 on the 8-bit forms; on the 16-bit forms "
        "it is 3.7-8.2 % larger at every level worth its time, so those are exempt",
        bytes_over_zlib,
    ),
    Target(
        "compressed size over libdeflate 6's stream of the same filtered rows in one call",
        "<=", 1.002, "{:.4f}",
        "rows that do not fit where they were go in 4 MiB pieces, each compressed on its own; "
        "the rest are compressed whole, byte for byte as that call",
        bytes_over_whole_stream,
    ),
    Target(
        "our inflater alone over zlib's raw inflate on each image's IDAT stream, both fed the "
        "decoder's 4096-byte pieces",
        "<=", 0.45, "{:.2f}",
        "zlib's inflate was most of the decoding; libdeflate's whole-buffer decompressor, which "
        "cannot stream, takes 0.26-0.51 of its time here",
        inflater_over_zlib,
    ),
    Target(
        "decoding a 1 x 1 image whose zlib stream is a flood of empty blocks (stored, fixed, "
        "dynamic) over zlib's inflate of the same stream",
        "<=", 1.0, "{:.2f}",
        "a hostile file should never cost more per byte than the library we replaced",
        flood_over_zlib,
    ),
    Target(
        "exit status of one run on each huge image under ulimit -v 2 GiB",
        "==", 0, "{:.0f}",
        "rows beyond the 256 MiB budget are compressed in pieces, so the encoder holds two rows "
        "and a piece",
        huge_succeeds,
    ),
)


# Peak memory. People who batch images run one process per core, so memory
# times cores is what fits on their machine; on the virtual machines this runs
# on, every freshly touched page also costs time after a pause.
MEMORY_PEERS = {"vips": "libvips", "vips-1": "libvips one thread", "netpbm": "netpbm"}
# The larger of our two programs' peak RSS at f3ebcc4 (MiB, median of 3 runs)
# on the images without a bound of their own, which none may exceed.
F3EBCC4_PEAK_RSS_MIB = {"small": 3.79, "grey8": 30.57, "pal8": 101.85, "adam7": 84.27}


def memory_detail(entry, program):
    programs = entry["programs"]
    beside = ", ".join(f"{label} {programs[peer]['rss'] / MIB:.1f}" for peer, label in MEMORY_PEERS.items())
    return f"{programs[program]['minor_faults']:,.0f} minor faults; beside: {beside} MiB"


def peak_rss(names):
    def measure(results):
        return [Measured(f"{e['name']} {p}", e["programs"][p]["rss"] / MIB, memory_detail(e, p))
                for e in results.images if e["name"] in names for p in OURS]

    return measure


def peak_rss_over_f3ebcc4(results):
    return [
        Measured(f"{e['name']} {p}", e["programs"][p]["rss"] / MIB / F3EBCC4_PEAK_RSS_MIB[e["name"]],
                 f"{e['programs'][p]['rss'] / MIB:.1f} MiB against {F3EBCC4_PEAK_RSS_MIB[e['name']]:.1f}, "
                 + memory_detail(e, p))
        for e in results.images
        if e["name"] in F3EBCC4_PEAK_RSS_MIB
        for p in OURS
    ]


FLOOR_WHY = ("the whole-stream design's floor: the filtered rows, their compressed form, libdeflate's state "
             "and the program, with the decoded rows filtered where they lie")
MEMORY_TARGETS = (
    Target("peak RSS on the 8-bit photographs (rgb8, leaves8), MiB", "<=", 50, "{:.1f}",
           FLOOR_WHY + " (about 46 MiB); libvips takes 41-65 MiB", peak_rss(PHOTOS)),
    Target("peak RSS on rgba8, MiB", "<=", 66, "{:.1f}", FLOOR_WHY, peak_rss(("rgba8",))),
    Target("peak RSS on rgb16, MiB", "<=", 88, "{:.1f}",
           FLOOR_WHY + " (about 83 MiB); libvips takes 51-104 MiB", peak_rss(("rgb16",))),
    Target("peak RSS on pal8, whose rows go in pieces, MiB", "<=", 20, "{:.1f}",
           "the decoded indexes, a piece of 16-bit rows and its compressed form; netpbm's largest "
           "step takes 14 MiB", peak_rss(("pal8",))),
    Target("peak RSS over f3ebcc4's on the other images", "<=", 1.02, "{:.3f}",
           "where filtering in place gains less, no image may need more memory than before",
           peak_rss_over_f3ebcc4),
)
TARGETS += MEMORY_TARGETS


@dataclass(frozen=True)
class Outcome:
    target: Target
    measured: Measured

    @property
    def status(self):
        if self.measured.exempt:
            return "EXEMPT"
        return "PASS" if self.target.met(self.measured.value) else "MISS"

    def line(self):
        t, m = self.target, self.measured
        text = f"{self.status:<7}{m.subject}: {t.show(m.value)} ({t.compare} {t.show(t.bound)}), {m.detail}"
        return text + (f"; exempt: {m.exempt}" if m.exempt else "")


def outcomes(results):
    return [Outcome(t, m) for t in TARGETS for m in t.measure(results)]


def check(results):
    """Prints each outcome under its target; returns the number missed."""
    every = outcomes(results)
    for target in TARGETS:
        found = [o for o in every if o.target is target]
        if found:
            print(f"{target.what} ({target.compare} {target.show(target.bound)}):")
            print("\n".join("  " + o.line() for o in found))
    missed = sum(o.status == "MISS" for o in every)
    print(f"{sum(o.status != 'EXEMPT' for o in every)} checked, {missed} missed")
    return missed


def missed_values(target, misses):
    """The one miss by name, or the range of several."""
    if len(misses) == 1:
        return f"{misses[0].measured.subject} {target.show(misses[0].measured.value)}"
    values = sorted(o.measured.value for o in misses)
    return f"{target.show(values[0])} to {target.show(values[-1])}"


def target_table(results):
    """For readers: each target, its reason and how this run stands to it."""
    lines = [
        "| target | bound | why | this run |",
        "|---|--:|---|---|",
    ]
    every = outcomes(results)
    for target in TARGETS:
        found = [o for o in every if o.target is target and o.status != "EXEMPT"]
        if not found:
            continue
        misses = [o for o in found if o.status == "MISS"]
        stand = f"met ({len(found)} of {len(found)})" if not misses else (
            f"missed by {len(misses)} of {len(found)}: {missed_values(target, misses)}")
        lines.append(f"| {target.what} | {target.compare} {target.show(target.bound)} | {target.why} | {stand} |")
    return lines

