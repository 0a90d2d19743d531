"""An installer calls the setup dialogs library as the suite's setup does: each of the four
dialogs appears over it, and the buttons a person presses come back as the export's result."""
import os

import walk

LIBRARY = os.path.join(walk.LIB, "libWelmotte.so")
INSTALLER = os.path.join(walk.BIN, "welmotte_installer")
walk.expect_no_test_layer(LIBRARY)


def answers(p, count):
    lines = walk._until(walk.WAIT, "the installer wrote %r" % p.output(),
                        lambda: len(p.output().splitlines()) >= count and p.output().splitlines())
    return lines[count - 1]


def expect_answer(p, count, line):
    got = answers(p, count)
    if got != line:
        raise walk.WalkFailure("the installer got %r, not %r" % (got, line))


with walk.Session("welmotte") as s:
    # The way through: Yes, the names and Next, Resume, Finished. The windows carry the
    # installer's name, not a program of the suite.
    p = s.start(INSTALLER, LIBRARY, "GetAgreement", "GetWelmotte=", "ExitSetup", "FinishSetup")
    agreement = s.window("Software License Agreement", dialog=True)
    s.expect_class(agreement, "welmotte_installer", "Welmotte_installer")
    s.shot(agreement, "welmotte-agreement")
    s.key(agreement, "Return")
    expect_answer(p, 1, "GetAgreement 1")

    names = s.window("User Information", dialog=True)
    s.shot(names, "welmotte-userinfo-empty")
    s.type(names, "Ann Reader")
    s.key(names, "Tab")
    s.type(names, "Works")
    s.shot(names, "welmotte-userinfo")
    s.key(names, "Return")
    expect_answer(p, 2, "GetWelmotte 305 Ann Reader|Works|")

    leave = s.window("Exit Setup", dialog=True)
    s.shot(leave, "welmotte-exit")
    s.key(leave, "Return")
    expect_answer(p, 3, "ExitSetup 308")

    done = s.window("Setup", dialog=True)
    s.shot(done, "welmotte-finish")
    s.key(done, "Return")
    expect_answer(p, 4, "FinishSetup 306")
    p.expect_exit(0)

    # The other buttons: No, Back, Exit Setup, and Escape on the finish screen.
    p = s.start(INSTALLER, LIBRARY, "GetAgreement", "GetWelmotte=Ann|Works|", "ExitSetup", "FinishSetup")
    s.key(s.window("Software License Agreement", dialog=True), "alt+n")
    expect_answer(p, 1, "GetAgreement 2")
    s.key(s.window("User Information", dialog=True), "alt+b")
    expect_answer(p, 2, "GetWelmotte 307 Ann|Works|")
    s.key(s.window("Exit Setup", dialog=True), "Tab", "space")
    expect_answer(p, 3, "ExitSetup 306")
    s.key(s.window("Setup", dialog=True), "Escape")
    expect_answer(p, 4, "FinishSetup 2")
    p.expect_exit(0)
