"""The copy program as a person runs it: the start without and with the settings key, then a
mixed-mode disc (an ISO track and two sox audio tracks, loaded into the emulated reader with
vxdisc) copied to three emulated recorders at once: disc-at-once with a simulation first (which
leaves the discs blank), then track-at-once through the temporary image file, then through an
image file of the user's own. Every written disc is taken out with vxdisc and judged against the
source track by track with cmp, cd-info and isoinfo. The pages and the dialogs are clicked and
typed at as a hand would; pictures of them go to the screenshots."""
import os
import re
import subprocess
import time
import wave

import walk

PROGRAM = "Ferrow"
TITLE = "ORV Ferrow 95"

# Where the controls are, in pixels of the main window (the layout follows from the dialog units
# of the program's templates and the display's font).
SOURCE_DRIVE_ARROW = (458, 124)
SOURCE_DRIVE_ENTRY = lambda n: (280, 158 + 25 * n)
SOURCE_IMAGE_RADIO = (83, 157)
SOURCE_IMAGE_PATH = (260, 158)
WRITER_ENTRY = lambda n: (300, 214 + 17 * n)
ADD_BUTTON = (438, 218)
REMOVE_BUTTON = (438, 247)
TARGET_IMAGE_RADIO = (83, 319)
TARGET_WRITERS_RADIO = (83, 219)
TARGET_IMAGE_PATH = (260, 320)
COPY_BUTTON = (443, 367)
OPTIONS_TAB = (73, 65)
COPY_TAB = (21, 65)
# ... and of the Copy CD dialog.
REAL_COPY_RADIO = (29, 20)


def click(s, win, point):
    s._focus(win)
    s._xdotool("mousemove", "--window", str(win.id), str(point[0]), str(point[1]), "click", "1")
    time.sleep(0.4)


def run(argv, **kw):
    done = subprocess.run(argv, capture_output=True, text=True, timeout=120, **kw)
    if done.returncode != 0:
        raise walk.WalkFailure("%s failed: %s" % (" ".join(argv), done.stdout + done.stderr))
    return done.stdout


def make_source(folder):
    """A mixed-mode disc: an ISO 9660 track of known files, then two audio tracks made by sox."""
    src = os.path.join(folder, "iso-src")
    os.makedirs(os.path.join(src, "DOCS"))
    with open(os.path.join(src, "BIG.BIN"), "wb") as f:
        f.write(bytes((i * 7 + i // 251) & 0xFF for i in range(6 * 1024 * 1024)))
    with open(os.path.join(src, "DOCS", "Readme file.txt"), "w") as f:
        f.write("the copy program's walk-through\n")
    iso = os.path.join(folder, "data.iso")
    run(["genisoimage", "-quiet", "-J", "-V", "FERROWALK", "-o", iso, src])
    for name, seconds, freq in (("one", "6", "440"), ("two", "5", "660")):
        run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", "-e", "signed-integer",
             os.path.join(folder, name + ".wav"), "synth", seconds, "sine", freq])
    cue = os.path.join(folder, "source.cue")
    with open(cue, "w") as f:
        f.write('FILE "data.iso" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n'
                'FILE "one.wav" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n'
                'FILE "two.wav" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n')
    return cue, iso


def export(s, what, folder):
    s.run("vxdisc", "export", what, folder, timeout=60)
    return folder


def samples(path):
    with wave.open(path, "rb") as w:
        if (w.getframerate(), w.getnchannels(), w.getsampwidth()) != (44100, 2, 2):
            raise walk.WalkFailure("%s is not CD audio" % path)
        return w.readframes(w.getnframes())


def judge(s, source_out, iso, target, folder, exact):
    """The written disc in the recorder at target equals the source track by track: the data track
    is the ISO image (cmp, and isoinfo reads its files), each audio track holds the source's
    samples (sox reads it as CD audio), cd-info reads the CUE/BIN with three tracks; a disc written
    at once is the source's program area byte for byte."""
    out = export(s, str(target), folder)
    names = sorted(n for n in os.listdir(source_out) if n.startswith("track"))
    got = sorted(n for n in os.listdir(out) if n.startswith("track"))
    if names != got:
        raise walk.WalkFailure("recorder %d holds the tracks %s, the source %s" % (target, got, names))
    if subprocess.run(["cmp", os.path.join(out, "track01.iso"), iso]).returncode != 0:
        raise walk.WalkFailure("recorder %d: the data track is not the ISO image" % target)
    for n in names:
        if not n.endswith(".wav"):
            continue
        run(["sox", "--i", os.path.join(out, n)])
        want, have = samples(os.path.join(source_out, n)), samples(os.path.join(out, n))
        # Track-at-once adds two run-out blocks after the samples. Disc-at-once writes the
        # pre-gap the reader reports before the next track as that track's index 0, so the track
        # may end that much earlier (the disc's blocks are compared whole below).
        if not (have.startswith(want) or (exact and want.startswith(have) and len(want) - len(have) <= 150 * 2352)):
            raise walk.WalkFailure("recorder %d: %s does not hold the source's samples (%d bytes, the source %d)"
                                   % (target, n, len(have), len(want)))
    listing = run(["isoinfo", "-i", os.path.join(out, "track01.iso"), "-J", "-f"])
    if "/BIG.BIN" not in listing or "/DOCS/Readme file.txt" not in listing:
        raise walk.WalkFailure("recorder %d: isoinfo lists %r" % (target, listing))
    info = run(["cd-info", "--no-header", "--no-device-info", "--no-cddb", "--cue-file",
                os.path.join(out, "disc.cue")])
    if "CD-ROM Track List (1 - 3)" not in info:
        raise walk.WalkFailure("recorder %d: cd-info reads %r" % (target, info))
    if exact:
        if subprocess.run(["cmp", os.path.join(out, "disc.bin"), os.path.join(source_out, "disc.bin")]).returncode:
            raise walk.WalkFailure("recorder %d: the disc is not the source's block for block" % target)
        starts = lambda folder: [l.split()[-1] for l in open(os.path.join(folder, "disc.cue")) if "INDEX 01" in l]
        if starts(out) != starts(source_out):
            raise walk.WalkFailure("recorder %d: the tracks start at %s, on the source at %s"
                                   % (target, starts(out), starts(source_out)))


def blank(s, target):
    info = s.run("vxdisc", "info", str(target))
    if "blank" not in info.lower():
        raise walk.WalkFailure("recorder %d holds more than a blank disc after the simulation: %s" % (target, info))


def push_tray(s, target):
    """The pass opened the recorder's tray: the person pushes the same disc back in."""
    listing = s.run("vxdisc", "list").splitlines()
    for i, line in enumerate(listing):
        if line.strip().startswith("0:%d " % target):
            disc = re.search(r"(disc-\d+)", listing[i + 1])
            if disc:
                s.run("vxdisc", "load", str(target), disc.group(1))
                return
    raise walk.WalkFailure("no disc in the tray of recorder %d" % target)


def answer(s, title, key="Return", shot=None, dialog=True, timeout=walk.WAIT):
    box = s.window(title, dialog=dialog, timeout=timeout)
    if shot:
        s.shot(box, shot)
    s.key(box, key)
    s.gone(box, timeout=timeout)
    return box


def message(s, text_start=None, key="Return", timeout=walk.WAIT, shot=None):
    """A message box of the program (its caption is the program's title)."""
    return answer(s, TITLE, key=key, timeout=timeout, shot=shot)


def start(s):
    p = s.start(PROGRAM)
    answer(s, TITLE, shot=None)            # the usage notice: Accept
    main = s.window(TITLE, dialog=False)
    s.expect_class(main, PROGRAM)
    return p, main


def add_writer(s, main, entry):
    """Add CD Writers: the detected recorders in scan order, one chosen and added."""
    click(s, main, ADD_BUTTON)
    dlg = s.window("Add CD Writers", dialog=True)
    s.shot(dlg, "ferrow-add-writers")
    click(s, dlg, (80, 36 + 15 * entry))
    s.key(dlg, "Return")
    s.gone(dlg)


def shot_busy(s, win, name):
    """A picture of a window whose program is busy writing: taken from the screen."""
    geo = subprocess.run(["xwininfo", "-id", str(win.id)], env=s.env(), capture_output=True, text=True,
                         timeout=walk.WAIT).stdout
    v = {}
    for line in geo.splitlines():
        if ":" in line:
            key, value = line.split(":", 1)
            v[key.strip()] = value.strip()
    crop = "%sx%s+%s+%s" % (v["Width"], v["Height"], v["Absolute upper-left X"], v["Absolute upper-left Y"])
    path = os.path.join(walk.SHOTS or s.dir, name + ".png")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    run(["import", "-window", "root", "-crop", crop, path], env=s.env())
    return path


def copy_pass(s, main, shot_progress=None, timeout=30):
    """Waits for the progress dialog of a pass (taking its picture) and for its end."""
    prog = s.window("CD copy in progress", dialog=True, timeout=timeout)
    if shot_progress:
        time.sleep(0.5)
        shot_busy(s, prog, shot_progress)
    s.gone(prog, timeout=timeout)


walk.expect_no_test_layer(os.path.join(walk.BIN, PROGRAM))
with walk.Session("ferrow") as s:
    # Without the installer's key: the notice, then message 316, and the start fails.
    p = s.start(PROGRAM)
    answer(s, TITLE, shot="ferrow-notice")
    box = s.window(TITLE, dialog=True)
    s.shot(box, "ferrow-not-installed")
    s.key(box, "Return")
    p.expect_exit(1)
    p.expect_quiet()

    # Declining the notice ends the program before anything is read.
    s.create_settings_key()
    p = s.start(PROGRAM)
    answer(s, TITLE, key="Escape")
    p.expect_exit(1)

    # The emulated bus of a first installation, with a reader that takes its time for each
    # command, as a real one does, so that a pass lasts long enough to be seen.
    with open(os.path.join(s.home, "bus.conf"), "w") as f:
        f.write("[adapter 0]\n"
                "[target 0:1]\nkind = sony-cdu920s\ntray = blank\n"
                "[target 0:2]\nkind = cdrom\ntray =\nfault = delay=15 times=0\n"
                "[target 0:3]\nkind = yamaha-cdr100\ntray = blank\n"
                "[target 0:4]\nkind = ims-cdd2000\ntray = blank\n"
                "[target 0:5]\nkind = ricoh-ro1420c\ntray = blank\n")
    folder = os.path.join(s.dir, "disc")
    os.makedirs(folder)
    cue, iso = make_source(folder)
    s.run("vxdisc", "load", "2", cue)
    source_out = export(s, cue, os.path.join(s.dir, "source-out"))

    p, main = start(s)
    # The source: the reader at target 2 (its table of contents is read when it is chosen).
    click(s, main, SOURCE_DRIVE_ARROW)
    click(s, main, SOURCE_DRIVE_ENTRY(1))
    time.sleep(1.0)
    # The target: the Sony that the first start chose, and the Yamaha and the IMS recorder.
    add_writer(s, main, 1)
    add_writer(s, main, 2)
    time.sleep(0.5)
    s.shot(main, "ferrow-copy-page")

    click(s, main, OPTIONS_TAB)
    s.shot(main, "ferrow-options-page")
    click(s, main, COPY_TAB)

    # Disc-at-once, straight from the reader, a simulation first.
    click(s, main, COPY_BUTTON)
    opts = s.window("Copy CD", dialog=True)
    click(s, opts, (20, 88))               # no copy through the hard disk
    s.shot(opts, "ferrow-copy-options")
    s.key(opts, "Return")
    message(s)                              # "CDR100/102, 1420C, CDD2000 only!" (the IMS recorder)
    copy_pass(s, main, shot_progress="ferrow-progress-simulation")
    check = s.window("Check Disc", dialog=True)
    for t in (1, 3, 4):
        blank(s, t)
    for t in (1, 3, 4):
        push_tray(s, t)
    s.shot(check, "ferrow-check-disc")
    s.key(check, "Return")
    message(s)                              # the same warning before the real pass
    copy_pass(s, main, shot_progress="ferrow-progress")
    message(s)                              # "Disc copy completed successfully."
    for t in (1, 3, 4):
        judge(s, source_out, iso, t, os.path.join(s.dir, "dao-%d" % t), exact=True)

    # Track-at-once through the temporary image on the hard disk: the IMS recorder first, which
    # writes track by track only, then the Ricoh and the Yamaha (Remove takes the Sony and the
    # Yamaha out, Add puts the others in after it). The person puts fresh blank discs in.
    for t in (3, 4, 5):
        s.run("vxdisc", "blank", str(t))
    for _ in range(2):
        click(s, main, WRITER_ENTRY(0))
        click(s, main, REMOVE_BUTTON)
    add_writer(s, main, 3)
    add_writer(s, main, 1)
    click(s, main, COPY_BUTTON)
    opts = s.window("Copy CD", dialog=True)
    click(s, opts, REAL_COPY_RADIO)
    s.shot(opts, "ferrow-copy-options-tao")
    s.key(opts, "Return")
    todisk = s.window("Copying CD to Hard Disk", dialog=True, timeout=60)
    time.sleep(0.5)
    shot_busy(s, todisk, "ferrow-copy-to-disk")
    s.gone(todisk, timeout=120)
    copy_pass(s, main, shot_progress="ferrow-progress-tao")
    message(s)                              # "Disc copy completed successfully."
    for t in (4, 5, 3):
        judge(s, source_out, iso, t, os.path.join(s.dir, "tao-%d" % t), exact=False)
    temp = os.path.join(s.home, "windows", "TEMP")
    left = [os.path.join(d, f) for d, _, files in os.walk(temp) for f in files]
    if left:
        raise walk.WalkFailure("the temporary image was left behind: %s" % left)

    # The disc into an image file of the user's own, then that file to the writers disc-at-once
    # (the Sony first again).
    image = os.path.join(s.dir, "copy of the disc.frw")
    click(s, main, TARGET_IMAGE_RADIO)
    click(s, main, TARGET_IMAGE_PATH)
    s.type(main, image)
    click(s, main, COPY_BUTTON)
    s.window("Copying CD to Hard Disk", dialog=True, timeout=60)
    message(s, timeout=120)                 # "Disc copy completed successfully."
    with open(image, "rb") as f:
        if f.read(16) != b"ORV_FERROW32_V30":
            raise walk.WalkFailure("the image file does not begin with its signature")

    for t in (1, 3, 4):
        s.run("vxdisc", "blank", str(t))
    click(s, main, SOURCE_IMAGE_RADIO)      # the target goes back to the writers
    click(s, main, SOURCE_IMAGE_PATH)
    s.type(main, image)
    for _ in range(3):
        click(s, main, WRITER_ENTRY(0))
        click(s, main, REMOVE_BUTTON)
    for entry in (0, 1, 2):
        add_writer(s, main, entry)
    time.sleep(0.5)
    s.shot(main, "ferrow-copy-page-image")
    click(s, main, COPY_BUTTON)
    opts = s.window("Copy CD", dialog=True)
    click(s, opts, REAL_COPY_RADIO)
    s.key(opts, "Return")
    message(s)                              # the warning for the IMS recorder
    copy_pass(s, main)
    message(s)
    for t in (1, 3, 4):
        judge(s, source_out, iso, t, os.path.join(s.dir, "image-%d" % t), exact=True)

    p.expect_running()
    s.close(main)
    p.expect_exit(0)
