"""A zip archive whose bytes depend only on its entries: fixed order, date, mode and compression."""

import time
import zipfile


def write_archive(path, entries, epoch, executable=()):
    """entries: (name in the archive, bytes) in the order they are to appear; all dated `epoch` (UTC), mode
    0644, or 0755 for the names in `executable` (scripts that unzip makes runnable). A name ending in "/"
    with None for its bytes is an (empty) folder."""
    date_time = time.gmtime(max(epoch, 315532800))[:6]  # zip dates start in 1980
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3  # Unix, so that the mode below is read
            if data is None:
                info.external_attr = (0o40755 << 16) | 0x10  # and MS-DOS's directory attribute
                archive.writestr(info, b"")
                continue
            info.external_attr = (0o100755 if name in executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)
