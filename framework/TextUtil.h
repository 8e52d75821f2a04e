#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text inside the system is UTF-8; the operating-system calls take UTF-16, converted at the
// call. These are the conversions and the small text operations shared by everything else.

// UTF-16 to UTF-8. Null, empty or unconvertible input gives the empty text.
std::string wideToUtf8(const char16_t* text);
std::string wideToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. No value when the input is null or cannot be converted. An empty input
// gives an empty (but present) UTF-16 text.
std::optional<std::u16string> toWide(const std::string& text);
// byteCount -1 converts up to the terminating zero; an explicit count converts exactly those
// bytes, embedded zero bytes included (a double-terminated list stays double-terminated).
std::optional<std::u16string> utf8ToWideN(const char* bytes, int byteCount);
std::optional<std::u16string> utf8ToWide(const char* text);

// The non-empty fields between delimiters, in order; the list is emptied first.
void splitString(const std::string& text, std::vector<std::string>& out, char delimiter);

// Removes leading and trailing spaces (only ' ' counts).
void trimSpaces(std::string& text);

// The bytes of at most maxBytes of the text that end at a character boundary, so that no
// partial UTF-8 sequence is left at the end.
size_t utf8Cut(const std::string& text, size_t maxBytes);

// Appends spaces until the text holds 36 characters; longer texts stay as they are.
void padTo36(std::string& text);

// Compares after lowering the ASCII letters A..Z: negative, 0 or positive, bytes compared as
// unsigned values, a proper prefix first.
int compareNoCase(const std::string& a, const std::string& b);

// True when a sorts before b: the order of every list of names (banks, presets, folders), by
// compareNoCase. Names equal but for case ("Bass.fxp", "bass.fxp") are files of their own:
// their bytes decide, so each keeps its place whatever order the folder lists them in.
bool compareNamesNoCase(const std::string& a, const std::string& b);

// Position of the first occurrence of sought in text, both lowered as above; -1 when absent.
// An empty sought text is found at 0.
int findNoCase(const std::string& text, const std::string& sought);

// Removes every occurrence of sought that begins at position 2 or later (occurrences at 0
// and 1 stay); the search goes on at the position of each removal.
void removeAll(std::string& text, const std::string& sought);

// ASCII lower-casing of one byte, independent of the C locale.
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
