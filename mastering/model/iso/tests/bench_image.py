"""Benchmark of the real CD image writer beside genisoimage and xorriso over the same trees.

Usage: bench_image.py VXISOIMAGE WORKDIR [ROUNDS]

Builds (once, kept in WORKDIR) a tree of 20,000 files of 1 to 8 KiB in nested folders and a tree
of eight files of 256 MiB, reads each tree once so that every writer finds it in the page cache,
then makes a Joliet image of each tree with each writer and prints wall time, CPU time (user +
system) and peak resident memory. With several rounds the best round of each writer counts.
Each tree's wall time is also given as a ratio to that of `genisoimage -J -r` measured in the
same run, which must be at most 0.7.
"""
import os
import random
import shutil
import subprocess
import sys
import time

SMALL_FILES = 20000
BIG_FILES = 8
BIG_BYTES = 256 << 20
# The most wall time an image may take, as a share of that of genisoimage -J -r on the same tree.
RATIO_GOAL = 0.7


def make_small(root):
    marker = os.path.join(root, ".complete")
    if os.path.exists(marker):
        return
    shutil.rmtree(root, ignore_errors=True)
    rnd = random.Random(20000)
    blob = os.urandom(8192 + 4096)
    n = 0
    for a in range(20):
        for b in range(10):
            folder = os.path.join(root, "set %02d" % a, "part %02d" % b, "items")
            os.makedirs(folder)
            for c in range(SMALL_FILES // 200):
                size = rnd.randint(1024, 8192)
                start = rnd.randint(0, 4096)
                with open(os.path.join(folder, "record %03d of the data set.bin" % c), "wb") as f:
                    f.write(blob[start:start + size])
                n += 1
    assert n == SMALL_FILES
    open(marker, "w").close()


def make_big(root):
    marker = os.path.join(root, ".complete")
    if os.path.exists(marker):
        return
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    chunk = os.urandom(1 << 20)
    for i in range(BIG_FILES):
        with open(os.path.join(root, "video part %d.bin" % i), "wb") as f:
            for j in range(BIG_BYTES >> 20):
                f.write(chunk[j:] + chunk[:j])
    open(marker, "w").close()


def warm(root):
    for folder, _, files in os.walk(root):
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                while f.read(1 << 20):
                    pass


def measure(args, work, expect_failure=False):
    """Wall time, CPU time and peak memory of one run, as /usr/bin/time reports them: a small
    program, so the peak is the writer's own and not that of a copy of this interpreter."""
    report = os.path.join(work, "time.txt")
    p = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", report] + args,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if (p.returncode != 0) != expect_failure:
        raise RuntimeError("%s failed: %s" % (args[0], p.stderr.decode(errors="replace").strip()[:300]))
    with open(report) as f:
        wall, user, system, peak = f.read().split()[-4:]
    return float(wall), float(user) + float(system), int(peak)


def main():
    tool, work = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    os.makedirs(work, exist_ok=True)
    trees = [("20000 files of 1-8 KiB", os.path.join(work, "small"), make_small),
             ("8 files of 256 MiB", os.path.join(work, "big"), make_big)]
    image = os.path.join(work, "out.iso")
    writers = [
        ("vexmara", lambda src: [tool, "-J", "-o", image, src]),
        ("genisoimage", lambda src: ["genisoimage", "-quiet", "-J", "-o", image, src]),
        ("geniso -J -r", lambda src: ["genisoimage", "-quiet", "-J", "-r", "-o", image, src]),
        ("xorriso", lambda src: ["xorriso", "-as", "mkisofs", "-quiet", "-J", "-o", image, src]),
    ]
    # What each writer holds before it does any work: its program and libraries as loaded. The
    # mastering program's image writer carries the window toolkit's libraries.
    baseline = {
        "vexmara": measure([tool], work, expect_failure=True)[2],
        "genisoimage": measure(["genisoimage", "-version"], work)[2],
        "geniso -J -r": measure(["genisoimage", "-version"], work)[2],
        "xorriso": measure(["xorriso", "-version"], work)[2],
    }
    slower = []
    ratios = []
    for title, root, make in trees:
        make(root)
        warm(root)
        print("\n%s" % title)
        print("  %-12s %10s %10s %12s %14s %14s" % ("writer", "wall s", "cpu s", "peak KiB", "over start KiB",
                                                     "image bytes"))
        best = {}
        for _ in range(rounds):
            for name, argv in writers:
                wall, cpu, rss = measure(argv(root), work)
                size = os.path.getsize(image)
                os.remove(image)
                if name not in best or wall < best[name][0]:
                    best[name] = (wall, cpu, rss, size)
        for name, _ in writers:
            wall, cpu, rss, size = best[name]
            print("  %-12s %10.2f %10.2f %12d %14d %14d" % (name, wall, cpu, rss, rss - baseline[name], size))
        ours = best["vexmara"]
        ratio = ours[0] / best["geniso -J -r"][0] if best["geniso -J -r"][0] > 0 else float("inf")
        ratios.append((title, ratio))
        print("  wall time / genisoimage -J -r: %.2f (goal at most %.2f: %s)"
              % (ratio, RATIO_GOAL, "met" if ratio <= RATIO_GOAL else "NOT met"))
        for name in ("genisoimage", "xorriso"):
            if ours[0] > best[name][0]:
                slower.append("%s: slower than %s" % (title, name))
            if ours[2] > best[name][2]:
                slower.append("%s: higher peak than %s (%d KiB of it at start-up)" % (title, name, baseline["vexmara"]))
            if ours[2] - baseline["vexmara"] > best[name][2] - baseline[name]:
                slower.append("%s: more working memory than %s" % (title, name))
    print()
    for title, ratio in ratios:
        print("%s: %.2f of the wall time of genisoimage -J -r" % (title, ratio))
    missed = [title for title, ratio in ratios if ratio > RATIO_GOAL]
    if missed:
        print("Ratio goal (at most %.2f) not met: %s" % (RATIO_GOAL, "; ".join(missed)))
    else:
        print("Ratio goal (at most %.2f) met for every tree." % RATIO_GOAL)
    if slower:
        print("\nGoal not met: " + "; ".join(slower))
    else:
        print("\nGoal met: faster than both, with no more memory.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
