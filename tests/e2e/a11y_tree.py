"""Prints, as JSON, what assistive technology sees of the process PID's
dialogs: a list of nodes [role, name, showing], depth first.
Runs as a process of its own, so that no accessibility client outlives the
query: an idle one would stall the next program that joins the bus."""
import json
import sys
import time

import pyatspi

DIALOG_ROLES = (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)


def tree(node):
    yield node
    for child in node:
        if child is not None:
            yield from tree(child)


def dialogs_of(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return [node for node in tree(app) if node.getRole() in DIALOG_ROLES]
    return []


def main():
    pid = int(sys.argv[1])
    deadline = time.monotonic() + 10
    dialogs = dialogs_of(pid)
    while not dialogs and time.monotonic() < deadline:
        time.sleep(0.1)
        dialogs = dialogs_of(pid)
    json.dump([[[n.getRoleName(), n.name, n.getState().contains(pyatspi.STATE_SHOWING)]
                for n in tree(dialog)] for dialog in dialogs], sys.stdout)


main()
