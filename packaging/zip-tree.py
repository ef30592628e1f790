#!/usr/bin/env python3
"""Writes a folder into a zip archive that depends on the files alone: the
entries sorted by name, every one dated SOURCE_DATE_EPOCH (at least 1980, the
format's first year), with fixed permissions and no extra fields.

    zip-tree.py <parent folder> <folder name> <archive.zip>
"""
import os
import sys
import time
import zipfile


def main():
    parent, name, archive = sys.argv[1:4]
    epoch = max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800)
    stamp = time.gmtime(epoch)[:6]
    paths = []
    for folder, folders, files in os.walk(os.path.join(parent, name)):
        relative = os.path.relpath(folder, parent)
        paths.append(relative + "/")
        paths.extend(os.path.join(relative, file) for file in files)
    with zipfile.ZipFile(archive, "w") as out:
        for path in sorted(paths):
            entry = zipfile.ZipInfo(path, date_time=stamp)
            entry.create_system = 3  # Unix, so that the permissions below are read
            if path.endswith("/"):
                entry.external_attr = (0o40755 << 16) | 0x10
                out.writestr(entry, b"")
                continue
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(parent, path), "rb") as source:
                out.writestr(entry, source.read(), compresslevel=9)


if __name__ == "__main__":
    main()
