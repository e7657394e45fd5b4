"""What assistive technology sees of a process's box, through AT-SPI."""
import pyatspi

from harness import wait_for


def accessible_tree(accessible):
    yield accessible
    for child in accessible:
        if child is not None:
            yield from accessible_tree(child)


def boxes_of(pid, timeout=10.0):
    """The alerts and dialogs of process `pid`, once it shows any. A look that
    fails, because an earlier run's application ended while it was read, say,
    is followed by another."""
    return wait_for(lambda: [node for app in pyatspi.Registry.getDesktop(0)
                             if app is not None and app.get_process_id() == pid
                             for node in accessible_tree(app)
                             if node.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)],
                    timeout, f"an alert or dialog of process {pid} on the accessibility bus", 0.1)


def contents(box):
    """The texts of the labels that show, the names of every push button, and
    the icons or images that show."""
    nodes = list(accessible_tree(box))
    showing = [node for node in nodes if node.getState().contains(pyatspi.STATE_SHOWING)]
    return ([node.name for node in showing if node.getRole() == pyatspi.ROLE_LABEL],
            [node.name for node in nodes if node.getRole() == pyatspi.ROLE_PUSH_BUTTON],
            [node for node in showing if node.getRole() in (pyatspi.ROLE_ICON, pyatspi.ROLE_IMAGE)])
