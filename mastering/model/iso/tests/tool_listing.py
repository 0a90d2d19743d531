"""Lists a CD image as pycdlib reads it: one line per entry of each hierarchy.

Usage: tool_listing.py IMAGE

  iso /PATH d            a folder of the ISO 9660 hierarchy
  iso /PATH f HEX        a file and its contents in hexadecimal
  joliet /PATH ...       the same for the Joliet hierarchy, when the image has one
"""
import io
import sys

import pycdlib


def main():
    iso = pycdlib.PyCdlib()
    iso.open(sys.argv[1])
    try:
        kinds = ["iso_path"] + (["joliet_path"] if iso.has_joliet() else [])
        for kind in kinds:
            tag = kind.split("_")[0]
            for root, dirs, files in iso.walk(**{kind: "/"}):
                base = root.rstrip("/")
                for d in dirs:
                    print("%s %s/%s d" % (tag, base, d))
                for f in files:
                    buf = io.BytesIO()
                    iso.get_file_from_iso_fp(buf, **{kind: base + "/" + f})
                    print("%s %s/%s f %s" % (tag, base, f, buf.getvalue().hex()))
    finally:
        iso.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
