// Lets a test see what the waveform device would start instead of hearing it.
#pragma once

#include <functional>
#include <string>
#include <vector>

// While a hook is set, MCI_PLAY hands the player's argument vector to it instead of starting a
// process (the vector is built for sox's "play"); a non-zero result makes the play fail.
// MCI_STOP and MCI_CLOSE then have no process to end. An empty function removes the hook.
using VxMciPlayerHook = std::function<int(const std::vector<std::string>& argv)>;
void VxMciSetPlayerHook(VxMciPlayerHook hook);
