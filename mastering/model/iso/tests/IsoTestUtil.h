// Helpers of the data track tests: layouts made from folders on disk, images read back, and the
// message boxes the code shows answered and recorded.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/model/iso/IsoLayout.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace isotest {

namespace fs = std::filesystem;

// Message boxes are answered with this button from now on and their texts recorded.
void AnswerMessages(int nButton);
std::vector<std::string> TakeMessages();

// A folder of the test's own home, emptied for each use.
fs::path Scratch(const std::string& name);
// A file of n bytes whose contents depend on the seed, so that a misplaced block shows.
void WriteFile(const fs::path& p, size_t n, uint32_t seed);
std::string ReadAll(const fs::path& p);

// Adds the entries of a folder on disk below a folder of the layout, folders recursively.
void AddTree(CVEXMARADoc& doc, const fs::path& dir, CFileNode* pParent);

// Runs a command; its exit status and what it printed.
int Run(const std::string& cmd, std::string* pOutput = nullptr);
std::string Quote(const std::string& s);

// Writes the manifest of an image of the layout and runs the independent tools over it; the
// empty text when they all agree, else what they found.
std::string CheckWithTools(CVEXMARADoc& doc, const fs::path& image, const std::string& volume);

// The 2048-byte blocks of a 2056-byte unit image, and the subheader submode of each unit.
std::string StripSubheaders(const std::string& xa, std::vector<BYTE>* pSubmodes = nullptr);

// Settings and a document of the given kind and options, with the temporary folder in scratch.
struct Layout {
    CVEXMARASettings app;
    CVEXMARADoc doc;
    fs::path temp;
    explicit Layout(const std::string& name, CDImageType type = CDTYPE_DATA, BYTE nNames = FILENAMES_JOLIET,
                    BYTE nSectors = SECTORS_MODE1);
    void SetVolume(const char* pszLabel);
};

} // namespace isotest
