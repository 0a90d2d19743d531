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

// Opens a file that must be a regular file (O_RDONLY, O_WRONLY ... in `flags`), without waiting
// on a pipe or a device put in its place: -1 with a message when it cannot be opened or is not a
// regular file.
int OpenRegularFile(const std::string& path, int flags, std::string* err);
// Whether `path` names a regular file that can be read; the message says what is wrong.
bool CheckRegularFile(const std::string& path, std::string* err);
// Reads a whole text file of at most `limit` bytes.
bool ReadTextFile(const std::string& path, std::string* out, size_t limit, std::string* err);
// Writes a file atomically (temporary file "<path>.tmp<pid>" in the same folder, then rename).
bool WriteFileAtomic(const std::string& path, const std::string& text, std::string* err);
// Removes the temporary files "<path>.tmp<pid>" of writers that died before their rename (their
// process is gone), as a killed program leaves them.
void RemoveStaleTemporaries(const std::string& path);

// Whether a text can stand as one value in a line-based file: no line break, no other control
// character. The message names the first offending character.
bool ValidLineValue(const std::string& s, std::string* why);
// A value as it is shown in a message: control characters written as \n, \x01 ...
std::string Printable(const std::string& s);

std::string Trim(const std::string& s);
std::string Lower(std::string s);

} // namespace vx::dev
