#!/usr/bin/env python3
"""Writes a zip whose bytes depend on its contents alone: entries in the order given,
each dated SOURCE_DATE_EPOCH, with fixed attributes and compression.

Usage: make_zip.py OUT.zip NAME=FILE [NAME=FILE ...]
"""
import os
import sys
import time
import zipfile


def main():
    out, entries = sys.argv[1], [arg.split("=", 1) for arg in sys.argv[2:]]
    stamp = time.gmtime(max(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")), 315532800))  # zip starts in 1980
    with zipfile.ZipFile(out, "w") as archive:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=stamp[:6])
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # as Windows' own zip folders write it
            info.external_attr = 0x20  # an ordinary file (the archive bit)
            with open(path, "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)


if __name__ == "__main__":
    main()
