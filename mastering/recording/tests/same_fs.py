"""Reads two ISO 9660 images with isoinfo, xorriso and pycdlib and says whether every tool sees
the same file system in both: the same folders and files, by ISO and (where present) Joliet
name, with the same contents, and the same volume label.

Usage: same_fs.py A.iso B.iso
Exit status 0 when they agree; otherwise the differences are printed.
"""
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile

import pycdlib

failures = []


def run(args):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        failures.append("%s exited with %d: %s" % (" ".join(args), p.returncode, p.stderr.decode(errors="replace")[:300]))
    return p.stdout


def digest(data):
    return hashlib.sha256(data).hexdigest()


def with_isoinfo(image, joliet):
    flags = ["-J"] if joliet else []
    listing = run(["isoinfo", "-i", image, "-f"] + flags).decode("latin-1").splitlines()
    seen = {}
    for path in listing:
        if not path:
            continue
        data = run(["isoinfo", "-i", image, "-x", path] + flags)
        seen[path] = digest(data)
    return seen


def with_xorriso(image):
    out = tempfile.mkdtemp(prefix="samefs-")
    try:
        run(["xorriso", "-abort_on", "FAILURE", "-indev", image, "-osirrox", "on", "-extract", "/", out])
        seen = {}
        for root, dirs, files in os.walk(out):
            for d in dirs:
                seen[os.path.relpath(os.path.join(root, d), out) + "/"] = "dir"
            for f in files:
                p = os.path.join(root, f)
                with open(p, "rb") as fh:
                    seen[os.path.relpath(p, out)] = digest(fh.read())
        return seen
    finally:
        shutil.rmtree(out, ignore_errors=True)


def with_pycdlib(image):
    iso = pycdlib.PyCdlib()
    iso.open(image)
    seen = {"label": iso.pvd.volume_identifier.decode("latin-1").rstrip()}
    facets = [("iso", "iso_path")]
    if iso.has_joliet():
        facets.append(("joliet", "joliet_path"))
    for name, key in facets:
        for root, dirs, files in iso.walk(**{key: "/"}):
            for d in dirs:
                seen["%s:%s/%s/" % (name, root.rstrip("/"), d)] = "dir"
            for f in files:
                p = "%s/%s" % (root.rstrip("/"), f)
                buf = io.BytesIO()
                iso.get_file_from_iso_fp(buf, **{key: p})
                seen["%s:%s" % (name, p)] = digest(buf.getvalue())
    joliet = iso.has_joliet()
    iso.close()
    return seen, joliet


def compare(tool, a, b):
    for k in sorted(set(a) | set(b)):
        if a.get(k) != b.get(k):
            failures.append("%s: %r is %r in the first image and %r in the second" % (tool, k, a.get(k), b.get(k)))


def main():
    a, b = sys.argv[1], sys.argv[2]
    pa, ja = with_pycdlib(a)
    pb, jb = with_pycdlib(b)
    compare("pycdlib", pa, pb)
    compare("isoinfo", with_isoinfo(a, False), with_isoinfo(b, False))
    if ja or jb:
        compare("isoinfo -J", with_isoinfo(a, True), with_isoinfo(b, True))
    compare("xorriso", with_xorriso(a), with_xorriso(b))
    if len(pa) < 2:
        failures.append("pycdlib sees no file in %s" % a)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
