// Small text helpers for the bus description, disc files and CUE sheets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx::dev {

// Splits a line into blank-separated tokens; "..." quotes a token (\" and \\ inside). A '#'
// outside quotes starts a comment. False (with a reason) for an unterminated quote.
bool Tokenize(const std::string& line, std::vector<std::string>* out, std::string* why);
std::string QuoteToken(const std::string& s);

// Decimal, or hexadecimal with 0x; no sign, no trailing text, no overflow.
bool ParseNumber(const std::string& s, uint64_t* out);
bool ParseSigned(const std::string& s, int64_t* out);

// Reads a whole text file of at most `limit` bytes.
bool ReadTextFile(const std::string& path, std::string* out, size_t limit, std::string* err);
// Writes a file atomically (temporary file in the same folder, then rename).
bool WriteFileAtomic(const std::string& path, const std::string& text, std::string* err);

std::string Trim(const std::string& s);
std::string Lower(std::string s);

} // namespace vx::dev
