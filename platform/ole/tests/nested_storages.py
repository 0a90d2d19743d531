"""Writes a compound file (version 3) whose root holds one storage, that one another, and so on.

Usage: nested_storages.py OUT DEPTH

Storage i is named "s<i>" and is the only child of storage i - 1; the deepest holds nothing.
"""
import struct
import sys

SECTOR = 512
FREESECT, ENDOFCHAIN, FATSECT, DIFSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC, 0xFFFFFFFF


def entry(name, kind, child):
    units = name.encode("utf-16-le") + b"\0\0"
    e = units.ljust(64, b"\0")
    e += struct.pack("<HBB", len(units), kind, 1)                       # length, type, black
    e += struct.pack("<III", NOSTREAM, NOSTREAM, child)                 # left, right, child
    e += b"\0" * 16 + struct.pack("<I", 0) + b"\0" * 16                 # class, state, times
    e += struct.pack("<IQ", ENDOFCHAIN if kind == 5 else 0, 0)          # start, size
    return e


def main():
    out, depth = sys.argv[1], int(sys.argv[2])
    entries = [entry("Root Entry", 5, 1 if depth else NOSTREAM)]
    for i in range(1, depth + 1):
        entries.append(entry("s%d" % i, 1, i + 1 if i < depth else NOSTREAM))
    directory = b"".join(entries)
    directory += b"\0" * (-len(directory) % SECTOR)
    n_dir = len(directory) // SECTOR

    # The FAT covers the directory, itself and the DIFAT sectors beyond the header's 109 entries.
    n_fat = n_difat = 0
    while True:
        f = -(-(n_dir + n_fat + n_difat) // (SECTOR // 4))
        d = -(-(f - 109) // (SECTOR // 4 - 1)) if f > 109 else 0
        if (f, d) == (n_fat, n_difat):
            break
        n_fat, n_difat = f, d
    fat = [FREESECT] * (n_fat * SECTOR // 4)
    for s in range(n_dir):
        fat[s] = s + 1 if s + 1 < n_dir else ENDOFCHAIN
    fat_sectors = list(range(n_dir, n_dir + n_fat))
    for s in fat_sectors:
        fat[s] = FATSECT
    difat_sectors = list(range(n_dir + n_fat, n_dir + n_fat + n_difat))
    for s in difat_sectors:
        fat[s] = DIFSECT

    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, n_fat, 0, 0, 4096, ENDOFCHAIN, 0,
                          difat_sectors[0] if difat_sectors else ENDOFCHAIN, n_difat)
    listed = fat_sectors[:109] + [FREESECT] * (109 - min(109, n_fat))
    header += struct.pack("<109I", *listed)

    difat = b""
    rest = fat_sectors[109:]
    for k in range(n_difat):
        part = rest[k * 127:(k + 1) * 127]
        part += [FREESECT] * (127 - len(part))
        nxt = difat_sectors[k + 1] if k + 1 < n_difat else ENDOFCHAIN
        difat += struct.pack("<128I", *(part + [nxt]))

    with open(out, "wb") as f:
        f.write(header)
        f.write(directory)
        f.write(struct.pack("<%dI" % len(fat), *fat))
        f.write(difat)
    return 0


if __name__ == "__main__":
    sys.exit(main())
