"""Checks a compound file with olefile: every stream equals the file of the same path below
the expected folder, no stream is missing or extra, and each storage's sibling tree is a valid
red-black tree in the directory's name order."""
import os
import sys

import olefile

RED, BLACK = 0, 1


def name_key(name):
    return (len(name), name.upper())


def check_tree(entries, sid):
    """Returns the black height of the subtree; raises on a broken rule."""
    if sid == olefile.NOSTREAM:
        return 1
    e = entries[sid]
    for side in (e.sid_left, e.sid_right):
        if side != olefile.NOSTREAM and e.color == RED and entries[side].color == RED:
            raise ValueError("red entry %r under a red entry" % entries[side].name)
    if e.sid_left != olefile.NOSTREAM and not name_key(entries[e.sid_left].name) < name_key(e.name):
        raise ValueError("left sibling %r not before %r" % (entries[e.sid_left].name, e.name))
    if e.sid_right != olefile.NOSTREAM and not name_key(e.name) < name_key(entries[e.sid_right].name):
        raise ValueError("right sibling %r not after %r" % (entries[e.sid_right].name, e.name))
    hl = check_tree(entries, e.sid_left)
    hr = check_tree(entries, e.sid_right)
    if hl != hr:
        raise ValueError("black heights differ below %r" % e.name)
    return hl + (1 if e.color == BLACK else 0)


def main():
    path, expected = sys.argv[1], sys.argv[2]
    if not olefile.isOleFile(path):
        print("not a compound file")
        return 1
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    entries = ole.direntries
    for e in entries:
        if e is not None and e.entry_type in (olefile.STGTY_STORAGE, olefile.STGTY_ROOT):
            check_tree(entries, e.sid_child)
    want = set()
    for root, _dirs, files in os.walk(expected):
        for f in files:
            rel = os.path.relpath(os.path.join(root, f), expected)
            want.add(tuple(rel.split(os.sep)))
    got = set(tuple(p) for p in ole.listdir(streams=True, storages=False))
    if got != want:
        print("streams differ: extra %s, missing %s" % (sorted(got - want), sorted(want - got)))
        return 1
    for p in sorted(got):
        data = ole.openstream(list(p)).read()
        with open(os.path.join(expected, *p), "rb") as f:
            if f.read() != data:
                print("stream %s differs" % "/".join(p))
                return 1
        if ole.get_size(list(p)) != len(data):
            print("size of %s differs" % "/".join(p))
            return 1
    for p in ole.listdir(streams=False, storages=True):
        print("storage " + "/".join(p))
    print("OK %d streams" % len(got))
    return 0


if __name__ == "__main__":
    sys.exit(main())
