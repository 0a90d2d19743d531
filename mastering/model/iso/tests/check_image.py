"""Reads a CD image with independent tools and compares what they see with a manifest.

Usage: check_image.py MANIFEST.json

The manifest (written by the test) names the image, the block its session starts at, whether it
carries Joliet names, its volume label and block count, and every folder and file: its ISO path,
its Joliet path, its extent, its size and, for files, the source whose bytes it must hold.
Exit status 0 when every tool agrees; otherwise the differences are printed.
"""
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def fail(msg):
    failures.append(msg)


def run(args, binary=False):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        fail("%s exited with %d: %s" % (" ".join(args), p.returncode, p.stderr.decode(errors="replace")[:400]))
    return p.stdout if binary else p.stdout.decode("utf-8", errors="replace")


def read_source(path):
    with open(path, "rb") as f:
        return f.read()


def compare_map(tool, seen, expected):
    for path, want in expected.items():
        got = seen.get(path)
        if got is None:
            fail("%s: %r missing" % (tool, path))
        elif got != want:
            fail("%s: %r is %r, expected %r" % (tool, path, got, want))
    for path in seen:
        if path not in expected:
            fail("%s: unexpected entry %r" % (tool, path))


LISTING = re.compile(r"^([d-])\S*\s+\d+\s+\d+\s+\d+\s+(\d+)\s+\w+\s+\d+\s+\d+\s+\[\s*(\d+)\s+\w+\]\s\s(.*?) ?$")


def isoinfo_listing(image, start, joliet):
    """Path -> (kind, size, extent) from `isoinfo -l`, self and parent entries left out."""
    args = ["isoinfo", "-l", "-i", image]
    if joliet:
        args.insert(1, "-J")
    if start:
        args[1:1] = ["-N", str(start)]
    out = run(args)
    seen = {}
    folder = None
    for line in out.splitlines():
        if line.startswith("Directory listing of "):
            folder = line[len("Directory listing of "):]
            continue
        m = LISTING.match(line)
        if not m or folder is None:
            continue
        kind, size, extent, name = m.group(1), int(m.group(2)), int(m.group(3)), m.group(4)
        if name in (".", ".."):
            continue
        seen[folder + name] = ("d" if kind == "d" else "f", None if kind == "d" else size, extent)
    return seen


def check_isoinfo(m):
    image, start = m["image"], m["start"]
    desc = run(["isoinfo", "-d", "-i", image] if not start else ["isoinfo", "-d", "-N", str(start), "-i", image])
    vol = re.search(r"^Volume id: (.*)$", desc, re.M)
    if not vol or vol.group(1).rstrip() != m["volume"]:
        fail("isoinfo -d: volume id %r, expected %r" % (vol and vol.group(1), m["volume"]))
    size = re.search(r"^Volume size is: (\d+)$", desc, re.M)
    if not size or int(size.group(1)) != m["blocks"]:
        fail("isoinfo -d: volume size %r, expected %d" % (size and size.group(1), m["blocks"]))
    if m["joliet"] and "Joliet with UCS level 1 found" not in desc:
        fail("isoinfo -d: no Joliet level 1 descriptor")

    expected = {}
    for d in m["dirs"]:
        expected[d["iso"]] = ("d", None, d["extent"])
    for f in m["files"]:
        expected[f["iso"]] = ("f", f["size"], f["extent"])
    compare_map("isoinfo -l", isoinfo_listing(image, start, False), expected)
    if m["joliet"]:
        expected = {}
        for d in m["dirs"]:
            expected[d["joliet"]] = ("d", None, d["jextent"])
        for f in m["files"]:
            expected[f["joliet"]] = ("f", f["size"], f["extent"])
        compare_map("isoinfo -J -l", isoinfo_listing(image, start, True), expected)

    # Path table: index, parent index, extent (hex), name.
    args = ["isoinfo", "-p", "-i", image] if not start else ["isoinfo", "-p", "-N", str(start), "-i", image]
    entries = []
    for line in run(args).splitlines():
        pm = re.match(r"^\s*(\d+):\s+(\d+)\s+([0-9a-fA-F]+) ?(.*)$", line)
        if pm:
            entries.append((int(pm.group(2)), int(pm.group(3), 16), pm.group(4)))
    paths = {}
    seen = {}
    for i, (parent, extent, name) in enumerate(entries, 1):
        if i == 1:
            paths[i] = ""
            seen["/"] = extent
            continue
        paths[i] = paths.get(parent, "?") + "/" + name
        seen[paths[i]] = extent
    expected = {"/": m["root_extent"]}
    for d in m["dirs"]:
        expected[d["iso"].rstrip("/")] = d["extent"]
    compare_map("isoinfo -p", seen, expected)

    # Contents through both hierarchies.
    for f in m["files"]:
        want = read_source(f["source"])
        base = ["isoinfo"] + (["-N", str(start)] if start else []) + ["-i", image]
        got = run(base + ["-x", f["iso"]], binary=True)
        if got != want:
            fail("isoinfo -x %r: %d bytes differ from the source's %d" % (f["iso"], len(got), len(want)))
        if m["joliet"]:
            got = run(base[:1] + ["-J"] + base[1:] + ["-x", f["joliet"]], binary=True)
            if got != want:
                fail("isoinfo -J -x %r: contents differ" % f["joliet"])


def xorriso_listing(m, read_fs, mapping):
    args = ["xorriso", "-abort_on", "FATAL", "-read_fs", read_fs, "-ecma119_map", mapping]
    if m["start"]:
        args += ["-displacement", "-%d" % m["start"]]
    args += ["-indev", m["image"], "-find", "/", "-exec", "lsdl"]
    seen = {}
    for line in run(args).splitlines():
        xm = re.match(r"^([d-])\S+\s+\d+\s+\S+\s+\S+\s+(\d+)\s+.*? '(.*)'$", line)
        if not xm or xm.group(3) == "/":
            continue
        seen[xm.group(3)] = ("d", None) if xm.group(1) == "d" else ("f", int(xm.group(2)))
    return seen


def check_xorriso(m):
    expected = {}
    for d in m["dirs"]:
        expected[d["iso"].rstrip("/")] = ("d", None)
    for f in m["files"]:
        expected[f["iso"]] = ("f", f["size"])
    compare_map("xorriso ecma119", xorriso_listing(m, "ecma119", "unmapped"), expected)
    if m["joliet"]:
        expected = {}
        for d in m["dirs"]:
            expected[d["joliet"].rstrip("/")] = ("d", None)
        for f in m["files"]:
            expected[f["joliet"]] = ("f", f["size"])
        compare_map("xorriso joliet", xorriso_listing(m, "norock", "unmapped"), expected)

    # Every file extracted by xorriso equals its source.
    out = tempfile.mkdtemp(prefix="vxiso-x-")
    try:
        args = ["xorriso", "-abort_on", "FATAL", "-osirrox", "on", "-read_fs", "norock" if m["joliet"] else "ecma119",
                "-ecma119_map", "unmapped"]
        if m["start"]:
            args += ["-displacement", "-%d" % m["start"]]
        args += ["-indev", m["image"], "-extract", "/", out + "/x"]
        run(args)
        for f in m["files"]:
            rel = (f["joliet"] if m["joliet"] else f["iso"]).lstrip("/")
            path = os.path.join(out, "x", rel)
            try:
                got = read_source(path)
            except OSError as e:
                fail("xorriso -extract: %r not extracted (%s)" % (rel, e))
                continue
            if got != read_source(f["source"]):
                fail("xorriso -extract: %r differs from its source" % rel)
    finally:
        shutil.rmtree(out, ignore_errors=True)


def check_iso_info(m):
    out = run(["iso-info", "--no-header", "-l", m["image"]])
    folder = None
    seen = {}
    for line in out.splitlines():
        if line.endswith(":") and line.startswith("/"):
            folder = line[:-1]
            continue
        im = re.match(r"^\s+([d-]) \[LSN\s+(\d+)\]\s+(\d+) .{20}  (.*)$", line)
        if not im or folder is None or im.group(4) in (".", ".."):
            continue
        seen[folder + im.group(4)] = (im.group(1), int(im.group(2)), None if im.group(1) == "d" else int(im.group(3)))
    expected = {}
    if m["joliet"]:
        for d in m["dirs"]:
            expected[d["joliet"].rstrip("/")] = ("d", d["jextent"], None)
        for f in m["files"]:
            expected[f["joliet"]] = ("-", f["extent"], f["size"])
    else:
        # Without Joliet iso-info shows the ISO names in lower case without their version.
        for d in m["dirs"]:
            expected[d["iso"].rstrip("/").lower()] = ("d", d["extent"], None)
        for f in m["files"]:
            expected[re.sub(r";1$", "", f["iso"]).lower()] = ("-", f["extent"], f["size"])
    compare_map("iso-info -l", seen, expected)
    for f in m["files"][:40]:
        path = f["iso"]
        with tempfile.NamedTemporaryFile(prefix="vxiso-r-") as t:
            run(["iso-read", "-i", m["image"], "-e", path, "-o", t.name])
            if read_source(t.name) != read_source(f["source"]):
                fail("iso-read %r differs from its source" % path)


def check_pycdlib(m):
    import pycdlib

    iso = pycdlib.PyCdlib()
    try:
        iso.open(m["image"])
    except Exception as e:  # pylint: disable=broad-except
        fail("pycdlib refuses the image: %s" % e)
        return
    try:
        if iso.pvd.space_size != m["blocks"]:
            fail("pycdlib: volume space %d, expected %d" % (iso.pvd.space_size, m["blocks"]))
        seen = {}
        for root, dirs, files in iso.walk(iso_path="/"):
            for d in dirs:
                seen[(root.rstrip("/") + "/" + d)] = "d"
            for f in files:
                seen[(root.rstrip("/") + "/" + f)] = "f"
        expected = {d["iso"].rstrip("/"): "d" for d in m["dirs"]}
        expected.update({f["iso"]: "f" for f in m["files"]})
        compare_map("pycdlib walk", seen, expected)
        for d in m["dirs"]:
            rec = iso.get_record(iso_path=d["iso"].rstrip("/"))
            if rec.extent_location() != d["extent"]:
                fail("pycdlib: folder %r at %d, expected %d" % (d["iso"], rec.extent_location(), d["extent"]))
        for f in m["files"]:
            for kind in ("iso_path", "joliet_path") if m["joliet"] else ("iso_path",):
                path = f["iso"] if kind == "iso_path" else f["joliet"]
                rec = iso.get_record(**{kind: path})
                if rec.get_data_length() != f["size"] or (f["size"] and rec.extent_location() != f["extent"]):
                    fail("pycdlib %s %r: %d bytes at %d, expected %d at %d" % (
                        kind, path, rec.get_data_length(), rec.extent_location(), f["size"], f["extent"]))
                buf = io.BytesIO()
                iso.get_file_from_iso_fp(buf, **{kind: path})
                if buf.getvalue() != read_source(f["source"]):
                    fail("pycdlib %s %r: contents differ from the source" % (kind, path))
        if m["joliet"]:
            seen = {}
            for root, dirs, files in iso.walk(joliet_path="/"):
                for d in dirs:
                    seen[(root.rstrip("/") + "/" + d)] = "d"
                for f in files:
                    seen[(root.rstrip("/") + "/" + f)] = "f"
            expected = {d["joliet"].rstrip("/"): "d" for d in m["dirs"]}
            expected.update({f["joliet"]: "f" for f in m["files"]})
            compare_map("pycdlib Joliet walk", seen, expected)
    finally:
        iso.close()


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        m = json.load(f)
    check_isoinfo(m)
    check_xorriso(m)
    if not m["start"]:
        # These two read an image only from its block 0.
        check_iso_info(m)
        check_pycdlib(m)
    for msg in failures[:60]:
        print(msg)
    if len(failures) > 60:
        print("... and %d more" % (len(failures) - 60))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
