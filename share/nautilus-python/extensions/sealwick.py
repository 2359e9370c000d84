"""Nautilus's entries "Encrypt with SEALWICK" and "Decrypt with SEALWICK" (python3-nautilus).

Encrypt is offered for any selection of local files, Decrypt when every selected file is an
encrypted one or a self-extracting program made of one. Either starts the window with the files
queued for that command: sealwick --encrypt -- FILE... or sealwick --decrypt -- FILE...
"""

import locale
import os
import subprocess

from gi.repository import GObject, Nautilus

# The types Decrypt opens: the encrypted files' own, and the programs' (Linux ones are NAME.run,
# ELF programs, x-executable; Windows ones NAME.exe, which shared-mime-info calls
# x-ms-dos-executable, from 2.3 on x-msdownload).
DECRYPTABLE_TYPES = (
    "application/x-sealwick-encrypted",
    "application/x-executable",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
)
# Where the type database does not know SEALWICK's type yet.
ENCRYPTED_EXTENSION = ".dpc"

LABELS = {
    "en": ("Encrypt with SEALWICK", "Decrypt with SEALWICK"),
    "de": ("Mit SEALWICK verschlüsseln", "Mit SEALWICK entschlüsseln"),
    "es": ("Cifrar con SEALWICK", "Descifrar con SEALWICK"),
    "fr": ("Chiffrer avec SEALWICK", "Déchiffrer avec SEALWICK"),
}


def _language():
    """The language of the menu's texts, as gettext picks it: LANGUAGE first, then the locale."""
    for name in os.environ.get("LANGUAGE", "").split(":"):
        if name[:2] in LABELS:
            return name[:2]
    try:
        current = locale.getlocale(locale.LC_MESSAGES)[0] or ""
    except ValueError:
        current = ""
    return current[:2] if current[:2] in LABELS else "en"


def _local_path(item):
    """The file's path, or None for a folder or anything not on a local disk."""
    if item.get_uri_scheme() != "file" or item.is_directory():
        return None
    location = item.get_location()
    return location.get_path() if location is not None else None


def _decryptable(item):
    return item.get_name().lower().endswith(ENCRYPTED_EXTENSION) or any(
        item.is_mime_type(kind) for kind in DECRYPTABLE_TYPES
    )


def _run(_item, option, paths):
    # An argument list, never a shell: a file name is only ever a file name. The window outlives
    # the menu, in a session of its own.
    subprocess.Popen(
        ["sealwick", option, "--", *paths],
        stdin=subprocess.DEVNULL,
        start_new_session=True,
    )


class SealwickMenu(GObject.GObject, Nautilus.MenuProvider):
    # Nautilus 43 and later pass (files); earlier ones (window, files).
    def get_file_items(self, *args):
        files = args[-1]
        paths = [_local_path(item) for item in files]
        if not paths or None in paths:
            return []
        encrypt_label, decrypt_label = LABELS[_language()]
        entries = [("Encrypt", encrypt_label, "--encrypt")]
        if all(_decryptable(item) for item in files):
            entries.append(("Decrypt", decrypt_label, "--decrypt"))
        items = []
        for name, label, option in entries:
            item = Nautilus.MenuItem(
                name="SealwickMenu::" + name, label=label, tip="", icon="org.example.sealwick"
            )
            item.connect("activate", _run, option, paths)
            items.append(item)
        return items
