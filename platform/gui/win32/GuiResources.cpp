#include "platform/gui/GuiResources.h"

#include <windows.h>

namespace {

// The module (DLL or executable) this code is linked into: its resources are the images.
HMODULE ownModule() {
  HMODULE m = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ownModule), &m);
  return m;
}

GuiResources::Blob find(LPCWSTR name, LPCWSTR type) {
  HMODULE m = ownModule();
  HRSRC r = FindResourceW(m, name, type);
  if (!r) return {};
  HGLOBAL h = LoadResource(m, r);
  if (!h) return {};
  return {static_cast<const uint8_t*>(LockResource(h)), static_cast<size_t>(SizeofResource(m, r))};
}

}  // namespace

namespace GuiResources {

Blob png(int id) { return id > 0 && id < 65536 ? find(MAKEINTRESOURCEW(id), L"PNG") : Blob{}; }
Blob font() { return find(L"VELTRANE_FONT", MAKEINTRESOURCEW(10)); }

}  // namespace GuiResources
