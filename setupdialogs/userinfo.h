// The user-information string that the installer hands to GetWelmotte and reads back:
// user name, 0xF4, company name, 0xF4.
#pragma once

#include <string>

namespace welmotte {

constexpr char kSeparator = '\xF4';

struct UserInfo {
    std::string user;
    std::string company;
};

// The user name runs to the first separator (all of the text when there is none), the company
// name from there to the next separator or the end.
UserInfo SplitUserInfo(const char* text);

// Both names with a separator after each, cut to at most maxBytes bytes. The cut never splits a
// UTF-8 character, so the caller's buffer of maxBytes + 1 bytes always holds a whole text.
std::string ComposeUserInfo(const UserInfo& info, unsigned maxBytes);

// Empty, or blanks only.
bool IsBlankString(const std::string& text);

// A name may not hold a character whose UTF-8 form contains the separator byte (those beyond
// U+FFFFF): it would split the string in the wrong place. Returns the text without them.
std::string RemoveSeparatorCharacters(const std::string& text);

} // namespace welmotte
