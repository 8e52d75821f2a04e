#pragma once
#include <string>
#include <string_view>

namespace plat {

// UTF-8 <-> UTF-16 (char16_t: wchar_t is 32-bit on Linux). Invalid input reports false and
// leaves out empty; unpaired surrogates and malformed bytes are not passed through.
bool utf8ToUtf16(std::string_view in, std::u16string& out);
bool utf16ToUtf8(std::u16string_view in, std::string& out);

}  // namespace plat
