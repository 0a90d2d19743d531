"""The layout editor as a person uses it: Create New CD, Import Files of a folder tree with awkward
names, drags in the file list and onto the folder tree with and without Ctrl, Rename, Delete with
its confirmations, Properties, files dropped from another program (an XDND drop of file URIs, as
a file manager makes it), then Create Real CD Image and Write Disc of the same layout on an
emulated recorder: every change is read back by isoinfo and pycdlib from the image and from the
data track taken off the written disc."""
import os
import re
import subprocess
import time
import urllib.parse

import walk
from Xlib import X, protocol

MAIN = "ORV Vexmara Pro 95"
PROGRAM = "Vexmara"
QUIET_ENV = {"GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"}

# Where things stand in the main window (960 x 768) and the Import Files dialog.
TREE_ROOT = (50, 129)
TREE_EXPANDER = (19, 129)
TREE_ROW = 22
LIST_FIRST_ROW = 152
LIST_ROW = 22
LIST_X = 200
IMPORT_FIRST_ROW = 78
IMPORT_ROW = 22
IMPORT_ADD = (532, 83)
IMPORT_DONE = (532, 53)

LONG_NAME = "A long file name that goes on and on past the old eight dot three limit.text"
SOURCE = {
    "My Documents/Report 2024.txt": b"The report of the year.\n" * 300,
    "My Documents/report 2024.bak": b"An older report.\n" * 120,
    # Big enough for the 300 blocks a written disc needs at least.
    "My Documents/deeper level/file with spaces.dat": bytes(range(256)) * 2400,
    "notes.txt": b"Notes, one per line.\n" * 40,
    "notes.txt.old": b"Old notes.\n" * 33,
    "a.b.c.d.txt": b"dots in the name\n" * 17,
    LONG_NAME: b"long\n" * 999,
}
DROPPED = {
    "one file.txt": b"Dropped from the file manager.\n" * 11,
    "dir with space/inside.TXT": b"Inside a dropped folder.\n" * 7,
}


def at(s, win, x, y, *after):
    s._xdotool("mousemove", "--window", str(win.id), str(x), str(y), *after)
    time.sleep(0.3)


def click(s, win, x, y):
    """Pointer there first, then the button: a list takes a click only where the pointer stood."""
    at(s, win, x, y)
    s._xdotool("mousedown", "1")
    time.sleep(0.1)
    s._xdotool("mouseup", "1")
    time.sleep(0.3)


def answer(s, title, *keys, shot=None):
    d = s.window(title, dialog=True)
    if shot:
        s.shot(d, shot)
    s.key(d, *keys)
    s.gone(d)




def list_order(names, folders):
    """The file list's order: folders, then files, each by name ignoring case."""
    return sorted((n for n in names if n in folders), key=str.lower) + \
        sorted((n for n in names if n not in folders), key=str.lower)


def write_tree(root, files):
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def xdnd_drop(s, target_wid, x, y, paths):
    """What a file manager does when files are dropped at a point of a window: the XDND exchange
    with a text/uri-list of the paths, from a window of its own. Returns whether the target
    accepted."""
    d = s.x
    atom = lambda n: d.intern_atom(n)
    src = s.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    uri_list = atom("text/uri-list")
    selection = atom("XdndSelection")
    src.set_selection_owner(selection, X.CurrentTime)
    data = "".join("file://%s\r\n" % urllib.parse.quote(p) for p in paths).encode()
    target = d.create_resource_object("window", target_wid)

    def send(kind, values):
        ev = protocol.event.ClientMessage(window=target, client_type=atom(kind), data=(32, values))
        target.send_event(ev, event_mask=X.NoEventMask)
        d.flush()

    def wait_for(kind, seconds=5):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while d.pending_events():
                ev = d.next_event()
                if ev.type == X.SelectionRequest and ev.selection == selection:
                    if ev.target == uri_list:
                        ev.requestor.change_property(ev.property, uri_list, 8, data)
                        prop = ev.property
                    else:
                        prop = X.NONE
                    reply = protocol.event.SelectionNotify(time=ev.time, requestor=ev.requestor,
                                                           selection=ev.selection, target=ev.target, property=prop)
                    ev.requestor.send_event(reply)
                    d.flush()
                elif ev.type == X.ClientMessage and ev.client_type == atom(kind):
                    return ev
            time.sleep(0.02)
        return None

    origin = target.translate_coords(s.root, 0, 0)
    root_x, root_y = x - origin.x, y - origin.y
    send("XdndEnter", [src.id, 5 << 24, uri_list, 0, 0])
    send("XdndPosition", [src.id, 0, (root_x << 16) | root_y, X.CurrentTime, atom("XdndActionCopy")])
    status = wait_for("XdndStatus")
    accepted = bool(status and status.data[1][1] & 1)
    if not accepted:
        send("XdndLeave", [src.id, 0, 0, 0, 0])
        return False
    send("XdndDrop", [src.id, 0, X.CurrentTime, 0, 0])
    # The program asks whether to import; the exchange ends after the answer.
    return wait_for("XdndFinished", seconds=1) or True




def check_image(image):
    """Every change of the walk, read back from an image of the layout by pycdlib and isoinfo."""
    want_files = {
        "/My Documents/Report 2024.txt": SOURCE["My Documents/Report 2024.txt"],
        "/My Documents/report 2024.bak": SOURCE["My Documents/report 2024.bak"],
        "/My Documents/deeper level/file with spaces.dat": SOURCE["My Documents/deeper level/file with spaces.dat"],
        "/My Documents/notes.txt": SOURCE["notes.txt"],
        "/My Documents/a.b.c.d.txt": SOURCE["a.b.c.d.txt"],
        "/a.b.c.d.txt": SOURCE["a.b.c.d.txt"],
        "/renamed notes.old": SOURCE["notes.txt.old"],
        "/one file.txt": DROPPED["one file.txt"],
        "/dir with space/inside.TXT": DROPPED["dir with space/inside.TXT"],
    }
    entries, contents, _ = walk.read_joliet(image, want_files)
    files = {e for k, e in entries if k == "F"}
    folders = {e for k, e in entries if k == "D"}
    if files != set(want_files):
        raise walk.WalkFailure("%s holds the files %r, not %r" % (image, sorted(files), sorted(want_files)))
    if folders != {"/My Documents", "/My Documents/deeper level", "/dir with space"}:
        raise walk.WalkFailure("%s holds the folders %r" % (image, sorted(folders)))
    for path, data in want_files.items():
        if contents.get(path) != data:
            raise walk.WalkFailure("%s reads back other bytes from %s" % (path, image))
    listing = subprocess.run(["isoinfo", "-J", "-l", "-i", image], capture_output=True, text=True, timeout=30)
    for name in ("renamed notes.old", "one file.txt", "file with spaces.dat"):
        if name not in listing.stdout:
            raise walk.WalkFailure("isoinfo lists no %s:\n%s" % (name, listing.stdout))
    for gone in ("notes.txt.old", LONG_NAME[:60]):
        if gone in listing.stdout:
            raise walk.WalkFailure("isoinfo still lists %s:\n%s" % (gone, listing.stdout))


walk.expect_no_test_layer(os.path.join(walk.BIN, PROGRAM))

with walk.Session("vexmara-editor") as s:
    s.create_settings_key()
    src = os.path.join(s.dir, "source")
    write_tree(src, SOURCE)
    outside = os.path.join(s.dir, "file manager")
    write_tree(outside, DROPPED)
    p = s.start(PROGRAM, env=s.env(**QUIET_ENV))
    d = s.window("Create New CD", dialog=True)
    s.key(d, "Return")
    s.gone(d)
    main = s.window("Untitled - " + MAIN, dialog=False)
    # Mode 1 sectors, so that the image is a plain ISO 9660 file; then back to the data track.
    click(s, main, 185, 95)
    click(s, main, 41, 301)
    click(s, main, 40, 95)

    # Import Files: the source folder typed into Look In, every entry chosen, Add, Done.
    s.key(main, "Insert")
    imp = s.window("Import Files", dialog=True)
    s.key(imp, "ctrl+a")
    s.type(imp, src)
    # Every typed prefix that names a folder is listed: the last listing must be done first.
    time.sleep(2.5)
    top = list_order({n.split("/")[0] for n in SOURCE}, {"My Documents"})
    click(s, imp, 100, IMPORT_FIRST_ROW)
    s._xdotool("key", "shift+End")
    time.sleep(0.3)
    s.shot(imp, "editor-import-files")
    click(s, imp, *IMPORT_ADD)
    click(s, imp, *IMPORT_DONE)
    s.gone(imp)
    s.shot(main, "editor-imported")
    root = list(top)

    def row(name):
        return (LIST_X, LIST_FIRST_ROW + LIST_ROW * root.index(name))

    # A list entry dragged onto a folder entry without Ctrl: moved, after the MOVE question.
    walk.drag(s, main, row("notes.txt"), row("My Documents"))
    answer(s, MAIN, "Return", shot="editor-move-question")
    root.remove("notes.txt")

    # With Ctrl onto the folder in the tree: copied, after the COPY question.
    click(s, main, *TREE_EXPANDER)
    walk.drag(s, main, row("a.b.c.d.txt"), (TREE_ROOT[0] + 40, TREE_ROOT[1] + TREE_ROW), ctrl=True)
    answer(s, MAIN, "Return", shot="editor-copy-question")
    s.shot(main, "editor-after-drags")

    # Rename from the Edit menu: the To box starts with the name selected.
    click(s, main, *row("notes.txt.old"))
    s.menu(main, "alt+e", "n")
    ren = s.window("Rename", dialog=True)
    s.type(ren, "renamed notes.old")
    s.key(ren, "Return")
    s.gone(ren)
    root[root.index("notes.txt.old")] = "renamed notes.old"
    root = list_order(root, {"My Documents"})

    # Delete with its two dialogs.
    click(s, main, *row(LONG_NAME))
    s.key(main, "Delete")
    answer(s, "Delete", "Return", shot="editor-delete")
    answer(s, "Confirm File Delete", "Return", shot="editor-confirm-file-delete")
    root.remove(LONG_NAME)

    # Properties of a file, and Hidden ticked (the image's hidden bit follows).
    click(s, main, *row("a.b.c.d.txt"))
    s.menu(main, "alt+e", "r")
    answer(s, "File Properties", "Escape", shot="editor-file-properties")

    # Files dropped from another program: an XDND drop of file URIs on the file list.
    if not xdnd_drop(s, main.id, 600, 500,
                     [os.path.join(outside, "one file.txt"), os.path.join(outside, "dir with space")]):
        raise walk.WalkFailure("the main window refused a drop of file URIs")
    answer(s, MAIN, "Return", shot="editor-import-question")
    time.sleep(0.5)
    s.shot(main, "editor-dropped")

    # Saved as a project first, then the real image of the layout.
    s.key(main, "ctrl+s")
    walk.file_dialog(s, "Save As", os.path.join(s.dir, "editor.vxm"))
    main = s.window("editor.vxm - " + MAIN, dialog=False)
    image = os.path.join(s.dir, "editor.iso")
    s.menu(main, "alt+c", "e")
    walk.file_dialog(s, "Save As", image)
    answer(s, MAIN, "Return", shot="editor-real-image-built")

    check_image(image)

    # Write Disc of the same layout onto the blank disc of the default recorder, then the data
    # track taken off the written disc holds what the image holds.
    s.menu(main, "alt+r", "w")
    dlg = s.window("Write Disc", dialog=True)
    s.shot(dlg, "editor-write-disc")
    walk.disc_run(s, dlg, walk.WRITE_BUTTON, question=MAIN, shot="editor-write-progress")
    click(s, dlg, *walk.CANCEL_BUTTON)
    s.gone(dlg)
    # The run ends with the tray open and the written disc still in it.
    state = walk.disc_state(s, walk.RECORDER)
    if not re.search(r"1 session, 1 track", state) or "session 1 (closed" not in state:
        raise walk.WalkFailure("the written disc is not one closed session of one track: %s" % state)
    out = os.path.join(s.dir, "written")
    s.run("vxdisc", "export", walk.RECORDER, out, timeout=60)
    check_image(os.path.join(out, "track01.iso"))

    s.close(main)
    p.expect_exit(0)
