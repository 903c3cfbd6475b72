#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads Halvane's accessibility tree over AT-SPI, as a screen reader would.

accessibility_tree.py             prints the tree of the application "Halvane" as JSON
                                  (null while it is not registered)
accessibility_tree.py NAME ACTION runs the action of the first node named NAME
accessibility_tree.py NAME ACTION EVENT
                                  and waits until that node sends EVENT (at most 10 s)
"""
import json
import sys

import pyatspi
from gi.repository import GLib


def node(acc):
    states = acc.getState()
    out = {
        "role": acc.getRoleName(),
        "name": acc.name,
        "description": acc.description,
        "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
        "children": [node(c) for c in acc if c is not None],
    }
    try:
        value = acc.queryValue()
        out["value"] = [value.currentValue, value.minimumValue, value.maximumValue]
    except NotImplementedError:
        pass
    try:
        action = acc.queryAction()
        out["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    return out


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Halvane":
            return app
    return None


def find(acc, name):
    if acc.name == name:
        return acc
    for child in acc:
        if child is not None and (found := find(child, name)) is not None:
            return found
    return None


def act_and_hear(action, index, name, event_type):
    loop = GLib.MainLoop()
    heard = []

    def on_event(event):
        if event.source is not None and event.source.name == name:
            heard.append(event)
            loop.quit()

    pyatspi.Registry.registerEventListener(on_event, event_type)
    if not action.doAction(index):
        return 1
    # The event may already have come in while the action's call waited for its answer.
    if not heard:
        GLib.timeout_add_seconds(10, loop.quit)
        loop.run()
    if not heard:
        print(f"{name!r} sent no {event_type}", file=sys.stderr)
        return 1
    return 0


def main(args):
    app = application()
    if not args:
        print(json.dumps(node(app) if app is not None else None))
        return 0
    target = find(app, args[0]) if app is not None else None
    if target is None:
        print(f"no node named {args[0]!r}", file=sys.stderr)
        return 1
    action = target.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == args[1]:
            if len(args) < 3:
                return 0 if action.doAction(i) else 1
            return act_and_hear(action, i, args[0], args[2])
    print(f"{args[0]!r} has no action {args[1]!r}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
