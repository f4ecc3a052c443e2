#!/usr/bin/python3
"""Reads the client through the accessibility bus, as a screen reader does.

Runs inside an X server and a session bus of its own (the test starts it under
xvfb-run and dbus-run-session): starts the accessibility bus, starts the
client, and walks the tree that the client publishes there: the login window,
the main window with the list opened at the start and its quick filter, and
the record form of every field type. Each control must have a name that says
what it is for and a role that fits it. The client is worked through the bus
alone: the texts are typed and the buttons pressed by the controls' own
actions.

Prints one line per failed check and closes with "N passed, M failed"; exits 1
when a check failed and 2 when the run could not get that far.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

passed = 0
failed = 0


def check(ok, what):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAILED: " + what, flush=True)
    return ok


# The window being read, shown whole when the run cannot go on.
current = None


def dump(node, depth=0):
    if depth > 30:
        return
    print("%s%s" % ("  " * depth, describe(node)), flush=True)
    import pyatspi
    if node.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST):
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            dump(child, depth + 1)


def give_up(what):
    print("cannot go on: " + what, flush=True)
    if current is not None:
        try:
            dump(current)
        except Exception as error:  # the window is gone
            print("(the window cannot be read: %s)" % error)
    print("%d passed, %d failed" % (passed, failed + 1), flush=True)
    sys.exit(2)


def wait_for(what, probe, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # the tree changes while it is read
            found = None
        if found:
            return found
        time.sleep(0.25)
    give_up(what)


def start_bus():
    launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def up():
        return subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    wait_for("the accessibility bus did not start", up, 30)
    return launcher


# The controls a user works or reads; every one of them needs a name.
CONTROL_ROLES = None


def walk(node, into_menus=False, depth=0):
    """The node and what lies below it. Tables and lists are not entered:
    their cells are the data, not controls."""
    import pyatspi
    yield node
    role = node.getRole()
    if depth > 40 or role in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST,
                              pyatspi.ROLE_COMBO_BOX):
        return
    if not into_menus and role in (pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_MENU):
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, into_menus, depth + 1)


def describe(node):
    return "%s %r" % (node.getRoleName(), node.name)


def showing(node):
    import pyatspi
    return node.getState().contains(pyatspi.STATE_SHOWING)


def enabled(node):
    import pyatspi
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def find(root, role, name, into_menus=False):
    for node in walk(root, into_menus):
        if node.getRole() == role and node.name == name:
            return node
    return None


def find_menu_item(root, name):
    """A menu item by its text; the client writes the item's shortcut behind
    a tab."""
    import pyatspi
    for node in walk(root, into_menus=True):
        if node.getRole() == pyatspi.ROLE_MENU_ITEM and node.name.split("\t")[0] == name:
            return node
    return None


def every_control_named(root, where):
    """Every shown control below root has a name."""
    unnamed = [describe(n) for n in walk(root)
               if n.getRole() in CONTROL_ROLES and showing(n) and not n.name.strip()]
    check(not unnamed, "%s: controls without a name: %s" % (where, ", ".join(unnamed)))


def expect(root, where, role, name):
    node = find(root, role, name)
    check(node is not None, "%s: no %s named %r" % (where, role, name))
    return node


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "Click", "Toggle", "toggle"):
            action.doAction(i)
            return
    action.doAction(0)


def shoot(shots, name):
    if shots:
        subprocess.run(["import", "-window", "root", os.path.join(shots, name)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    global CONTROL_ROLES
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True, help="the client executable")
    parser.add_argument("--shots", help="a folder for screenshots")
    args = parser.parse_args()

    launcher = start_bus()
    env = dict(os.environ)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    env.pop("QT_QPA_PLATFORM", None)
    client = subprocess.Popen([args.client], cwd="/", env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        import pyatspi
        CONTROL_ROLES = {
            pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY,
            pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_LIST,
            pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_TABLE,
            pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_DATE_EDITOR,
        }
        run(pyatspi, client, args.shots)
    finally:
        if client.poll() is None:
            client.send_signal(signal.SIGTERM)
            try:
                client.wait(10)
            except subprocess.TimeoutExpired:
                client.kill()
        launcher.terminate()
    print("%d passed, %d failed" % (passed, failed), flush=True)
    sys.exit(1 if failed else 0)


def application(pyatspi, client):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == client.pid:
            return app
    return None


def window(app, pyatspi, predicate):
    for i in range(app.childCount):
        top = app.getChildAtIndex(i)
        if top is not None and predicate(top):
            return top
    return None


def run(pyatspi, client, shots):
    global current
    app = wait_for("the client is not on the accessibility bus",
                   lambda: client.poll() is None and application(pyatspi, client))

    # The login window: its fields are named by their labels.
    login = wait_for("no login window", lambda: window(app, pyatspi, lambda w: w.name == "WEK"))
    current = login
    where = "login window"
    button = wait_for("the login button was not enabled",
                      lambda: (lambda b: b if b is not None and enabled(b) else None)(
                          find(login, pyatspi.ROLE_PUSH_BUTTON, "Login")))
    user = expect(login, where, pyatspi.ROLE_TEXT, "login name")
    password = find(login, pyatspi.ROLE_PASSWORD_TEXT, "password") or \
        expect(login, where, pyatspi.ROLE_TEXT, "password")
    expect(login, where, pyatspi.ROLE_COMBO_BOX, "module")
    expect(login, where, pyatspi.ROLE_PUSH_BUTTON, "Cancel")
    every_control_named(login, where)
    shoot(shots, "a11y-login.png")
    if user is None or password is None:
        give_up("the login window cannot be filled in")
    user.queryEditableText().setTextContents("demo")
    password.queryEditableText().setTextContents("demo")
    press(button)

    # The main window with the list that the start action opens.
    main = wait_for("no main window after logging in",
                    lambda: window(app, pyatspi,
                                   lambda w: w.name.startswith("WEK") and w.name != "WEK"
                                   and w.getRole() != pyatspi.ROLE_DIALOG), 90)
    current = main
    where = "main window"
    grid = wait_for("no list named Items",
                    lambda: find(main, pyatspi.ROLE_TABLE, "Items"), 60)
    check(grid is not None, "%s: the list is not named by its title" % where)
    for name in ("Close", "Help", "Run the default action (Ctrl+Enter)"):
        expect(main, where, pyatspi.ROLE_PUSH_BUTTON, name)
    # The quick filter above the list: at first only the button that chooses
    # its columns; choosing them, in a dialog worked through the bus too,
    # adds a field per column, each named by its column.
    where = "quick filter"
    choose = expect(main, where, pyatspi.ROLE_PUSH_BUTTON, "Choose filter columns")
    every_control_named(main, "main window with the list")
    shoot(shots, "a11y-list.png")
    if choose is None:
        give_up("the quick filter's columns cannot be chosen")
    press(choose)
    dialog = wait_for("no dialog for the filter columns",
                      lambda: window(app, pyatspi, lambda w: w.name == "Select columns"))
    current = dialog
    where = "filter columns dialog"
    available = expect(dialog, where, pyatspi.ROLE_TABLE, "Available columns")
    expect(dialog, where, pyatspi.ROLE_TABLE, "Chosen columns")
    add = expect(dialog, where, pyatspi.ROLE_PUSH_BUTTON, "Add the chosen rows")
    expect(dialog, where, pyatspi.ROLE_PUSH_BUTTON, "Remove the chosen rows")
    ok = expect(dialog, where, pyatspi.ROLE_PUSH_BUTTON, "OK")
    every_control_named(dialog, where)
    if available is None or add is None or ok is None:
        give_up("the filter columns cannot be chosen")
    table = available.queryTable()
    # Every row: the titles are the table's header, not a row of it.
    for row in range(table.nRows):
        table.addRowSelection(row)
    # A button's press action clicks it a moment later: OK goes after the
    # rows were added.
    press(add)
    time.sleep(0.5)
    press(ok)
    current = main
    where = "quick filter"
    wait_for("no filter field after choosing the columns",
             lambda: find(main, pyatspi.ROLE_TEXT, "Name"), 30)
    for role, name in ((pyatspi.ROLE_TEXT, "Id"), (pyatspi.ROLE_TEXT, "Name"),
                       (pyatspi.ROLE_TEXT, "Quantity"), (pyatspi.ROLE_COMBO_BOX, "Category")):
        expect(main, where, role, name)
    every_control_named(main, "main window with the quick filter")
    shoot(shots, "a11y-quickfilter.png")

    # The record form of every field type, from the list's menu (F6).
    item = wait_for("no menu item Record form", lambda: find_menu_item(main, "Record form"))
    press(item)
    record = wait_for("the record form did not open",
                      lambda: (lambda f: f if f is not None and showing(f) else None)(
                          find(main, pyatspi.ROLE_TEXT, "Attachment name")), 60)
    # The form's own window: the nearest frame above its fields.
    form = record
    while form.parent is not None and form.getRole() not in (
            pyatspi.ROLE_INTERNAL_FRAME, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW):
        form = form.parent
    where = "record form"
    text = pyatspi.ROLE_TEXT
    for role, name in (
            (text, "Record number"), (text, "Name"), (text, "Notes"),
            (text, "Birth date"), (pyatspi.ROLE_CHECK_BOX, "Birth date, has a date"),
            (text, "Meeting date"), (text, "Meeting time"),
            (text, "Logged at date"), (text, "Logged at time"),
            (text, "Start time"), (pyatspi.ROLE_CHECK_BOX, "Start time, has a time"),
            (text, "Quantity"), (pyatspi.ROLE_COMBO_BOX, "Country"),
            (text, "Attachment"), (pyatspi.ROLE_PUSH_BUTTON, "Attachment, choose a file"),
            (text, "Attachment name"), (pyatspi.ROLE_CHECK_BOX, "Active"),
            (text, "Price"), (pyatspi.ROLE_LIST, "Tags"),
            (text, "Created by"), (text, "Revision")):
        expect(form, where, role, name)
    # The code list is named by its field, whatever entry it holds.
    combos = [n for n in walk(form) if n.getRole() == pyatspi.ROLE_COMBO_BOX]
    check([c.name for c in combos] == ["Country"],
          "%s: drop-down lists %s" % (where, [describe(c) for c in combos]))
    every_control_named(form, where)
    shoot(shots, "a11y-record.png")


if __name__ == "__main__":
    main()
