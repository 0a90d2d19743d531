// vxrc: checks a target's resource descriptions and writes the C++ source that embeds them.
//   vxrc --module NAME --output FILE.cpp [--symbol NAME] [--depfile FILE.d] [-I DIR]... DESCRIPTION...
// Every #include is resolved into the embedded text, and every bitmap, icon and cursor file is
// embedded as bytes, so the target needs no file at run time.
#include "platform/classlib/gui/resources.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool ReadAll(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The kinds of picture the window layer reads.
bool KnownImageFormat(const std::string& bytes)
{
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return true;
    if (bytes.size() >= 2 && bytes.compare(0, 2, "BM") == 0)
        return true;
    return bytes.find("/* XPM */") != std::string::npos && bytes.find("/* XPM */") < 64;
}

void WriteStringLiteral(std::ostream& out, const std::string& text)
{
    out << "    \"";
    int column = 0;
    for (unsigned char c : text) {
        if (column > 100) {
            out << "\"\n    \"";
            column = 0;
        }
        switch (c) {
        case '\\': out << "\\\\"; column += 2; break;
        case '"': out << "\\\""; column += 2; break;
        case '\n': out << "\\n\"\n    \""; column = 0; break;
        case '\t': out << "\\t"; column += 2; break;
        case '\r': out << "\\r"; column += 2; break;
        case '?': out << "\\?"; column += 2; break;   // no trigraphs
        default:
            if (c < 0x20 || c >= 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\%03o", c);
                out << buf;
                column += 4;
            } else {
                out << static_cast<char>(c);
                ++column;
            }
        }
    }
    out << "\"";
}

std::string MakeRule(const std::string& target, const std::vector<std::string>& deps)
{
    std::string rule = target + ":";
    for (const std::string& d : deps) {
        rule += " \\\n  ";
        for (char c : d) {
            if (c == ' ')
                rule += '\\';
            rule += c;
        }
    }
    return rule + "\n";
}

int Usage()
{
    std::cerr << "usage: vxrc --module NAME --output FILE.cpp [--symbol NAME] [--depfile FILE.d] [-I DIR]... DESCRIPTION...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string module, output, depfile, symbol;
    std::vector<std::string> includeDirs, inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--module" && i + 1 < argc)
            module = argv[++i];
        else if (a == "--output" && i + 1 < argc)
            output = argv[++i];
        else if (a == "--symbol" && i + 1 < argc)
            symbol = argv[++i];
        else if (a == "--depfile" && i + 1 < argc)
            depfile = argv[++i];
        else if (a == "-I" && i + 1 < argc)
            includeDirs.push_back(argv[++i]);
        else if (a.size() > 2 && a.compare(0, 2, "-I") == 0)
            includeDirs.push_back(a.substr(2));
        else if (!a.empty() && a[0] == '-')
            return Usage();
        else
            inputs.push_back(a);
    }
    if (module.empty() || output.empty() || inputs.empty())
        return Usage();

    std::string combined;
    std::vector<std::string> deps;
    // Embedded files by the name the descriptions give them.
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> fileSource;
    for (const std::string& input : inputs) {
        std::string text;
        if (!ReadAll(input, text)) {
            std::cerr << input << ": cannot be read\n";
            return 1;
        }
        deps.push_back(input);
        VxResourceSet set;
        std::string error;
        std::vector<std::string> included;
        if (!VxParseResourceText(text, input, includeDirs, set, error, &included)) {
            std::cerr << error << "\n";
            return 1;
        }
        deps.insert(deps.end(), included.begin(), included.end());
        std::string flat;
        if (!VxFlattenResourceText(text, input, includeDirs, flat, error)) {
            std::cerr << error << "\n";
            return 1;
        }
        for (const VxImageResource& img : set.images) {
            std::string path = img.file;
            if (path.empty() || path[0] != '/')
                path = FolderOf(input) + "/" + img.file;
            std::string bytes;
            if (!ReadAll(path, bytes)) {
                std::cerr << input << ": image " << img.id << ": cannot read \"" << path << "\"\n";
                return 1;
            }
            if (!KnownImageFormat(bytes)) {
                std::cerr << input << ": image " << img.id << ": \"" << path
                          << "\" is not a PNG, XPM or BMP file\n";
                return 1;
            }
            auto it = files.find(img.file);
            if (it != files.end() && fileSource[img.file] != path) {
                std::cerr << input << ": image name \"" << img.file
                          << "\" names two different files in this target\n";
                return 1;
            }
            files[img.file] = bytes;
            fileSource[img.file] = path;
            deps.push_back(path);
        }
        // Each description is read on its own at run time too: a "#line" marker of one must not
        // renumber another, so the marker lines are dropped from all but diagnostics.
        std::string cleaned;
        std::istringstream lines(flat);
        std::string line;
        while (std::getline(lines, line))
            if (line != "#line 1")
                cleaned += line + "\n";
        combined += "#file " + input + "\n" + cleaned;
    }
    {
        // Identifiers must be unique across the target's descriptions as well.
        VxResourceSet all;
        std::string error;
        if (!VxParseResourceText(combined, module + " (all descriptions)", {}, all, error)) {
            std::cerr << error << "\n";
            return 1;
        }
    }

    std::ostringstream out;
    out << "// Generated by vxrc from the resource descriptions of " << module << ". Do not edit.\n";
    out << "#include \"platform/classlib/gui/resources.h\"\n\n";
    out << "namespace {\n\n";
    out << "const char kText[] =\n";
    WriteStringLiteral(out, combined);
    out << ";\n\n";
    int n = 0;
    for (auto& [name, bytes] : files) {
        out << "const unsigned char kFile" << n << "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i % 16 == 0)
                out << "\n   ";
            out << " " << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
        }
        out << "\n};\n";
        ++n;
    }
    out << "\nconst VxResourceFile kFiles[] = {\n";
    n = 0;
    for (auto& [name, bytes] : files) {
        out << "    {";
        WriteStringLiteral(out, name);
        out << ", kFile" << n << ", sizeof kFile" << n << "},\n";
        ++n;
    }
    if (files.empty())
        out << "    {nullptr, nullptr, 0},\n";
    out << "};\n\n";
    out << "VxResourceModuleRegistrar g_registrar(\"" << module << "\", kText, sizeof kText - 1, kFiles, "
        << files.size() << ");\n\n";
    out << "} // namespace\n";
    if (!symbol.empty()) {
        // A name the linker can be told to keep, for resources inside a static library.
        std::string ident;
        for (char c : symbol)
            ident += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
        out << "\nextern \"C\" {\nextern const void* const vx_resources_" << ident << ";\n"
            << "const void* const vx_resources_" << ident << " = &g_registrar;\n}\n";
    }

    std::string generated = out.str();
    std::string old;
    // An unchanged output keeps its time stamp, so nothing that depends on it rebuilds.
    if (!ReadAll(output, old) || old != generated) {
        std::ofstream f(output, std::ios::binary | std::ios::trunc);
        if (!f || !(f << generated)) {
            std::cerr << output << ": cannot be written\n";
            return 1;
        }
    }
    if (!depfile.empty()) {
        std::ofstream d(depfile, std::ios::trunc);
        d << MakeRule(output, deps);
    }
    return 0;
}
