"""Audio and mixed-mode discs in the mastering program as a person makes them: an audio CD composed
from WAVE files made with sox and from tracks of an emulated audio disc in the reader, written
track-at-once on the emulated Sony and, after its CD tracks were copied into WAVE files,
disc-at-once on the Yamaha; a mixed-mode CD of imported files and WAVE and CD tracks, its files
reordered in the CD position editor, written on the emulated Philips. Each written track is read
back (vxdisc export, sox, byte for byte) against its source, the data track by pycdlib and isoinfo,
whose extents follow the order the position editor left."""
import os
import re
import subprocess
import time

import walk
from walk import CANCEL_BUTTON, WRITE_BUTTON, disc_run, disc_state

MAIN = "ORV Vexmara Pro 95"
PROGRAM = "Vexmara"
SETTINGS = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORV\\ORV Vexmara Pro"
QUIET_ENV = {"GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"}
SECTOR = 2352
RUN_OUT = 2  # the silent run-out blocks that end a track written track-at-once, counted in its length

# The Import Audio Tracks sheet: its pages' dialog units in pixels of the walk's font, from the
# page's corner.
DU_X, DU_Y, PAGE = 1.714, 1.614, (20, 43)
LOOK_IN = (250, 65)
CD_AUDIO_TAB = (92, 22)
SHEET_DONE = (405, 357)
# The main window's tabs of a mixed-mode layout, and the Options page's Mode 1.
DATA_TAB, AUDIO_TAB, OPTIONS_TAB, MODE1 = (42, 96), (126, 96), (288, 96), (41, 301)
AUDIO_ROW = (150, 160, 38)  # x, first row's y, row height of the audio track list
# Import Files.
IMPORT_FIRST_ROW, IMPORT_ADD, IMPORT_DONE = (100, 78), (532, 83), (532, 53)
# CD Recorder Setup: the recorders' rows (Sony, Yamaha, Philips, Ricoh) and OK.
RECORDER_ROWS, RECORDER_OK = {"1": 77, "3": 94, "4": 110, "5": 126}, (395, 22)
WRITE_METHOD = (195, 193)  # the Write Disc dialog's Writing Method box
# Files in CD Position: the priority folders and the open list's rows.
FOLDER = {"fastest": (56, 120), "normal": (56, 245)}
POSITION_ROW, POSITION_X, POSITION_DONE = (129, 22), 230, (713, 19)


def at(du_x, du_y, dx=0, dy=0):
    """A point of an Import Audio Tracks page, in pixels of the sheet."""
    return PAGE[0] + du_x * DU_X + dx, PAGE[1] + du_y * DU_Y + dy


def click(s, win, x, y):
    """Pointer there first, then the button: a list takes a click only where the pointer stood."""
    s._xdotool("mousemove", "--window", str(win.id), str(int(x)), str(int(y)))
    time.sleep(0.3)
    s._xdotool("mousedown", "1")
    time.sleep(0.1)
    s._xdotool("mouseup", "1")
    # A loaded machine takes its time to repaint before the next key reaches it.
    time.sleep(0.6)


def double_click(s, win, x, y):
    s._xdotool("mousemove", "--window", str(win.id), str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(0.8)


def command(s, main, keys, title):
    """A menu command by its keys (or its accelerator), and the dialog it opens. Right after a dialog of the program has
    gone, the toolkit can take Alt and the letter as two keys and open the first menu instead: the
    menus are closed and the keys given once more."""
    def give():
        if len(keys) == 1:
            s.key(main, keys[0])  # an accelerator
        else:
            s.menu(main, *keys)

    give()
    try:
        return s.window(title, dialog=True, timeout=4)
    except walk.WalkFailure:
        if not s._toplevels(popups=True):
            raise
    for _ in range(2):
        s._xdotool("key", "Escape")
        time.sleep(0.3)
    give()
    return s.window(title, dialog=True)




def pcm(path):
    """The samples of a WAVE file as sox reads them: 16-bit stereo, little-endian."""
    done = subprocess.run(["sox", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-c", "2", "-r", "44100",
                           "-L", "-"], capture_output=True, timeout=30)
    if done.returncode != 0:
        raise walk.WalkFailure("sox cannot read %s: %s" % (path, done.stderr.decode(errors="replace")))
    return done.stdout


def check_audio(folder, number, source, tao):
    """The exported track holds the source's samples, then silence: the rest of the last sector the
    engine fills with zeros, and for a track written track-at-once its two run-out blocks."""
    got, want = pcm(os.path.join(folder, "track%02d.wav" % number)), pcm(source)
    sectors = -(-len(want) // SECTOR) + (RUN_OUT if tao else 0)
    if len(got) != sectors * SECTOR:
        raise walk.WalkFailure("track %d is %d bytes long, not the %d sectors of %s" % (number, len(got), sectors, source))
    if got[:len(want)] != want:
        raise walk.WalkFailure("track %d does not hold the samples of %s" % (number, source))
    if got[len(want):].strip(b"\0"):
        raise walk.WalkFailure("track %d holds more than silence after the samples of %s" % (number, source))
    # cmp as a second judge of the samples, on the same bytes sox gave.
    raw = os.path.join(folder, "track%02d.src.raw" % number)
    with open(raw, "wb") as f:
        f.write(want + bytes(len(got) - len(want)))
    back = os.path.join(folder, "track%02d.raw" % number)
    with open(back, "wb") as f:
        f.write(got)
    if subprocess.run(["cmp", raw, back], capture_output=True, timeout=30).returncode != 0:
        raise walk.WalkFailure("cmp finds track %d other than %s" % (number, source))


def export(s, device, name):
    folder = os.path.join(s.dir, "written-" + name)
    s.run("vxdisc", "export", device, folder, timeout=60)
    return folder


def expect_disc(s, device, tracks, dao):
    state = disc_state(s, device)
    if not re.search(r"1 session, %d tracks" % tracks, state) or "session 1 (closed" not in state:
        raise walk.WalkFailure("the disc in %s is not one closed session of %d tracks: %s" % (device, tracks, state))
    if dao != state.startswith("disc file, closed"):
        raise walk.WalkFailure("the disc in %s is %s finalised: %s" % (device, "not" if dao else "already", state))


def choose_recorder(s, main, device):
    """CD Recorder Setup: the recorder's row, then OK makes it the one Write Disc uses."""
    d = command(s, main, ("alt+r", "s"), "CD Recorder Setup")
    click(s, d, 100, RECORDER_ROWS[device])
    s.shot(d, "vexmara-audio-recorder-setup-%s" % device)
    click(s, d, *RECORDER_OK)
    s.gone(d)


def write_disc(s, main, shot, dao=False):
    """Write Disc, the method chosen in its box (the row below Track-At-Once is Disc-At-Once), Write,
    the question answered, the run to its end; then the dialog is left."""
    dlg = command(s, main, ("alt+r", "w"), "Write Disc")
    if dao:
        click(s, dlg, *WRITE_METHOD)
        s.key(dlg, "Down")
        time.sleep(0.5)
    s.shot(dlg, shot)
    disc_run(s, dlg, WRITE_BUTTON, question=MAIN, shot=shot + "-progress")
    click(s, dlg, *CANCEL_BUTTON)
    s.gone(dlg)


def import_tracks(s, main, waves, cd_rows, cd_title, shot):
    """Import Audio Tracks: the WAVE files of the folder pasted into Look In, then the CD Audio page's
    rows (0 the first) under the CD title; Add on each page, then Done."""
    sheet = command(s, main, ("alt+Insert",), "Import Audio Tracks")
    click(s, sheet, *LOOK_IN)
    s.key(sheet, "ctrl+a")
    s.paste(sheet, waves)
    time.sleep(1.0)
    click(s, sheet, *at(7, 26, 60, 34))
    s.key(sheet, "shift+End")
    s.shot(sheet, shot + "-wave")
    click(s, sheet, *at(240, 26, 40, 10))
    click(s, sheet, *CD_AUDIO_TAB)
    time.sleep(1.0)
    click(s, sheet, *at(54, 7, 40, 6))
    s.key(sheet, "ctrl+a")
    s.type(sheet, cd_title)
    first = at(7, 41, 60, 34)
    click(s, sheet, first[0], first[1] + 18 * cd_rows[0])
    for _ in cd_rows[1:]:
        s.key(sheet, "shift+Down")
    s.shot(sheet, shot + "-cd-audio")
    click(s, sheet, *at(240, 41, 40, 10))
    click(s, sheet, *SHEET_DONE)
    s.gone(sheet)


def copy_to_wave(s, main, row, path):
    """CD Audio Track to WAVE File of the audio list's row: the file's path pasted into Save As; the
    copy's progress dialog comes and goes."""
    click(s, main, AUDIO_ROW[0], AUDIO_ROW[1] + AUDIO_ROW[2] * row)
    d = command(s, main, ("alt+t", "c"), "Save As")
    s.key(d, "ctrl+a")
    s.paste(d, path)
    s.key(d, "Return")
    s.gone(d)
    walk.until(30, "no WAVE copy at %s" % path,
               lambda: os.path.exists(path) and not [w for w in s.windows() if (w.title() or "").startswith("Copying")])
    time.sleep(0.5)




def isoinfo_extents(image):
    """The first extent of each file by isoinfo's listing of the ISO 9660 names."""
    listing = subprocess.run(["isoinfo", "-l", "-i", image], capture_output=True, text=True, timeout=30)
    if listing.returncode != 0:
        raise walk.WalkFailure("isoinfo cannot read %s: %s" % (image, listing.stderr))
    found = {}
    for m in re.finditer(r"\[\s*(\d+)\s+\d+\]\s+(\S+);1", listing.stdout):
        found[m.group(2)] = int(m.group(1))
    return found


walk.expect_no_test_layer(os.path.join(walk.BIN, PROGRAM))

with walk.Session("vexmara-audio") as s:
    s.create_settings_key()
    s.run("vxreg", "set", SETTINGS, "CDROM_Reader", "sz", "1,0,2,0")
    s.run("vxreg", "set", SETTINGS, "MouseAction", "dword", "0")

    # The sources: two WAVE files of sox, one of them not a whole number of sectors; an audio disc
    # in the reader from a CUE sheet of two more, with the two-second pre-gap of a pressed disc
    # before its second track.
    waves = os.path.join(s.dir, "waves")
    os.makedirs(waves)
    walk.tone(os.path.join(waves, "first.wav"), 4.0, 440)
    walk.tone(os.path.join(waves, "second.wav"), 5.01, 660)
    pressed = os.path.join(s.dir, "pressed")
    os.makedirs(pressed)
    walk.tone(os.path.join(pressed, "cd1.wav"), 4.2, 330)
    walk.tone(os.path.join(pressed, "cd2.wav"), 4.5, 550)
    with open(os.path.join(pressed, "disc.cue"), "w") as f:
        f.write('FILE "cd1.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
                'FILE "cd2.wav" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n')
    s.run("vxdisc", "load", "0:2", os.path.join(pressed, "disc.cue"))
    # A CD track's source is the track on that disc, as vxdisc takes it off.
    source_disc = os.path.join(s.dir, "source-disc")
    s.run("vxdisc", "export", "0:2", source_disc, timeout=60)
    wave_sources = [os.path.join(waves, "first.wav"), os.path.join(waves, "second.wav")]
    cd_sources = [os.path.join(source_disc, "track01.wav"), os.path.join(source_disc, "track02.wav")]

    env = s.env(**QUIET_ENV)
    p = s.start(PROGRAM, env=env)
    d = s.window("Create New CD", dialog=True)
    s.key(d, "Down")
    s.shot(d, "vexmara-audio-new")
    s.key(d, "Return")
    s.gone(d)
    main = s.window("Untitled - " + MAIN, dialog=False)

    # The audio CD: both WAVE files and both tracks of the disc in the reader.
    import_tracks(s, main, waves, [0, 1], "TONES", "vexmara-audio-import")
    s.shot(main, "vexmara-audio-tracks")

    # Track-at-once on the Sony, the recorder of the first start.
    write_disc(s, main, "vexmara-audio-write-sony")
    expect_disc(s, "1", 4, dao=False)
    folder = export(s, "1", "sony")
    for number, source in enumerate(wave_sources + cd_sources, 1):
        check_audio(folder, number, source, tao=True)

    # Disc-at-once takes audio from the hard disk only: the CD tracks are copied into WAVE files
    # first, which hold the disc's tracks sample for sample.
    copies = os.path.join(s.dir, "copies")
    os.makedirs(copies)
    for row, source in ((2, cd_sources[0]), (3, cd_sources[1])):
        copy = os.path.join(copies, "cdtrack%d.wav" % (row - 1))
        copy_to_wave(s, main, row, copy)
        if pcm(copy) != pcm(source):
            raise walk.WalkFailure("the WAVE copy %s is not the disc's track" % copy)
    s.shot(main, "vexmara-audio-copied")
    choose_recorder(s, main, "3")
    write_disc(s, main, "vexmara-audio-write-yamaha-dao", dao=True)
    expect_disc(s, "3", 4, dao=True)
    folder = export(s, "3", "yamaha")
    for number, source in enumerate(wave_sources + cd_sources, 1):
        check_audio(folder, number, source, tao=False)

    s.key(main, "ctrl+s")
    walk.file_dialog(s, "Save As", os.path.join(s.dir, "audio.vxm"))
    main = s.window("audio.vxm - " + MAIN, dialog=False)

    # The mixed-mode CD: Mode 1 sectors, the files of a folder imported into the data track.
    data = os.path.join(s.dir, "data")
    os.makedirs(os.path.join(data, "DOCS"))
    files = {"ALPHA.TXT": b"alpha\r\n" * 700,
             "BRAVO.BIN": bytes((i * 7 + i // 251) & 0xFF for i in range(1024 * 1024)),
             "CHARLIE.TXT": b"charlie\r\n" * 2000,
             "DOCS/DELTA.TXT": b"delta\r\n" * 5000}
    for name, content in files.items():
        with open(os.path.join(data, name), "wb") as f:
            f.write(content)
    s.key(main, "ctrl+n")
    d = s.window("Create New CD", dialog=True)
    s.key(d, "Down", "Down")
    s.shot(d, "vexmara-audio-new-mixed")
    s.key(d, "Return")
    s.gone(d)
    main = s.window("Untitled - " + MAIN, dialog=False)
    click(s, main, *OPTIONS_TAB)
    click(s, main, *MODE1)
    click(s, main, *DATA_TAB)
    s.key(main, "Insert")
    imp = s.window("Import Files", dialog=True)
    s.key(imp, "ctrl+a")
    s.paste(imp, data)
    time.sleep(1.5)
    click(s, imp, *IMPORT_FIRST_ROW)
    s._xdotool("key", "shift+End")
    time.sleep(0.3)
    s.shot(imp, "vexmara-audio-mixed-import-files")
    click(s, imp, *IMPORT_ADD)
    click(s, imp, *IMPORT_DONE)
    s.gone(imp)

    # Files in CD Position. Normal Access lists what was imported in its CD order: DOCS, DELTA.TXT,
    # ALPHA.TXT, BRAVO.BIN, CHARLIE.TXT. CHARLIE.TXT is dragged onto the upper half of ALPHA.TXT's
    # row, then ALPHA.TXT onto Fastest Access, whose group comes first on the disc.
    pos = command(s, main, ("alt+e", "p"), "Files in CD Position")
    double_click(s, pos, *FOLDER["normal"])
    s.shot(pos, "vexmara-audio-position-before")
    row = lambda i: (POSITION_X, POSITION_ROW[0] + POSITION_ROW[1] * i)
    click(s, pos, *row(4))
    walk.drag(s, pos, row(4), (POSITION_X, row(2)[1] - 6))
    s.shot(pos, "vexmara-audio-position-moved")
    click(s, pos, *row(3))
    walk.drag(s, pos, row(3), FOLDER["fastest"])
    double_click(s, pos, *FOLDER["fastest"])
    s.shot(pos, "vexmara-audio-position-fastest")
    click(s, pos, *POSITION_DONE)
    s.gone(pos)
    s.shot(main, "vexmara-audio-mixed-data-track")

    # Its audio: both WAVE files and the first track of the disc in the reader.
    click(s, main, *AUDIO_TAB)
    import_tracks(s, main, waves, [0], "TONES", "vexmara-audio-mixed-import")
    s.shot(main, "vexmara-audio-mixed-tracks")
    s.key(main, "ctrl+s")
    walk.file_dialog(s, "Save As", os.path.join(s.dir, "mixed.vxm"))
    main = s.window("mixed.vxm - " + MAIN, dialog=False)

    choose_recorder(s, main, "4")
    write_disc(s, main, "vexmara-audio-write-mixed-philips")
    expect_disc(s, "4", 4, dao=False)
    folder = export(s, "4", "philips")
    for number, source in ((2, wave_sources[0]), (3, wave_sources[1]), (4, cd_sources[0])):
        check_audio(folder, number, source, tao=True)

    image = os.path.join(folder, "track01.iso")
    want = {"/" + name: content for name, content in files.items()}
    entries, contents, extents = walk.read_joliet(image, sorted(want))
    found = {e for k, e in entries if k == "F"}
    if found != set(want):
        raise walk.WalkFailure("the data track holds the files %r, not %r" % (sorted(found), sorted(want)))
    for path, content in want.items():
        if contents.get(path) != content:
            raise walk.WalkFailure("the data track gives other bytes for %s" % path)
    order = sorted(want, key=lambda path: extents[path])
    if order != ["/ALPHA.TXT", "/DOCS/DELTA.TXT", "/CHARLIE.TXT", "/BRAVO.BIN"]:
        raise walk.WalkFailure("the files lie on the disc in the order %r (extents %r)" % (order, extents))
    by_isoinfo = isoinfo_extents(image)
    for path in want:
        name = os.path.basename(path)
        if by_isoinfo.get(name) != extents[path]:
            raise walk.WalkFailure("isoinfo puts %s at %r, pycdlib at %d" % (name, by_isoinfo.get(name), extents[path]))

    s.menu(main, "alt+c", "x")
    p.expect_exit(0)
