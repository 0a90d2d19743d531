"""The mastering program as a new user starts it, and on a display that is busy for a moment."""
import walk

walk.settings_key_start("Vexmara", box_title="Vexmara", main_title="ORV Vexmara Pro 95", exit_menu=("alt+c", "x"))

# A display server that refuses a connection now and then (many programs starting at once): the
# toolkit's start is tried again, and an attempt that failed says nothing when a later one works.
# The first connection is the program's own question whether the display answers.
with walk.Session("vexmara-busy-display") as s:
    busy = walk.GrudgingDisplay(s, refuse={2, 3})
    p = s.start("Vexmara", env=s.env(DISPLAY=busy.display))
    box = s.window("Vexmara", dialog=True)
    s.key(box, "Return")
    p.expect_exit(1)
    p.expect_quiet()

    # When no attempt works, the program says why and ends.
    never = walk.GrudgingDisplay(s, refuse=range(2, 1000))
    p = s.start("Vexmara", env=s.env(DISPLAY=never.display))
    p.expect_exit(1, timeout=30)
    if "Unable to initialize GTK+" not in p.output() or "cannot open the display" not in p.output():
        raise walk.WalkFailure("a start that never got the display wrote %r" % p.output())
