#!/usr/bin/python3
"""Shows a desktop window of one colour over the whole screen, below every other window, as a
desktop's wallpaper is; runs until it is ended.

  wallpaper.py COLOUR   (a CSS colour: black, white, #336699)
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    Gtk.init([])
    colour = Gdk.RGBA()
    if len(sys.argv) != 2 or not colour.parse(sys.argv[1]):
        print(__doc__, file=sys.stderr)
        return 2
    window = Gtk.Window(title="wallpaper")
    window.set_type_hint(Gdk.WindowTypeHint.DESKTOP)
    window.set_decorated(False)
    screen = window.get_screen()
    window.move(0, 0)
    window.set_default_size(screen.get_width(), screen.get_height())
    window.override_background_color(Gtk.StateFlags.NORMAL, colour)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
