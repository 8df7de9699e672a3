#!/usr/bin/python3
"""Prints the text on the desktop's clipboard, as another program pasting it would get it
(GTK asks the clipboard's owner, in pieces for a large text); or puts a text there, as another
program copying it would.

  clipboard.py                  -> the clipboard's text on standard output, nothing when it holds none
  clipboard.py --own PIECE N    -> holds PIECE repeated N times on the clipboard, prints "ready"
                                   once it does, and serves it until it is ended
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def own(piece, count):
    Gtk.init([])
    Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(piece * count, -1)
    print("ready", flush=True)
    Gtk.main()
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--own":
        return own(sys.argv[2], int(sys.argv[3]))
    Gtk.init([])
    text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
    if text is not None:
        sys.stdout.buffer.write(text.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
