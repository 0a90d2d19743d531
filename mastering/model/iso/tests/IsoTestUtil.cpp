/*
 * Supports the data track tests from both ends: it makes source files and a document to lay out,
 * and afterwards compares the finished image with that document. A test usually builds a Layout,
 * fills it with AddTree, has an image written and passes both to CheckWithTools. That check reads
 * names, sizes and block numbers from the document's nodes, so the document must still hold the
 * layout the image was made from.
 */
#include "IsoTestUtil.h"

#include "platform/win32/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace isotest {

// Deletes whatever an earlier call with the same name left, so two folders needed at the same time
// must have different names.
fs::path Scratch(const std::string& name)
{
    const char* home = std::getenv("VEXMARA_HOME");
    fs::path dir = fs::path(home ? home : "/tmp") / "iso-scratch" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Creates missing parent folders and replaces an existing file. The same size and seed give the
// same bytes again.
void WriteFile(const fs::path& p, size_t n, uint32_t seed)
{
    fs::create_directories(p.parent_path());
    std::string s(n, '\0');
    // State of a xorshift generator, which would stay at zero forever once there; the + 1 starts
    // seed 0 at 1. Each byte written is the low byte of the next state.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x);
    }
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void AddTree(CVEXMARADoc& doc, const fs::path& dir, CFileNode* pParent)
{
    WIN32_FIND_DATAA fd;
    std::string pattern = (dir / "*.*").string();
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    // The whole folder is listed and the search closed before anything is added, so deep trees do
    // not hold one open search per level. Each entry copies fd because the next find overwrites
    // it.
    std::vector<std::pair<WIN32_FIND_DATAA, std::string>> entries;
    do {
        // Following these two entries would make the recursion endless.
        if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, ".."))
            continue;
        entries.emplace_back(fd, (dir / fd.cFileName).string());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    for (auto& [find, path] : entries) {
        CFileNode* node = doc.AddFileNode(&find, CString(path.c_str()), pParent, nullptr, PRIORITY_NORMAL);
        // A null node has nothing to descend into, so a folder that was not added takes its
        // contents with it.
        if (node && node->IsFolder())
            AddTree(doc, path, node);
    }
}

// A single quote cannot be escaped inside single quotes, so the text is closed, an escaped quote
// added, and the text reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Returns -1 when the command cannot be started or does not exit by itself, for example when a
// signal ends it. Standard error is merged into the output.
int Run(const std::string& cmd, std::string* pOutput)
{
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    std::string out;
    char buf[4096];
    size_t n;
    // Reads to the end before pclose; a command that prints more than the pipe holds would
    // otherwise block.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = pclose(p);
    if (pOutput)
        *pOutput = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

std::string Json(const std::string& s)
{
    std::string j = "\"";
    // Unsigned, because bytes of UTF-8 such as 0xC3 would be negative as plain char on some
    // platforms and be taken for control characters below 0x20.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            j += '\\';
            j += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            j += esc;
        } else {
            j += static_cast<char>(c);
        }
    }
    return j + "\"";
}

// A name as Joliet records it: UCS-2 has no form for a character beyond U+FFFF (four bytes of
// UTF-8), which becomes '_'.
std::string AsJolietRecords(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // A lead byte of F0 to F4 opens a four-byte character. The three bytes after it are
        // skipped and the loop steps over the lead, so "a", the four bytes and "z" give "a_z".
        if (c >= 0xF0 && c <= 0xF4 && i + 3 < name.size()) {
            out += '_';
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The ISO and Joliet paths of a node.
void PathsOf(const CVEXMARADoc& doc, const CFileNode* p, std::string& iso, std::string& joliet)
{
    std::vector<const CFileNode*> chain;
    // Climbs until a node without a parent, which is left out, so the paths of its children start
    // with a single "/". The names are gathered from the bottom up and joined in reverse.
    for (; p && p->m_pParent; p = p->m_pParent)
        chain.push_back(p);
    iso.clear();
    joliet.clear();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        iso += "/";
        iso += static_cast<LPCSTR>((*it)->GetRecordedName(doc.m_nFileNameOption == FILENAMES_ISO_LEVEL1));
        joliet += "/";
        joliet += AsJolietRecords(static_cast<LPCSTR>((*it)->LongName()));
    }
}

// Walks the tree depth first and appends one JSON object per node, a folder ahead of its contents.
// The stream position tells whether a comma is due.
void Collect(const CVEXMARADoc& doc, const CFileNode* f, std::ostringstream& dirs, std::ostringstream& files)
{
    POSITION pos = f->m_Children.GetHeadPosition();
    while (pos) {
        const CFileNode* c = f->m_Children.GetNextNode(pos);
        if (!c)
            continue;
        std::string iso, joliet;
        PathsOf(doc, c, iso, joliet);
        if (c->IsFolder()) {
            dirs << (dirs.tellp() > 0 ? "," : "") << "{\"iso\":" << Json(iso) << ",\"joliet\":" << Json(joliet)
                 << ",\"extent\":" << c->m_nAbsBlock << ",\"jextent\":" << c->m_nJolietAbsBlock << "}";
            Collect(doc, c, dirs, files);
        } else {
            // The ISO path of a file carries the version ";1"; its Joliet path goes into the
            // manifest without it.
            files << (files.tellp() > 0 ? "," : "") << "{\"iso\":" << Json(iso + ";1")
                  << ",\"joliet\":" << Json(joliet) << ",\"size\":" << c->m_nSizeLow << ",\"extent\":"
                  << c->m_nAbsBlock << ",\"source\":" << Json(static_cast<LPCSTR>(c->m_strSourcePath)) << "}";
        }
    }
}

} // namespace

std::string CheckWithTools(CVEXMARADoc& doc, const fs::path& image, const std::string& volume)
{
    std::ostringstream dirs, files;
    Collect(doc, &doc.m_RootFolder, dirs, files);
    std::ostringstream m;
    m << "{\"image\":" << Json(image.string()) << ",\"start\":" << doc.m_nSessionStartBlock
      << ",\"joliet\":" << (doc.m_nFileNameOption == FILENAMES_JOLIET ? "true" : "false")
      << ",\"volume\":" << Json(volume) << ",\"blocks\":" << doc.m_nDataTrackBlocks
      << ",\"root_extent\":" << doc.m_RootFolder.m_nAbsBlock << ",\"dirs\":[" << dirs.str() << "],\"files\":["
      << files.str() << "]}";
    fs::path manifest = image;
    manifest += ".json";
    {
        // The inner scope closes the file, so the manifest is fully written before the checker
        // opens it.
        std::ofstream f(manifest, std::ios::trunc);
        f << m.str();
    }
    std::string out;
    int rc = Run("/usr/bin/python3 " + Quote(std::string(VX_SOURCE_DIR) + "/mastering/model/iso/tests/check_image.py") +
                     " " + Quote(manifest.string()),
                 &out);
    // A failure that printed nothing still gives a text, since an empty result means success to
    // the caller.
    return rc == 0 ? std::string() : (out.empty() ? std::string("checker failed") : out);
}

// Takes whole units only; a shorter rest at the end is dropped. Submodes are appended to the
// caller's vector, which is not cleared first.
std::string StripSubheaders(const std::string& xa, std::vector<BYTE>* pSubmodes)
{
    std::string out;
    out.reserve(xa.size() / kXaUnitBytes * kIsoBlockBytes);
    for (size_t at = 0; at + kXaUnitBytes <= xa.size(); at += kXaUnitBytes) {
        if (pSubmodes)
            pSubmodes->push_back(static_cast<BYTE>(xa[at + 2]));
        out.append(xa, at + kXaSubheaderBytes, kIsoBlockBytes);
    }
    return out;
}

Layout::Layout(const std::string& name, CDImageType type, BYTE nNames, BYTE nSectors)
{
    temp = Scratch(name + "-tmp");
    app.m_bUseSystemTemp = FALSE;
    app.m_strTempDir = temp.string().c_str();
    app.m_bConfirmFileReplace = FALSE;
    app.m_nReplaceAnswer = ANSWER_NONE;
    // The options follow NewImage, so they hold whatever it sets for a new document.
    doc.NewImage(type);
    doc.m_nFileNameOption = nNames;
    doc.m_nSectorMode = nSectors;
}

void Layout::SetVolume(const char* pszLabel)
{
    std::memset(doc.m_PrimaryDescriptor + 40, 0, 32);
    std::memcpy(doc.m_PrimaryDescriptor + 40, pszLabel, std::strlen(pszLabel));
    // The Joliet label holds 16 units in 32 bytes. The high bytes stay zero from this clearing,
    // and the letters go to the odd offsets 41, 43 and so on.
    std::memset(doc.m_JolietDescriptor + 40, 0, 32);
    for (size_t i = 0; pszLabel[i] && i < 16; ++i)
        doc.m_JolietDescriptor[41 + 2 * i] = static_cast<BYTE>(pszLabel[i]);
}

} // namespace isotest
