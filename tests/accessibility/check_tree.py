#!/usr/bin/python3
"""The window as a screen reader meets it: the accessibility tree read over AT-SPI.

Starts its own X server (Xvfb), session bus and accessibility bus, then the tool in a fixed locale,
waits until its window is in the tree, and fails on a shown control without a name, on an
interactive control that the keyboard cannot reach (not focusable), and on a list named by its
value. The about box is opened through the Info button's own accessible action and read the same
way. Every process it starts is ended by its id.

Usage: check_tree.py SEALWICK  (SEALWICK_DUMP_TREE=1 prints the window's tree as well)
"""

import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36

# How long the window may take to appear in the tree on a loaded machine: a ceiling, not a wait.
CEILING_SECONDS = 90
POLL_SECONDS = 0.1

# Roles a user acts on: each must be reachable with the keyboard.
INTERACTIVE = {"push button", "toggle button", "text", "password text", "entry", "combo box", "check box",
               "radio button", "spin button", "slider", "link", "menu button"}
# Roles that stand for a control or a picture and must carry a name of their own. Panels, fillers
# and the window's own frame are containers; a label's name is its text.
NAMED = INTERACTIVE | {"progress bar", "image", "icon", "label", "static", "heading"}


class Processes:
    """The processes this check starts, each in a group of its own, ended by that id at the end.

    The check is their subreaper: a service the buses start on their own (the registry daemon)
    comes back to it when its parent ends, and is ended and reaped here instead of left behind.
    """

    def __init__(self):
        self.started = []
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")

    def start(self, argv, env, **kwargs):
        process = subprocess.Popen(argv, env=env, start_new_session=True, **kwargs)
        self.started.append(process)
        return process

    def end_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        # What the ended processes left to this one: only descendants of the processes above.
        self.signal_orphans(signal.SIGTERM)
        deadline = time.monotonic() + 30
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            if pid == 0:
                if time.monotonic() > deadline:
                    self.signal_orphans(signal.SIGKILL)
                time.sleep(POLL_SECONDS)

    def signal_orphans(self, number):
        for pid in self.orphans():
            try:
                os.kill(pid, number)
            except ProcessLookupError:
                pass

    @staticmethod
    def orphans():
        own = os.getpid()
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == own:
                pids.append(int(entry))
        return pids


def wait_for(what, probe):
    """Polls probe until it answers something true; fails after the ceiling."""
    deadline = time.monotonic() + CEILING_SECONDS
    while True:
        answer = probe()
        if answer:
            return answer
        if time.monotonic() > deadline:
            raise SystemExit("gave up waiting for " + what)
        time.sleep(POLL_SECONDS)


def start_display(processes, scratch):
    # Xvfb picks a free display itself and names it on the descriptor given.
    read_end, write_end = os.pipe()
    processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                     "-auth", os.path.join(scratch, "no-auth")],
                    env={"PATH": "/usr/bin:/bin"}, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        number = reader.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return ":" + number


def start_bus(processes, env):
    bus = processes.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                          stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        raise SystemExit("dbus-daemon did not start")
    return address


def base_environment(scratch, display, locale):
    runtime = os.path.join(scratch, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    return {
        "PATH": "/usr/bin:/bin",
        "HOME": scratch,
        "DISPLAY": display,
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": os.path.join(scratch, "config"),
        "XDG_DATA_HOME": os.path.join(scratch, "data"),
        "LANG": locale,
        "LC_ALL": locale,
    }


def find_application(pyatspi, name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.name == name:
            return application
    return None


def find_window(pyatspi, application, roles=None):
    """The first shown top-level object of the application, of one of roles if given."""
    if application is None:
        return None
    for index in range(application.childCount):
        window = application.getChildAtIndex(index)
        if window is None or (roles is not None and window.getRoleName() not in roles):
            continue
        if window.getState().contains(pyatspi.STATE_SHOWING):
            return window
    return None


def walk(node, path=()):
    yield node, path
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child, path + (node.getRoleName(),))


def faults_in(pyatspi, window, where):
    faults = []
    controls = 0
    for node, _ in walk(window):
        state = node.getState()
        if not state.contains(pyatspi.STATE_SHOWING):
            continue
        role = node.getRoleName()
        name = node.name or ""
        label = "%s: %s %r" % (where, role, name)
        if role in NAMED:
            controls += 1
            if not name.strip():
                faults.append("%s has no name" % label)
        if role in INTERACTIVE and state.contains(pyatspi.STATE_ENABLED) \
                and not state.contains(pyatspi.STATE_FOCUSABLE):
            faults.append("%s cannot be reached with the keyboard" % label)
        if role == "combo box":
            try:
                value = node.queryText().getText(0, -1)
            except NotImplementedError:
                value = ""
            items = [node.getChildAtIndex(0).getChildAtIndex(i).name
                     for i in range(node.getChildAtIndex(0).childCount)] if node.childCount else []
            if name in items or (value and name == value):
                faults.append("%s is named after its value" % label)
    if controls == 0:
        faults.append("%s: no control found in the tree" % where)
    return faults


def print_tree(pyatspi, window):
    for node, path in walk(window):
        state = node.getState()
        print("  " * len(path), node.getRoleName(), repr(node.name), repr(node.description),
              "focusable" if state.contains(pyatspi.STATE_FOCUSABLE) else "")


def press(node):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("Press", "press", "click"):
            action.doAction(index)
            return
    action.doAction(0)


def find_named(node, role, name):
    for candidate, _ in walk(node):
        if candidate.getRoleName() == role and candidate.name == name:
            return candidate
    return None


def main():
    program = os.path.abspath(sys.argv[1])
    # A UTF-8 locale that names no language: the built-in texts, whatever the caller's locale.
    locale = "C.UTF-8"
    processes = Processes()
    # For a look by eye at what a screen reader gets.
    dump = os.environ.get("SEALWICK_DUMP_TREE") == "1"
    with tempfile.TemporaryDirectory() as scratch:
        try:
            display = start_display(processes, scratch)
            env = base_environment(scratch, display, locale)
            env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(processes, env)
            processes.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            tool_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            tool = processes.start([program], env=tool_env, cwd=scratch)

            # pyatspi finds the buses through the environment it is imported in.
            os.environ.clear()
            os.environ.update(env)
            import pyatspi  # noqa: E402, pylint: disable=import-outside-toplevel

            def window_shown():
                if tool.poll() is not None:
                    raise SystemExit("sealwick ended with %d before its window appeared" % tool.returncode)
                return find_window(pyatspi, find_application(pyatspi, "sealwick"))

            window = wait_for("the window in the accessibility tree", window_shown)
            faults = faults_in(pyatspi, window, "window")
            # A screen reader announces a window by its role and title; a "filler" it passes over.
            if window.getRoleName() != "frame" or not window.name:
                faults.append("window: a %s named %r, not a titled frame" % (window.getRoleName(), window.name))
            if dump:
                print_tree(pyatspi, window)

            info = find_named(window, "push button", "Info")
            if info is None:
                faults.append("window: no Info button to open the about box with")
            else:
                press(info)
                about = wait_for("the about box in the accessibility tree",
                                 lambda: find_window(pyatspi, find_application(pyatspi, "sealwick"), {"dialog"}))
                faults += faults_in(pyatspi, about, "about box")
                if dump:
                    print_tree(pyatspi, about)
        finally:
            processes.end_all()
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
