"""Walk-throughs of the built programs as a person runs them.

Each walk-through gets an X display of its own (so walks that run at once never see each other's
windows), a home folder of its own for the settings and the discs, and drives the program from
outside with xdotool: keys, typing, the window manager's close (WM_DELETE_WINDOW). It judges by
exit codes, what the program writes, window titles and classes, and pictures of the windows
(saved in the build's screenshots/programs folder). Every wait is bounded: a program that does
not do what is expected in time is killed and the walk fails.

    with walk.Session("vexmara") as s:
        p = s.start("Vexmara")
        box = s.window("Vexmara")
        s.key(box, "Return")
        p.expect_exit(1)
"""
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

try:
    from Xlib import X, Xatom, display as xdisplay, error as xerror, protocol
except ImportError:  # the message says what to install
    X = None

BIN = os.environ.get("VX_BIN", "")
LIB = os.environ.get("VX_LIB", "")
SHOTS = os.environ.get("VX_SHOTS", "")
WAIT = 10.0  # seconds any one step may take


class WalkFailure(Exception):
    pass


def until(timeout, what, probe, step=0.05):
    """Calls probe until it gives something true; fails after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > end:
            raise WalkFailure(what)
        time.sleep(step)


def _need_tools():
    missing = [t for t in ("Xvfb", "xdotool", "import", "identify") if not shutil.which(t)]
    if X is None:
        missing.append("python3-xlib")
    if missing:
        raise WalkFailure("missing for the walk-throughs: %s (scripts/setup.sh installs them)" % ", ".join(missing))


class Window:
    def __init__(self, session, wid):
        self.session = session
        self.id = wid

    def title(self):
        return self.session._title(self.id)

    def wm_class(self):
        return self.session._wm_class(self.id)

    def __repr__(self):
        return "window 0x%x %r" % (self.id, self.title())


class Program:
    def __init__(self, session, name, argv, env):
        self.session = session
        self.name = name
        self.log = os.path.join(session.dir, "%s-%d.out" % (name, len(session.programs)))
        with open(self.log, "wb") as out:
            self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                         env=env, cwd=session.dir, start_new_session=True)

    def output(self):
        with open(self.log, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout=WAIT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise WalkFailure("%s still ran %gs later and was killed" % (self.name, timeout))

    def expect_exit(self, code, timeout=WAIT):
        got = self.wait(timeout)
        if got != code:
            how = "signal %d" % -got if got < 0 else "exit code %d" % got
            raise WalkFailure("%s ended with %s, not exit code %d" % (self.name, how, code))

    def expect_quiet(self):
        """The program wrote nothing (no warning of the toolkit, no failed attempt)."""
        if self.output():
            raise WalkFailure("%s wrote: %r" % (self.name, self.output()))

    def expect_running(self, seconds=0.5):
        time.sleep(seconds)
        if not self.running():
            raise WalkFailure("%s ended (code %s) while it should run" % (self.name, self.proc.returncode))

    def kill(self):
        if self.running():
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()


class Session:
    """A private display, home folder and screenshots for one walk-through."""

    def __init__(self, name):
        self.name = name
        self.programs = []
        self.server = None
        self.x = None

    # ----------------------------------------------------------------------------------------
    # Set-up and clean-up

    def __enter__(self):
        try:
            self._set_up()
        except WalkFailure as e:
            self.__exit__(WalkFailure, e, None)
        return self

    def _set_up(self):
        _need_tools()
        self.dir = tempfile.mkdtemp(prefix="vxwalk-%s-" % self.name)
        self.home = os.path.join(self.dir, "home")
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        self.display = self._start_server()
        self.x = until(WAIT, "the display %s does not answer" % self.display, self._connect)
        self.root = self.x.screen().root
        self.atoms = {n: self.x.intern_atom(n) for n in
                      ("WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_WINDOW_TYPE",
                       "_NET_WM_WINDOW_TYPE_DIALOG")}

    def __exit__(self, kind, exc, tb):
        for p in self.programs:
            p.kill()
        if kind is not None:
            sys.stderr.write("walk %s failed: %s\n" % (self.name, exc))
            for p in self.programs:
                sys.stderr.write("--- what %s wrote ---\n%s\n" % (p.name, p.output()))
            if self.x:
                try:
                    sys.stderr.write("--- windows on the display ---\n%s\n" % self.describe())
                except Exception:
                    pass
        if self.x:
            self.x.close()
        if self.server:
            self.server.terminate()
            try:
                self.server.wait(5)
            except subprocess.TimeoutExpired:
                self.server.kill()
        if getattr(self, "dir", None):
            shutil.rmtree(self.dir, ignore_errors=True)
        if kind is WalkFailure:
            sys.exit(1)
        return False

    def _start_server(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                        "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        end = time.monotonic() + WAIT
        while not number.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or not select.select([read], [], [], left)[0]:
                raise WalkFailure("the virtual display did not start")
            chunk = os.read(read, 32)
            if not chunk:
                raise WalkFailure("the virtual display ended at its start")
            number += chunk
        os.close(read)
        return ":" + number.decode().strip()

    def _connect(self):
        try:
            return xdisplay.Display(self.display)
        except Exception:
            return None

    # ----------------------------------------------------------------------------------------
    # Programs

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("VX_", "XAUTHORITY"))}
        env.update(DISPLAY=self.display, HOME=self.home, VEXMARA_HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        env.update(extra)
        return env

    def start(self, program, *args, env=None):
        """Starts build/bin/<program> (or a path) with the session's display and home."""
        path = program if "/" in program else os.path.join(BIN, program)
        p = Program(self, os.path.basename(path), [path] + list(args), env or self.env())
        self.programs.append(p)
        return p

    def run(self, program, *args, timeout=WAIT):
        """Runs a tool to its end (vxreg, vxdisc); fails unless it succeeds."""
        path = program if "/" in program else os.path.join(BIN, program)
        done = subprocess.run([path] + list(args), env=self.env(), capture_output=True, text=True, timeout=timeout)
        if done.returncode != 0:
            raise WalkFailure("%s %s failed: %s" % (program, " ".join(args), done.stdout + done.stderr))
        return done.stdout

    def create_settings_key(self):
        """What the installer does: the programs' settings key."""
        self.run("vxreg", "create", "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORV\\ORV Vexmara Pro")

    # ----------------------------------------------------------------------------------------
    # Windows

    def _prop(self, wid, atom, kind):
        try:
            w = self.x.create_resource_object("window", wid)
            p = w.get_full_property(atom, kind)
            return p.value if p else None
        except xerror.XError:
            return None

    def _title(self, wid):
        v = self._prop(wid, self.atoms["_NET_WM_NAME"], self.atoms["UTF8_STRING"])
        if v is None:
            v = self._prop(wid, Xatom.WM_NAME, X.AnyPropertyType)
        if v is None:
            return None
        return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)

    def _wm_class(self, wid):
        v = self._prop(wid, Xatom.WM_CLASS, Xatom.STRING)
        if not v:
            return None
        parts = (v.decode("latin-1") if isinstance(v, bytes) else str(v)).split("\0")
        return tuple(parts[:2])

    def _toplevels(self, popups=False):
        """The shown windows at the top, oldest first; popups are menus and the like."""
        found = []
        try:
            children = self.root.query_tree().children
        except xerror.XError:
            return found
        for w in children:
            try:
                a = w.get_attributes()
            except xerror.XError:
                continue
            if a.map_state == X.IsViewable and bool(a.override_redirect) == popups:
                found.append(w.id)
        return found

    def windows(self):
        return [Window(self, wid) for wid in self._toplevels()]

    def describe(self):
        lines = []
        for wid in self._toplevels():
            lines.append("0x%x %s %r class %r" % (wid, "dialog" if self._is_dialog(wid) else "window", self._title(wid),
                                                 self._wm_class(wid)))
        for wid in self._toplevels(popups=True):
            lines.append("0x%x popup" % wid)
        return "\n".join(lines) or "(none)"

    def _is_dialog(self, wid):
        kinds = self._prop(wid, self.atoms["_NET_WM_WINDOW_TYPE"], Xatom.ATOM)
        return kinds is not None and self.atoms["_NET_WM_WINDOW_TYPE_DIALOG"] in list(kinds)

    def window(self, title, dialog=None, timeout=WAIT):
        """Waits for a shown top-level window whose title is the text (or matches the pattern);
        dialog True takes only dialogs and message boxes, False only other windows."""
        match = title.fullmatch if isinstance(title, re.Pattern) else (lambda t: t == title)

        def probe():
            for wid in self._toplevels():
                t = self._title(wid)
                if t is not None and match(t) and (dialog is None or self._is_dialog(wid) == dialog):
                    return Window(self, wid)
            return None

        what = "no %s %r appeared; shown: %s" % ({None: "window", True: "dialog", False: "main window"}[dialog],
                                                 getattr(title, "pattern", title), self.describe())
        w = until(timeout, what, probe)
        time.sleep(0.3)  # the toolkit finishes drawing and takes the focus
        return w

    def gone(self, win, timeout=WAIT):
        until(timeout, "%r is still shown" % win, lambda: win.id not in self._toplevels())

    def expect_class(self, win, instance, cls=None):
        """The window's class names the program that shows it."""
        want = (instance, cls or instance)
        got = win.wm_class()
        if got != want:
            raise WalkFailure("%r has the class %r, not %r" % (win, got, want))

    # ----------------------------------------------------------------------------------------
    # A person's hands

    def _xdotool(self, *args):
        done = subprocess.run(["xdotool"] + list(args), env=self.env(), capture_output=True, text=True, timeout=WAIT)
        if done.returncode != 0:
            raise WalkFailure("xdotool %s failed: %s" % (" ".join(args), done.stderr))

    def _focus(self, win):
        self._xdotool("windowfocus", str(win.id))

        def focused():
            try:
                f = self.x.get_input_focus().focus
            except xerror.XError:
                return False
            return getattr(f, "id", f) == win.id

        until(WAIT, "%r does not take the keyboard" % win, focused)

    def key(self, win, *keys):
        """Keys as xdotool names them ("Return", "alt+s", "Tab")."""
        self._focus(win)
        self._xdotool("key", "--delay", "40", *keys)

    def type(self, win, text):
        self._focus(win)
        self._xdotool("type", "--delay", "20", text)

    def paste(self, win, text):
        """Puts the text into the focused field in one piece, through the clipboard, as a hand
        that pastes a path would: a field that completes what is typed (the file dialogs' name
        field) opens no completion list halfway, which can swallow the keys typed after it."""
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), env=self.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WAIT, check=True)
        self.key(win, "ctrl+v")

    def menu(self, win, *keys):
        """Opens a menu with its first key (alt+<letter>), then the rest once the menu is shown."""
        self.key(win, keys[0])
        until(WAIT, "no menu opened for %s" % keys[0], lambda: self._toplevels(popups=True))
        time.sleep(0.2)
        self._xdotool("key", "--delay", "40", *keys[1:])

    def close(self, win):
        """The window manager's close button: a WM_DELETE_WINDOW message to the window."""
        w = self.x.create_resource_object("window", win.id)
        event = protocol.event.ClientMessage(window=w, client_type=self.atoms["WM_PROTOCOLS"],
                                             data=(32, [self.atoms["WM_DELETE_WINDOW"], X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()

    # ----------------------------------------------------------------------------------------
    # Pictures

    def shot(self, win, name):
        """Saves a picture of the window as screenshots/programs/<name>.png; a drawn window has
        texts and frames: many colours, not one flat fill."""
        os.makedirs(SHOTS or self.dir, exist_ok=True)
        path = os.path.join(SHOTS or self.dir, name + ".png")
        done = subprocess.run(["import", "-window", str(win.id), path], env=self.env(), capture_output=True,
                              text=True, timeout=WAIT)
        if done.returncode != 0:
            raise WalkFailure("no picture of %r: %s" % (win, done.stderr))
        colours = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True, timeout=WAIT)
        if int(colours.stdout or 0) <= 16:
            raise WalkFailure("the picture %s of %r has %s colours: not drawn" % (path, win, colours.stdout))
        return path


# ----------------------------------------------------------------------------------------
# Discs of the emulated bus, and the mastering program's Write Disc dialog

# Where the Write Disc dialog's controls are, in pixels of the dialog (its template's dialog units
# on the display's font). Its buttons are clicked as a hand does.
WRITE_BUTTON = (450, 22)
SIMULATE_BUTTON = (450, 52)
CANCEL_BUTTON = (450, 81)
PROGRESS_OK = (112, 407, 76, 16)  # the progress dialog's OK, shown once the run has ended
RECORDER = "1"  # the Sony, which the first start chooses as the default recorder


def fresh_blank(s, target=RECORDER):
    """A fresh blank disc into the recorder's tray; its name in the disc store."""
    return re.search(r"(disc-\d+)", s.run("vxdisc", "blank", target)).group(1)


def disc_state(s, disc):
    """`vxdisc info` of a disc without its path line."""
    return "\n".join(s.run("vxdisc", "info", disc).splitlines()[1:])


def drawn(s, win, box):
    """Whether something is drawn in the box (x, y, width, height) of the window: more than the
    flat face of an empty place."""
    crop = "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1])
    done = subprocess.run(["import", "-window", str(win.id), "-crop", crop, "+repage", "png:-"], env=s.env(),
                          capture_output=True, timeout=WAIT)
    if done.returncode != 0:
        return False
    colours = subprocess.run(["identify", "-format", "%k", "png:-"], input=done.stdout, capture_output=True,
                             timeout=WAIT)
    return int(colours.stdout or 0) > 4


def disc_run(s, dlg, button, question=None, shot=None):
    """Clicks Write or Simulate of the Write Disc dialog and waits for the run's end, when the
    progress dialog shows its OK; its picture, then OK. question: the title of the box that asks
    "Do you wish to START writing disc now?", which Write shows and Simulate does not."""
    s._xdotool("mousemove", "--window", str(dlg.id), str(button[0]), str(button[1]), "click", "1")
    time.sleep(0.4)
    if question:
        box = s.window(question, dialog=True)
        s.key(box, "Return")
        s.gone(box)
    prog = s.window("Writing disc in progress", dialog=True, timeout=30)
    until(60, "the progress dialog shows no OK: the run did not end", lambda: drawn(s, prog, PROGRESS_OK), step=0.3)
    time.sleep(0.3)
    if shot:
        s.shot(prog, shot)
    s.key(prog, "Return")
    s.gone(prog)



def drag(s, win, start, end, ctrl=False):
    """The left button pressed on start (in pixels of the window), moved in steps to end and
    released there; with Ctrl held down throughout when ctrl is set."""
    s._xdotool("mousemove", "--window", str(win.id), str(start[0]), str(start[1]))
    time.sleep(0.3)
    if ctrl:
        s._xdotool("keydown", "ctrl")
        time.sleep(0.2)
    s._xdotool("mousedown", "1")
    time.sleep(0.2)
    # A few short moves first: a control starts a drag once the pointer leaves a small square.
    points = [(start[0] + d, start[1] + d) for d in (2, 4, 8)]
    points += [(start[0] + (end[0] - start[0]) * i // 10, start[1] + (end[1] - start[1]) * i // 10) for i in range(1, 11)]
    for x, y in points:
        s._xdotool("mousemove", "--window", str(win.id), str(x), str(y))
        time.sleep(0.1)
    time.sleep(0.3)
    s._xdotool("mouseup", "1")
    if ctrl:
        time.sleep(0.2)
        s._xdotool("keyup", "ctrl")
    time.sleep(0.4)


def tone(path, seconds, freq):
    """A WAVE file of sox: a sine of freq Hz, 44.1 kHz 16-bit stereo, as CD audio is."""
    subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", "-e", "signed-integer", path, "synth",
                    str(seconds), "sine", str(freq)], check=True, timeout=30)


def file_dialog(s, title, path):
    """Pastes a whole path into the file dialog's name field and takes it."""
    d = s.window(title, dialog=True)
    s.key(d, "ctrl+a")
    s.paste(d, path)
    s.key(d, "Return")
    s.gone(d)


def read_joliet(image, paths):
    """What pycdlib reads of an image by its Joliet names (without their ";1"): the set of
    ("D", folder) and ("F", file) entries, and the contents and first extent of each path asked
    for."""
    script = (
        "import io, sys, pycdlib\n"
        "iso = pycdlib.PyCdlib()\n"
        "iso.open(sys.argv[1])\n"
        "for root, dirs, files in iso.walk(joliet_path='/'):\n"
        "    for n in dirs: print('D', root.rstrip('/') + '/' + n)\n"
        "    for n in files: print('F', root.rstrip('/') + '/' + n.split(';')[0])\n"
        "for p in sys.argv[2:]:\n"
        "    out = io.BytesIO()\n"
        "    iso.get_file_from_iso_fp(out, joliet_path=p + ';1')\n"
        "    print('C', p, iso.get_record(joliet_path=p + ';1').extent_location(), out.getvalue().hex())\n"
        "iso.close()\n")
    got = subprocess.run(["/usr/bin/python3", "-c", script, image] + list(paths), capture_output=True, text=True,
                         timeout=60)
    if got.returncode != 0:
        raise WalkFailure("pycdlib cannot read %s: %s" % (image, got.stderr))
    entries, contents, extents = set(), {}, {}
    for line in got.stdout.splitlines():
        kind, rest = line[0], line[2:]
        if kind == "C":
            path, extent, data = rest.rsplit(" ", 2)
            contents[path], extents[path] = bytes.fromhex(data), int(extent)
        else:
            entries.add((kind, rest))
    return entries, contents, extents


class GrudgingDisplay:
    """A way to a session's display that refuses the connections numbered in refuse (1 is the
    first), as a display server that is too busy for a moment does. Its DISPLAY is the value to
    give a program."""

    def __init__(self, session, refuse):
        self.target = "/tmp/.X11-unix/X" + session.display.lstrip(":")
        self.refuse = set(refuse)
        self.count = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        for number in range(200, 600):
            try:
                self.listener.bind(("127.0.0.1", 6000 + number))
                break
            except OSError:
                continue
        else:
            raise WalkFailure("no free display number for the grudging display")
        self.display = "127.0.0.1:%d" % number
        self.listener.listen(8)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            self.count += 1
            if self.count in self.refuse:
                client.close()
                continue
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.target)
            for a, b in ((client, server), (server, client)):
                threading.Thread(target=self._pump, args=(a, b), daemon=True).start()

    @staticmethod
    def _pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def expect_no_test_layer(path):
    """A shipped program or library carries nothing of the tests: no switch of the test mode, no
    test framework."""
    with open(path, "rb") as f:
        data = f.read()
    for mark in (b"VxEnterTestMode", b"VxSetTestMode", b"VxAnswerDialog", b"testing8UnitTest"):
        if mark in data:
            raise WalkFailure("%s holds %s of the test layer" % (path, mark.decode()))


def settings_key_start(program, box_title, main_title, exit_menu):
    """The start that the mastering and the copy program share, as a new user meets it: without
    the installer's settings key the program's box says so and Return ends it (exit code 1, a
    failed start); with the key the main window opens, and both the window manager's close and
    the menu's Exit by keys end the program with 0. Every window carries the program's name."""
    expect_no_test_layer(os.path.join(BIN, program))
    with Session(program.lower()) as s:
        p = s.start(program)
        box = s.window(box_title, dialog=True)
        s.expect_class(box, program)
        s.shot(box, program.lower() + "-not-installed")
        s.key(box, "Return")
        p.expect_exit(1)
        p.expect_quiet()

        s.create_settings_key()
        p = s.start(program)
        main = s.window(main_title, dialog=False)
        s.expect_class(main, program)
        s.shot(main, program.lower() + "-main")
        p.expect_running()
        s.close(main)
        p.expect_exit(0)

        p = s.start(program)
        main = s.window(main_title, dialog=False)
        s.menu(main, *exit_menu)
        p.expect_exit(0)
        p.expect_quiet()
