// Taking a disc's tracks out as files: an ISO image (2048-byte blocks) per data track, a WAVE
// file per audio track, and the whole disc as a CUE sheet with one BIN of raw sectors.
#pragma once

#include "platform/devices/disc.h"

#include <string>
#include <vector>

namespace vx::dev {

struct ExportResult {
    std::vector<std::string> files;     // what was written, in order
    std::vector<std::string> warnings;  // sectors that could not be taken out as asked
    std::vector<std::string> existing;  // files of the names in the folder that stopped the export
};

// Writes into `folder` (made when missing): "trackNN.iso" / "trackNN.wav" per track, and
// "disc.cue" with "disc.bin". Every session is taken, open ones included. An ISO image holds its
// track's user data, without the run-out blocks of a track written track at once; disc.bin keeps
// every raw sector as the disc has it. Files of those names already in the folder are refused
// (nothing is written) unless `replace`.
bool ExportDisc(const Disc& disc, const std::string& folder, ExportResult* result, std::string* err,
                bool replace = false);

// A one-line summary and a layout listing, as vxdisc shows them.
std::string DiscSummary(const Disc& disc);
std::string DiscLayout(const Disc& disc);

} // namespace vx::dev
