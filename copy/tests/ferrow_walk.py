"""The copy program as a new user starts it."""
import walk

walk.settings_key_start("Ferrow", box_title="ORV Ferrow 95", main_title="ORV Ferrow 95", exit_menu=("alt+s", "x"))
