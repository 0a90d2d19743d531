"""An installer calls the setup dialogs library as the suite's setup does: each of the four
dialogs appears over it, and the buttons a person presses come back as the export's result."""
import os

import walk

LIBRARY = os.path.join(walk.LIB, "libWelmotte.so")
INSTALLER = os.path.join(walk.BIN, "welmotte_installer")
walk.expect_no_test_layer(LIBRARY)


def answers(p, count):
    lines = walk.until(walk.WAIT, "the installer wrote %r" % p.output(),
                        lambda: len(p.output().splitlines()) >= count and p.output().splitlines())
    return lines[count - 1]


def answer(s, p, count, title, result, *hands, shot=None):
    """The installer's count-th call shows the dialog of that title; the hands ("key", keys...)
    or ("type", text) answer it, and the call's line is result."""
    dialog = s.window(title, dialog=True)
    s.expect_class(dialog, "welmotte_installer", "Welmotte_installer")
    if shot:
        s.shot(dialog, shot)
    for kind, *what in hands:
        getattr(s, kind)(dialog, *what)
    got = answers(p, count)
    if got != result:
        raise walk.WalkFailure("the installer got %r, not %r" % (got, result))


with walk.Session("welmotte") as s:
    # The way through: Yes, the names and Next, Resume, Finished. The windows carry the
    # installer's name, not a program of the suite.
    p = s.start(INSTALLER, LIBRARY, "GetAgreement", "GetWelmotte=", "ExitSetup", "FinishSetup")
    answer(s, p, 1, "Software License Agreement", "GetAgreement 1", ("key", "Return"), shot="welmotte-agreement")
    answer(s, p, 2, "User Information", "GetWelmotte 305 Ann Reader|Works|",
           ("type", "Ann Reader"), ("key", "Tab"), ("type", "Works"), ("key", "Return"), shot="welmotte-userinfo")
    answer(s, p, 3, "Exit Setup", "ExitSetup 308", ("key", "Return"), shot="welmotte-exit")
    answer(s, p, 4, "Setup", "FinishSetup 306", ("key", "Return"), shot="welmotte-finish")
    p.expect_exit(0)

    # The other buttons: No, Back, Exit Setup, and Escape on the finish screen.
    p = s.start(INSTALLER, LIBRARY, "GetAgreement", "GetWelmotte=Ann|Works|", "ExitSetup", "FinishSetup")
    answer(s, p, 1, "Software License Agreement", "GetAgreement 2", ("key", "alt+n"))
    answer(s, p, 2, "User Information", "GetWelmotte 307 Ann|Works|", ("key", "alt+b"), shot="welmotte-userinfo-given")
    answer(s, p, 3, "Exit Setup", "ExitSetup 306", ("key", "Tab", "space"))
    answer(s, p, 4, "Setup", "FinishSetup 2", ("key", "Escape"))
    p.expect_exit(0)
    if len(p.output().splitlines()) != 4:
        raise walk.WalkFailure("the installer wrote more than its answers: %r" % p.output())
