#!/usr/bin/python3
"""Reads and answers the native dialogs of a running program through the accessibility bus
(AT-SPI), the way assistive technology sees them.

  dialogs.py PID list                  -> JSON list of open dialogs: name, texts, buttons
  dialogs.py PID press INDEX LABEL     -> presses button LABEL of dialog INDEX (list order)
  dialogs.py PID save INDEX PATH       -> types PATH as the file name of file chooser INDEX
                                          and presses its Save button
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

DIALOG_ROLES = {Atspi.Role.ALERT, Atspi.Role.DIALOG, Atspi.Role.FILE_CHOOSER}


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def descendants(node, showing_only=False):
    # Parts may go away while we look (a dialog closing as its error message opens, the name
    # field's completion), and are then passed over. With `showing_only`, hidden parts (the
    # chooser's popovers) are left unvisited: asking after their states only makes the toolkit
    # complain.
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
            visit = child is not None and (
                not showing_only
                or child.get_state_set().contains(Atspi.StateType.SHOWING)
            )
        except GLib.Error:
            continue
        if not visit:
            continue
        yield child
        yield from descendants(child, showing_only)


def dialogs(pid):
    app = application(pid)
    if app is None:
        return []
    found = []
    for index in range(app.get_child_count()):
        window = app.get_child_at_index(index)
        if window is None or window.get_role() not in DIALOG_ROLES:
            continue
        states = window.get_state_set()
        if not states.contains(Atspi.StateType.SHOWING):
            continue
        found.append(window)
    return found


def describe(window):
    texts, buttons = [], []
    for node in descendants(window):
        try:
            role = node.get_role()
            # GTK keeps empty parts (credits, links) as hidden labels with placeholder text.
            showing = node.get_state_set().contains(Atspi.StateType.SHOWING)
            name = node.get_name()
        except GLib.Error:
            continue
        if role == Atspi.Role.LABEL and name and showing:
            texts.append(name)
        elif role == Atspi.Role.PUSH_BUTTON:
            buttons.append(name)
    return {
        "role": window.get_role_name(),
        "name": window.get_name(),
        "modal": window.get_state_set().contains(Atspi.StateType.MODAL),
        "texts": texts,
        "buttons": buttons,
    }


def press(window, label):
    for node in descendants(window):
        if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == label:
            Atspi.Action.do_action(node, 0)
            return True
    return False


def file_name_field(window):
    # The save chooser's one showing editable text is its "Name:" field.
    for node in descendants(window, showing_only=True):
        if node.get_role() == Atspi.Role.TEXT and node.get_state_set().contains(
            Atspi.StateType.EDITABLE
        ):
            return node
    return None


def save_as(window, path):
    field = file_name_field(window)
    if field is None:
        return False
    # A full path in the name field is taken as the place to save to, as when typed.
    Atspi.EditableText.set_text_contents(field, path)
    for node in descendants(window, showing_only=True):
        if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == "Save":
            Atspi.Action.do_action(node, 0)
            return True
    return False


def main(argv):
    pid, command = int(argv[1]), argv[2]
    open_dialogs = dialogs(pid)
    if command == "list":
        described = []
        for window in open_dialogs:
            try:
                described.append(describe(window))
            except GLib.Error:
                # The dialog closed while it was read.
                continue
        print(json.dumps(described))
        return 0
    if command == "press":
        index, label = int(argv[3]), argv[4]
        if index >= len(open_dialogs) or not press(open_dialogs[index], label):
            print(f"no button {label!r} in dialog {index}", file=sys.stderr)
            return 1
        return 0
    if command == "save":
        index, path = int(argv[3]), argv[4]
        if index >= len(open_dialogs) or not save_as(open_dialogs[index], path):
            print(f"no file chooser {index} to save with", file=sys.stderr)
            return 1
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
