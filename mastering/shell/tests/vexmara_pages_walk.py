"""The mastering program's pages as a person uses them: Volume Info and Options edited and the real
image's descriptors read by isoinfo, xorriso and pycdlib; a search and its result window; an image
file chosen on the Image File page and written, the disc's data track equal to it; an audio CD
composed from sox WAVE files and from tracks of an emulated audio disc in the reader."""
import os
import subprocess
import time

import walk

MAIN = "ORV Vexmara Pro 95"
PROGRAM = "Vexmara"
SETTINGS = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORV\\ORV Vexmara Pro"
QUIET_ENV = {"GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"}
# Pixels of the pages' dialog units in the walk's font, and where a page's client area starts.
DU_X, DU_Y, PAGE_X, PAGE_Y = 1.714, 1.614, 9, 118


def click(s, win, x, y, button="1"):
    s._xdotool("mousemove", "--window", str(win.id), str(int(x)), str(int(y)), "click", button)
    # A loaded machine takes its time to repaint a page before the next key reaches it.
    time.sleep(0.8)


def page_field(s, win, du_x, du_y, text):
    """Types a whole new text into the edit box at those dialog units of the page."""
    click(s, win, PAGE_X + du_x * DU_X + 20, PAGE_Y + du_y * DU_Y + 8)
    s.key(win, "ctrl+a", "BackSpace")
    if text:
        s.type(win, text)




def main_window(s, title):
    return s.window("%s - %s" % (title, MAIN), dialog=False)


def tool(argv):
    done = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise walk.WalkFailure("%s failed: %s" % (argv[0], done.stderr))
    return done.stdout


def expect_in(text, part, what):
    if part not in text:
        raise walk.WalkFailure("%s does not show %r:\n%s" % (what, part, text))


walk.expect_no_test_layer(os.path.join(walk.BIN, PROGRAM))

with walk.Session("vexmara-pages") as s:
    s.create_settings_key()
    s.run("vxreg", "set", SETTINGS, "CDROM_Reader", "sz", "1,0,2,0")
    s.run("vxreg", "set", SETTINGS, "MouseAction", "dword", "0")
    src = os.path.join(s.dir, "source")
    os.makedirs(os.path.join(src, "DOCS"))
    # The manual makes the image longer than the shortest data track a disc takes (300 blocks).
    for name, data in (("README.TXT", b"read me\r\n" * 50), ("DOCS/GUIDE.TXT", b"guide\r\n" * 3000),
                       ("DOCS/MANUAL.TXT", b"manual page\r\n" * 60000)):
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
    project = os.path.join(s.dir, "pages.vxm")
    s.run("vexmara_project", project, src, "PAGESDISC")
    env = s.env(**QUIET_ENV)
    p = s.start(PROGRAM, project, env=env)
    main = main_window(s, "pages.vxm")

    # Volume Info: a lower-case volume name is refused when the page is left, then corrected.
    click(s, main, 116, 95)
    page_field(s, main, 90, 30, "mydisc")
    page_field(s, main, 90, 78, "ORV PUBLISHING")
    page_field(s, main, 90, 140, "README.TXT")
    s.shot(main, "vexmara-pages-volume-info")
    click(s, main, 185, 95)
    box = s.window(MAIN, dialog=True)
    s.shot(box, "vexmara-pages-non-d-character")
    s.key(box, "Return")
    s.gone(box)
    click(s, main, 116, 95)
    page_field(s, main, 90, 30, "MYDISC")
    # Options: Mode 1 sectors.
    click(s, main, 185, 95)
    click(s, main, PAGE_X + 20 * DU_X, PAGE_Y + 112 * DU_Y)
    s.shot(main, "vexmara-pages-options")

    image = os.path.join(s.dir, "pages.iso")
    s.menu(main, "alt+c", "e")
    walk.file_dialog(s, "Save As", image)
    # The check before the image offers to save the changed layout first.
    ask = s.window(MAIN, dialog=True)
    s.key(ask, "Return")
    s.gone(ask)
    done = s.window(MAIN, dialog=True)
    s.shot(done, "vexmara-pages-image-built")
    s.key(done, "Return")
    if os.path.getsize(image) % 2048:
        raise walk.WalkFailure("the image is not in blocks of 2048 bytes")
    pvd = tool(["isoinfo", "-d", "-i", image])
    expect_in(pvd, "Volume id: MYDISC", "isoinfo -d")
    expect_in(pvd, "Publisher id: ORV PUBLISHING", "isoinfo -d")
    info = tool(["xorriso", "-indev", image, "-pvd_info"])
    expect_in(info, "Volume Id    : MYDISC", "xorriso -pvd_info")
    expect_in(info, "Publisher Id : ORV PUBLISHING", "xorriso -pvd_info")
    got = tool(["/usr/bin/python3", "-c",
                "import sys, pycdlib\n"
                "iso = pycdlib.PyCdlib(); iso.open(sys.argv[1])\n"
                "print(iso.pvd.copyright_file_identifier.decode().rstrip())\n"
                "print(iso.joliet_vd.volume_identifier.decode('utf-16-be').rstrip())\n", image])
    if got.split("\n")[:2] != ["README.TXT;1", "MYDISC"]:
        raise walk.WalkFailure("pycdlib reads other descriptors: %r" % got)

    # Search from the root: its window lists the layout's files.
    click(s, main, 38, 95)
    s.menu(main, "alt+e", "h")
    d = s.window("Search", dialog=True)
    s.shot(d, "vexmara-pages-search")
    s.key(d, "Return")
    s.gone(d)
    results = s.window("Search Result: pages.vxm [\\*.*]")
    s.shot(results, "vexmara-pages-search-result")
    s.close(results)
    s.gone(results)

    # The Image File page of a new layout from a real image file takes the image just made.
    s.key(main, "ctrl+n")
    d = s.window("Create New CD", dialog=True)
    s.key(d, "Down", "Down", "Down", "Return")
    main = main_window(s, "Untitled")
    click(s, main, PAGE_X + 296 * DU_X, PAGE_Y + 26 * DU_Y)
    walk.file_dialog(s, "Open", image)
    s.shot(main, "vexmara-pages-image-file")
    s.key(main, "ctrl+s")
    walk.file_dialog(s, "Save As", os.path.join(s.dir, "image.vxm"))
    main = main_window(s, "image.vxm")
    # Written onto the default recorder: the disc's data track holds the image's blocks.
    s.menu(main, "alt+r", "w")
    dlg = s.window("Write Disc", dialog=True)
    walk.disc_run(s, dlg, walk.WRITE_BUTTON, question=MAIN, shot="vexmara-pages-image-written")
    click(s, dlg, *walk.CANCEL_BUTTON)
    s.gone(dlg)
    written = os.path.join(s.dir, "written")
    s.run("vxdisc", "export", walk.RECORDER, written, timeout=60)
    with open(image, "rb") as f:
        want = f.read()
    with open(os.path.join(written, "track01.iso"), "rb") as f:
        got = f.read()
    if got != want:
        raise walk.WalkFailure("the written data track is not the image file: %d bytes against %d"
                               % (len(got), len(want)))

    # An audio CD: two sox WAVE files and a track of the audio disc in the reader.
    waves = os.path.join(s.dir, "waves")
    os.makedirs(waves)
    walk.tone(os.path.join(waves, "first.wav"), 2.0, 440)
    walk.tone(os.path.join(waves, "second.wav"), 1.0, 660)
    disc = os.path.join(s.dir, "disc")
    os.makedirs(disc)
    walk.tone(os.path.join(disc, "cd1.wav"), 1.2, 330)
    walk.tone(os.path.join(disc, "cd2.wav"), 0.8, 550)
    with open(os.path.join(disc, "disc.cue"), "w") as f:
        f.write('FILE "cd1.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
                'FILE "cd2.wav" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n')
    s.run("vxdisc", "load", "0:2", os.path.join(disc, "disc.cue"))
    s.key(main, "ctrl+n")
    d = s.window("Create New CD", dialog=True)
    s.key(d, "Down")
    s.shot(d, "vexmara-pages-new-audio")
    s.key(d, "Return")
    s.gone(d)
    time.sleep(1.0)
    s.shot(main, "vexmara-pages-after-new")
    main = main_window(s, "Untitled")
    s.key(main, "alt+Insert")
    sheet = s.window("Import Audio Tracks", dialog=True)
    # The Wave page lists the folder typed into Look In (Alt+I, its label's letter); Add takes the
    # selected rows.
    page = (20, 43)
    at = lambda du_x, du_y, dx=0, dy=0: (page[0] + du_x * DU_X + dx, page[1] + du_y * DU_Y + dy)
    s.key(sheet, "alt+i", "ctrl+a", "BackSpace")
    s.type(sheet, waves)
    time.sleep(0.8)
    click(s, sheet, *at(7, 26, 60, 34))
    s.key(sheet, "shift+Down")
    click(s, sheet, *at(240, 26, 40, 10))
    s.shot(sheet, "vexmara-pages-import-wave")
    # The CD Audio page lists the disc in the reader; a CD title first, then a track.
    click(s, sheet, 92, 22)
    time.sleep(1.0)
    click(s, sheet, *at(54, 7, 40, 6))
    s.type(sheet, "TONES")
    click(s, sheet, *at(7, 41, 60, 34))
    click(s, sheet, *at(240, 41, 40, 10))
    s.shot(sheet, "vexmara-pages-import-cd-audio")
    click(s, sheet, 405, 357)   # Done
    s.gone(sheet)
    s.shot(main, "vexmara-pages-audio-tracks")

    track_list = os.path.join(s.dir, "audio.vxm")
    s.key(main, "ctrl+s")
    walk.file_dialog(s, "Save As", track_list)
    main = main_window(s, "audio.vxm")
    with open(track_list, "rb") as f:
        data = f.read()
    for name in (b"first.wav", b"second.wav", b"TONES"):
        if name not in data:
            raise walk.WalkFailure("the saved audio layout holds no %r" % name)
    s.menu(main, "alt+c", "x")
    p.expect_exit(0)
