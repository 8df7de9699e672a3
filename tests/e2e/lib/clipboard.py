#!/usr/bin/python3
"""Prints the text on the desktop's clipboard, as another program pasting it would get it
(GTK asks the clipboard's owner, in pieces for a large text).

  clipboard.py   -> the clipboard's text on standard output, nothing when it holds none
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    Gtk.init([])
    text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
    if text is not None:
        sys.stdout.buffer.write(text.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
