"""The bus scanner as a person runs it: the report of the emulated bus, Help > About, Scan > Exit,
the window manager's close, and the stop box when the ASPI manager cannot start."""
import os

import walk

walk.expect_no_test_layer(os.path.join(walk.BIN, "Busquill"))
with walk.Session("busquill") as s:
    p = s.start("Busquill")
    main = s.window("Quillbus", dialog=False)
    s.expect_class(main, "Busquill")
    s.shot(main, "busquill-report")

    s.menu(main, "alt+h", "a")
    about = s.window("About Quillbus", dialog=True)
    s.expect_class(about, "Busquill")
    s.shot(about, "busquill-about")
    s.key(about, "Return")
    s.gone(about)
    p.expect_running()

    s.menu(main, "alt+s", "x")
    p.expect_exit(0)
    p.expect_quiet()

    # The manager fails to initialise: its stop box, then the empty report, closed by the window
    # manager's close button.
    p = s.start("Busquill", env=s.env(VEXMARA_ASPI="fail"))
    box = s.window("Quillbus", dialog=True)
    s.shot(box, "busquill-aspi-failed")
    s.key(box, "Return")
    s.gone(box)
    main = s.window("Quillbus", dialog=False)
    s.shot(main, "busquill-empty-report")
    s.close(main)
    p.expect_exit(0)
    p.expect_quiet()
