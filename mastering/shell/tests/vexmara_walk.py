"""The mastering program as a person runs it: a new user without the installer's settings key,
then Create New CD and a data layout, a project file opened from the command line, Save As and
Open, Create Real CD Image read back by three ISO readers, each pane kind, the main dialogs and
File > Exit; Write Disc on an emulated recorder (a simulation, then the disc, read back by three
ISO readers), Disc Information, Read Track of the written track and Close Session; and on a
display that is busy for a moment."""
import os
import re
import subprocess
import time

import walk
from walk import CANCEL_BUTTON, RECORDER, SIMULATE_BUTTON, WRITE_BUTTON, disc_run, disc_state, fresh_blank

MAIN = "ORV Vexmara Pro 95"
PROGRAM = "Vexmara"
# The file dialogs are the toolkit's: their settings stay in memory.
QUIET_ENV = {"GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"}


def click(s, win, x, y):
    """A click of the left button at a point of the window."""
    s._xdotool("mousemove", "--window", str(win.id), str(x), str(y), "click", "1")
    time.sleep(0.4)


def main_window(s, title):
    return s.window("%s - %s" % (title, MAIN), dialog=False)


def look_at(s, main, keys, title, shot, close="Escape"):
    """Opens a dialog from the menu, takes its picture and closes it with a key."""
    s.menu(main, *keys)
    d = s.window(title, dialog=True)
    s.shot(d, shot)
    s.key(d, close)
    s.gone(d)




def make_source(s):
    src = os.path.join(s.dir, "source")
    os.makedirs(os.path.join(src, "DOCS", "SUB"))
    files = {
        "README.TXT": b"Read me first.\r\n" * 40,
        "DOCS/GUIDE.TXT": b"The guide, line by line.\r\n" * 3000,
        "DOCS/SUB/DEEP.DAT": bytes(range(256)) * 37,
    }
    for name, data in files.items():
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
    return src, files


def check_image(s, image, files, label):
    """isoinfo, xorriso and pycdlib all read the layout's files from the image."""
    listing = subprocess.run(["isoinfo", "-R", "-J", "-l", "-i", image], capture_output=True, text=True, timeout=30)
    if listing.returncode != 0:
        raise walk.WalkFailure("isoinfo cannot read %s: %s" % (image, listing.stderr))
    for name in files:
        if os.path.basename(name) not in listing.stdout:
            raise walk.WalkFailure("isoinfo lists no %s in the image:\n%s" % (name, listing.stdout))
    pvd = subprocess.run(["isoinfo", "-d", "-i", image], capture_output=True, text=True, timeout=30).stdout
    if "Volume id: %s" % label not in pvd:
        raise walk.WalkFailure("the image's volume is not %s:\n%s" % (label, pvd))
    found = subprocess.run(["xorriso", "-indev", image, "-find", "/", "-type", "f"], capture_output=True, text=True,
                           timeout=30)
    if found.returncode != 0:
        raise walk.WalkFailure("xorriso cannot read %s: %s" % (image, found.stderr))
    for name in files:
        if "'/%s'" % name not in found.stdout:
            raise walk.WalkFailure("xorriso finds no /%s:\n%s" % (name, found.stdout))
    script = (
        "import io, sys, pycdlib\n"
        "iso = pycdlib.PyCdlib()\n"
        "iso.open(sys.argv[1])\n"
        "for name in sys.argv[2:]:\n"
        "    out = io.BytesIO()\n"
        "    iso.get_file_from_iso_fp(out, joliet_path='/' + name + ';1')\n"
        "    sys.stdout.buffer.write(out.getvalue())\n"
        "iso.close()\n")
    got = subprocess.run(["/usr/bin/python3", "-c", script, image] + list(files), capture_output=True, timeout=30)
    if got.returncode != 0:
        raise walk.WalkFailure("pycdlib cannot read %s: %s" % (image, got.stderr.decode(errors="replace")))
    if got.stdout != b"".join(files.values()):
        raise walk.WalkFailure("pycdlib reads other bytes from the image than the layout's files")


CLOSE_SESSION_BOX = (24, 269)  # in the Write Disc dialog
OPEN_SESSION_RECORDER = "3"


def disc_source(s):
    """A layout of more than the 300 blocks a disc needs: its project file and its files."""
    src = os.path.join(s.dir, "disc-source")
    os.makedirs(os.path.join(src, "DOCS"))
    files = {"BIG.BIN": bytes((i * 7 + i // 251) & 0xFF for i in range(1024 * 1024)),
             "DOCS/NOTE.TXT": b"Written on an emulated recorder.\r\n" * 100}
    for name, data in files.items():
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
    project = os.path.join(s.dir, "disc.vxm")
    s.run("vexmara_project", project, src, "WRITTEN")
    return project, files


def start_with(s, project, env):
    p = s.start(PROGRAM, project, env=env)
    return p, main_window(s, os.path.basename(project))


def disc_information(s, main, shot):
    s.menu(main, "alt+r", "d")
    sheet = s.window("Disc Information", dialog=True)
    s.shot(sheet, shot)
    return sheet


# Where the Sony's Disc Info page has its first track row and its Read Track button, in pixels of
# the sheet.
FIRST_TRACK_ROW = (60, 185)
READ_TRACK_BUTTON = (483, 368)
SAVE_TO_FIELD = (220, 110)  # the Read Track dialog's Save to field


def read_track(s, sheet, track, files):
    """Read Track of the disc's one data track into a raw file, as a person does it: the track's row,
    then Read Track, whose dialog offers the 2048-byte blocks of a Mode 1 track; the file's path
    pasted over the offered name. The raw file is the track vxdisc exported, which the ISO readers
    read too."""
    raw = os.path.join(s.dir, "read", "track01.raw")
    os.makedirs(os.path.dirname(raw))
    click(s, sheet, *FIRST_TRACK_ROW)
    click(s, sheet, *READ_TRACK_BUTTON)
    d = s.window("Read Track", dialog=True)
    s.shot(d, "vexmara-read-track")
    click(s, d, *SAVE_TO_FIELD)
    s.key(d, "ctrl+a")
    s.paste(d, raw)
    s.shot(d, "vexmara-read-track-path")
    s.key(d, "Return")
    s.gone(d)
    want = os.path.getsize(track)
    walk.until(60, "Read Track wrote no whole track to %s" % raw,
               lambda: os.path.exists(raw) and os.path.getsize(raw) >= want
               and not [w for w in s.windows() if w.title == "Reading track in progress"], step=0.3)
    if subprocess.run(["cmp", raw, track], capture_output=True, timeout=30).returncode != 0:
        raise walk.WalkFailure("the track read into %s is not the track written (%d bytes for %d)"
                               % (raw, os.path.getsize(raw), want))
    check_image(s, raw, files, "WRITTEN")


def write_disc(s):
    """Write Disc on the default recorder of the emulated bus, as a person does it: a simulation
    first, which leaves the disc blank, then the disc, which vxdisc takes out and isoinfo, xorriso
    and pycdlib read back with the layout's files; Disc Information shows it and Read Track reads
    its track back. Then a disc written with its session left open, and Close Session from Disc
    Information closes it. A run ends with the recorder's tray open; the person pushes the disc back
    in with vxdisc while the program runs."""
    project, files = disc_source(s)
    env = s.env(**QUIET_ENV)
    disc = fresh_blank(s)
    p, main = start_with(s, project, env)
    s.menu(main, "alt+r", "w")
    dlg = s.window("Write Disc", dialog=True)
    s.shot(dlg, "vexmara-write-disc")
    disc_run(s, dlg, SIMULATE_BUTTON, shot="vexmara-write-progress-simulation")
    if not disc_state(s, disc).startswith("blank disc"):
        raise walk.WalkFailure("the simulation wrote on the disc: %s" % disc_state(s, disc))
    s.run("vxdisc", "load", RECORDER, disc)
    disc_run(s, dlg, WRITE_BUTTON, question=MAIN, shot="vexmara-write-progress")
    click(s, dlg, *CANCEL_BUTTON)
    s.gone(dlg)
    state = disc_state(s, disc)
    if not re.search(r"1 session, 1 track", state) or "session 1 (closed" not in state:
        raise walk.WalkFailure("the written disc is not one closed session of one track: %s" % state)
    out = os.path.join(s.dir, "written")
    s.run("vxdisc", "export", disc, out, timeout=60)
    check_image(s, os.path.join(out, "track01.iso"), files, "WRITTEN")

    # The disc pushed back into the tray the program opened.
    s.run("vxdisc", "load", RECORDER, disc)
    sheet = disc_information(s, main, "vexmara-disc-information")
    read_track(s, sheet, os.path.join(out, "track01.iso"), files)
    s.key(sheet, "Return")
    s.gone(sheet)

    # Without closing the session, on the Yamaha (its disc information page offers Close Session
    # for the open session), chosen as the Recorder Setup dialog saves it.
    s.menu(main, "alt+c", "x")
    p.expect_exit(0)
    s.run("vxreg", "set", "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORV\\ORV Vexmara Pro", "DefaultCDRecoder", "sz",
          "0,%s,0" % OPEN_SESSION_RECORDER)
    disc = fresh_blank(s, OPEN_SESSION_RECORDER)
    p, main = start_with(s, project, env)
    s.menu(main, "alt+r", "w")
    dlg = s.window("Write Disc", dialog=True)
    click(s, dlg, *CLOSE_SESSION_BOX)
    s.shot(dlg, "vexmara-write-disc-session-open")
    disc_run(s, dlg, WRITE_BUTTON, question=MAIN)
    click(s, dlg, *CANCEL_BUTTON)
    s.gone(dlg)
    s.menu(main, "alt+c", "x")
    p.expect_exit(0)
    if "session 1 (open" not in disc_state(s, disc):
        raise walk.WalkFailure("the session was closed: %s" % disc_state(s, disc))

    s.run("vxdisc", "load", OPEN_SESSION_RECORDER, disc)
    p, main = start_with(s, project, env)
    sheet = disc_information(s, main, "vexmara-disc-information-open")
    s.key(sheet, "alt+s")
    d = s.window("Close Session", dialog=True)
    s.shot(d, "vexmara-close-session")
    s.key(d, "Return")
    box = s.window(MAIN, dialog=True, timeout=30)  # "Close session successful."
    s.key(box, "Return")
    s.gone(box)
    s.gone(d)
    s.key(sheet, "Return")
    s.gone(sheet)
    s.menu(main, "alt+c", "x")
    p.expect_exit(0)
    if "session 1 (closed" not in disc_state(s, disc):
        raise walk.WalkFailure("Close Session left the session open: %s" % disc_state(s, disc))


def new_layout(s, main, downs, title="Untitled", shot=None, check_box=False):
    """File New, then the kind that many rows down the list of Create New CD."""
    s.key(main, "ctrl+n")
    d = s.window("Create New CD", dialog=True)
    if downs:
        s.key(d, *(["Down"] * downs))
    if check_box:
        s.key(d, "Tab", "space")
    if shot:
        s.shot(d, shot)
    s.key(d, "Return")
    s.gone(d)
    return main_window(s, title)


walk.expect_no_test_layer(os.path.join(walk.BIN, PROGRAM))

# Without the installer's key: Create New CD comes first, as a new layout does; the settings are
# read only then, so message 316 follows, and its Return ends the program.
with walk.Session("vexmara") as s:
    p = s.start(PROGRAM)
    d = s.window("Create New CD", dialog=True)
    s.expect_class(d, PROGRAM)
    s.shot(d, "vexmara-create-new-cd")
    s.key(d, "Return")
    box = s.window(MAIN, dialog=True)
    s.expect_class(box, PROGRAM)
    s.shot(box, "vexmara-not-installed")
    s.key(box, "Return")
    p.expect_exit(1)
    p.expect_quiet()

    # With the key: Create New CD makes a data layout; the main window's close box ends it.
    s.create_settings_key()
    p = s.start(PROGRAM)
    d = s.window("Create New CD", dialog=True)
    s.key(d, "Return")
    main = main_window(s, "Untitled")
    s.expect_class(main, PROGRAM)
    s.shot(main, "vexmara-data-track")
    click(s, main, 116, 95)
    s.shot(main, "vexmara-volume-info")
    click(s, main, 185, 95)
    s.shot(main, "vexmara-options")
    p.expect_running()
    s.close(main)
    p.expect_exit(0)
    p.expect_quiet()

# A project file that the layout model saved, opened from the command line; Save As, Open and
# Create Real CD Image; each pane kind; the main dialogs; File > Exit.
with walk.Session("vexmara-layouts") as s:
    s.create_settings_key()
    src, files = make_source(s)
    project = os.path.join(s.dir, "walk.vxm")
    s.run("vexmara_project", project, src, "WALKDISC")
    env = s.env(**QUIET_ENV)
    p = s.start(PROGRAM, project, env=env)
    main = main_window(s, "walk.vxm")
    s.shot(main, "vexmara-opened-project")

    # Save As under another name, then open that file.
    copy = os.path.join(s.dir, "copy.vxm")
    s.menu(main, "alt+c", "a")
    walk.file_dialog(s, "Save As", copy)
    main = main_window(s, "copy.vxm")
    with open(copy, "rb") as f:
        if f.read(8) != bytes.fromhex("d0cf11e0a1b11ae1"):
            raise walk.WalkFailure("Save As did not write a compound file")
    s.key(main, "ctrl+o")
    walk.file_dialog(s, "Open", project)
    main = main_window(s, "walk.vxm")

    # The real image file of the layout.
    image = os.path.join(s.dir, "walk.iso")
    s.menu(main, "alt+c", "e")
    walk.file_dialog(s, "Save As", image)
    done = s.window(MAIN, dialog=True)
    s.shot(done, "vexmara-real-image-built")
    s.key(done, "Return")
    check_image(s, image, files, "WALKDISC")

    # CD Image Info of the layout.
    look_at(s, main, ("alt+c", "i"), "CD Image Info", "vexmara-image-info", close="Return")

    # The recorder's commands on the emulated bus (Write Disc and Disc Information have a walk of
    # their own below): Import Multisession, the device set-up and System Tests.
    look_at(s, main, ("alt+e", "Down", "Down", "Return"), "Import Session", "vexmara-import-session")
    look_at(s, main, ("alt+r", "s"), "CD Recorder Setup", "vexmara-recorder-setup")
    look_at(s, main, ("alt+o", "Right", "Return"), "CD-ROM Reader Setup", "vexmara-reader-setup")
    look_at(s, main, ("alt+c", "t"), "System Tests", "vexmara-system-tests")

    # The other pane kinds that Create New CD offers.
    for downs, box, shot in ((1, False, "vexmara-audio-cd"), (2, False, "vexmara-mixed-mode"),
                             (2, True, "vexmara-mixed-image"), (3, False, "vexmara-image-file")):
        main = new_layout(s, main, downs, check_box=box)
        s.shot(main, shot)

    # The main dialogs.
    look_at(s, main, ("alt+h", "a"), "About ORV Vexmara Pro", "vexmara-about", close="Return")
    look_at(s, main, ("alt+o", "s"), "Settings", "vexmara-settings")
    look_at(s, main, ("alt+o", "c"), "Confirmation", "vexmara-confirmation")

    s.menu(main, "alt+c", "x")
    p.expect_exit(0)

    # The layouts of two sessions come only from project files; a file of a kind that no layout
    # has says so and leaves an empty layout.
    for kind, shot in ((7, "vexmara-two-session"), (8, "vexmara-two-session-image")):
        path = os.path.join(s.dir, "kind%d.vxm" % kind)
        s.run("vexmara_project", "-kind", str(kind), path, src)
        p = s.start(PROGRAM, path, env=env)
        main = main_window(s, "kind%d.vxm" % kind)
        s.shot(main, shot)
        s.menu(main, "alt+c", "x")
        p.expect_exit(0)
    path = os.path.join(s.dir, "kind4.vxm")
    s.run("vexmara_project", "-kind", "4", path, src)
    p = s.start(PROGRAM, path, env=env)
    box = s.window(MAIN, dialog=True)
    s.key(box, "Return")
    main = main_window(s, "kind4.vxm")
    s.shot(main, "vexmara-no-layout")
    s.menu(main, "alt+c", "x")
    p.expect_exit(0)

# Write Disc, Disc Information and Close Session on the emulated recorders.
with walk.Session("vexmara-write-disc") as s:
    s.create_settings_key()
    write_disc(s)

# A display server that refuses a connection now and then (many programs starting at once): the
# toolkit's start is tried again, and an attempt that failed says nothing when a later one works.
# The first connection is the program's own question whether the display answers.
with walk.Session("vexmara-busy-display") as s:
    busy = walk.GrudgingDisplay(s, refuse={2, 3})
    p = s.start(PROGRAM, env=s.env(DISPLAY=busy.display))
    d = s.window("Create New CD", dialog=True)
    s.key(d, "Escape")
    box = s.window(MAIN, dialog=True)
    s.key(box, "Return")
    p.expect_exit(1)
    p.expect_quiet()

    # When no attempt works, the program says why and ends.
    never = walk.GrudgingDisplay(s, refuse=range(2, 1000))
    p = s.start(PROGRAM, env=s.env(DISPLAY=never.display))
    p.expect_exit(1, timeout=30)
    if "Unable to initialize GTK+" not in p.output() or "cannot open the display" not in p.output():
        raise walk.WalkFailure("a start that never got the display wrote %r" % p.output())
