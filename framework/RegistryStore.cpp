/*
 * Keeps strings, paths and byte blocks as text values under one key of the settings store. Paths
 * and blocks are turned into text and pass through the string functions, which refuse text that
 * does not convert to UTF-16. RegistryWrites runs a small state machine over its writes: a failure
 * moves it from kWritten to kUntold, takeUntold moves it on to kTold, and a later successful write
 * of the value that failed returns it to kWritten.
 */
#include "framework/RegistryStore.h"

#include "framework/TextUtil.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Settings.h"

bool readRegistryString(const std::string& valueName, std::string& out) {
  out.clear();
  if (!toWide(valueName)) return false;
  std::string raw;
  if (!plat::settings::readString(kRegistryKey, valueName, raw)) return false;
  // The stored data is taken as a zero-terminated text.
  const size_t zero = raw.find('\0');
  if (zero != std::string::npos) raw.resize(zero);
  const auto wide = toWide(raw);
  if (!wide) return true;  // not text: reads as the empty text
  // The limit counts UTF-16 units, not the bytes of raw: 16383 units pass, 16384 fail. out is
  // still empty here from the clear at the top.
  if (wide->size() > kMaxRegistryValueUnits) return false;
  out = std::move(raw);
  return true;
}

bool writeRegistryString(const std::string& valueName, const std::string& text) {
  if (!toWide(valueName) || !toWide(text)) return false;
  return plat::settings::writeString(kRegistryKey, valueName, text);
}

bool readRegistryPath(const std::string& valueName, PathName_c& out) {
  std::string text;
  const bool ok = readRegistryString(valueName, text);
  // out is replaced after a failed read too, since text is then empty: a default the caller put
  // there does not survive.
  out = PathName_c::fromStored(text);
  return ok;
}

bool writeRegistryPath(const std::string& valueName, const PathName_c& path) {
  return writeRegistryString(valueName, path.text());
}

std::string blobToHex(const uint8_t* data, size_t length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  if (data == nullptr) return text;
  text.resize(2 * length);
  for (size_t i = 0; i < length; ++i) {
    text[2 * i] = kDigits[data[i] >> 4];
    text[2 * i + 1] = kDigits[data[i] & 15];
  }
  return text;
}

namespace {
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}
}  // namespace

// "A7F" gives one byte: n is 3 / 2 = 1 and the value 10 * 16 + 7 = 167; the F is dropped.
std::vector<uint8_t> hexToBlob(std::string_view text) {
  const size_t n = text.size() / 2;
  std::vector<uint8_t> out(n);
  for (size_t k = 0; k < n; ++k)
    out[k] = uint8_t(digitValue(text[2 * k]) * 16 + digitValue(text[2 * k + 1]));
  return out;
}

bool readRegistryBlob(const std::string& valueName, std::vector<uint8_t>& out) {
  out.clear();
  std::string text;
  if (!readRegistryString(valueName, text)) return false;
  out = hexToBlob(text);
  return true;
}

bool writeRegistryBlob(const std::string& valueName, const uint8_t* data, size_t length) {
  if (data == nullptr && length > 0) return false;
  return writeRegistryString(valueName, blobToHex(data, length));
}

std::string registryValueLocation(const std::string& valueName) {
  return plat::settings::userValueLocation(kRegistryKey, valueName);
}

bool RegistryWrites::writeBlob(const std::string& valueName, const uint8_t* data, size_t length) {
  plat::files::clearWriteFault();  // a write that fails before its file says no reason
  return note(valueName, writeRegistryBlob(valueName, data, length));
}

bool RegistryWrites::writePath(const std::string& valueName, const PathName_c& path) {
  plat::files::clearWriteFault();
  return note(valueName, writeRegistryPath(valueName, path));
}

// A run is tied to the address of the name, not to its characters, so every write of one value has
// to pass the same string object; success through an equal copy would leave the failure standing.
bool RegistryWrites::note(const std::string& valueName, bool written) {
  if (written) {
    // The store holds the value that failed again: the run has ended.
    if (valueName_.load() == &valueName) state_.store(kWritten);
    return true;
  }
  if (state_.load() != kWritten) return false;  // the run's first failure is the one told
  // Name and fault go in before the state turns to kUntold, because takeUntold reads them once it
  // has seen that state.
  valueName_.store(&valueName);
  fault_.store(static_cast<int>(plat::files::lastWriteFault()));
  int expected = kWritten;
  state_.compare_exchange_strong(expected, kUntold);
  return false;
}

// The exchange hands a failure to one caller; the others get false with both outputs untouched.
// failing() stays true afterwards.
bool RegistryWrites::takeUntold(const std::string*& valueName, plat::files::WriteFault& fault) {
  int expected = kUntold;
  if (!state_.compare_exchange_strong(expected, kTold)) return false;
  valueName = valueName_.load();
  fault = static_cast<plat::files::WriteFault>(fault_.load());
  return valueName != nullptr;
}

void showErrorBox(const std::string& caption, const std::string& text) {
  plat::messageBox({plat::BoxKind::Error, caption, text});
}

bool askYesNo(const std::string& caption, const std::string& text) {
  return plat::messageBox({plat::BoxKind::YesNo, caption, text}) == plat::kAnswerYes;
}

int showMessageBox(const std::string& caption, const std::string& text, bool yesNo) {
  return plat::messageBox({yesNo ? plat::BoxKind::YesNo : plat::BoxKind::Error, caption, text});
}
