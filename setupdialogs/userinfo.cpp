/*
 * Packs a user name and a company name into one string, takes such a string apart, and filters
 * names beforehand. Splitting gives back what was composed only if neither name holds the
 * separator byte and nothing was cut off, which is why RemoveSeparatorCharacters belongs before
 * ComposeUserInfo.
 */
#include "setupdialogs/userinfo.h"

#include <cstring>

namespace welmotte {

UserInfo SplitUserInfo(const char* text)
{
    UserInfo info;
    if (!text)
        return info;
    const char* first = std::strchr(text, kSeparator);
    if (!first) {
        info.user = text;
        return info;
    }
    info.user.assign(text, first);
    const char* company = first + 1;
    const char* second = std::strchr(company, kSeparator);
    info.company = second ? std::string(company, second) : std::string(company);
    return info;
}

std::string ComposeUserInfo(const UserInfo& info, unsigned maxBytes)
{
    std::string all = info.user + kSeparator + info.company + kSeparator;
    if (all.size() <= maxBytes)
        return all;
    size_t cut = maxBytes;
    // Step back over continuation bytes so that no character is cut in two. The separator is
    // never a continuation byte, so it stays whole too.
    while (cut > 0 && (static_cast<unsigned char>(all[cut]) & 0xC0) == 0x80)
        --cut;
    return all.substr(0, cut);
}

bool IsBlankString(const std::string& text)
{
    for (char c : text)
        if (c != ' ')
            return false;
    return true;
}

std::string RemoveSeparatorCharacters(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t len = 1;
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        // A character cut short at the end of the text is treated as the bytes that are left.
        if (i + len > text.size())
            len = text.size() - i;
        bool holdsSeparator = false;
        for (size_t k = 0; k < len; ++k)
            if (text[i + k] == kSeparator)
                holdsSeparator = true;
        if (!holdsSeparator)
            out.append(text, i, len);
        i += len;
    }
    return out;
}

} // namespace welmotte
