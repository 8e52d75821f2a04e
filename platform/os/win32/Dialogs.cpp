#include "platform/os/Dialogs.h"

#include <windows.h>
#include <commdlg.h>
#include <ole2.h>
#include <shlobj.h>
#include <shellapi.h>

#include <vector>

#include "platform/os/DialogsSystem.h"
#include "platform/os/Files.h"
#include "platform/os/win32/Wide.h"

namespace plat {

using win32::narrow;
using win32::widen;

namespace {
std::wstring wideOrEmpty(const std::string& text) {
  std::wstring w;
  widen(text, w);
  return w;
}

// "Name\0*.a;*.b\0...\0\0" from the (name, "*.a *.b") pairs.
std::wstring filterText(const FileDialogRequest& r) {
  std::wstring out;
  for (const auto& [name, patterns] : r.filters) {
    std::wstring joined;
    size_t start = 0;
    while (start < patterns.size()) {
      size_t end = patterns.find(' ', start);
      if (end == std::string::npos) end = patterns.size();
      if (end > start) {
        if (!joined.empty()) joined += L';';
        joined += wideOrEmpty(patterns.substr(start, end - start));
      }
      start = end + 1;
    }
    out += wideOrEmpty(name);
    out += L'\0';
    out += joined;
    out += L'\0';
  }
  out += L'\0';
  return out;
}

int CALLBACK browseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

// OLE for the calling thread while a shell dialog runs; undone only when it was done here.
class OleScope {
public:
  OleScope() : ok_(SUCCEEDED(OleInitialize(nullptr))) {}
  ~OleScope() {
    if (ok_) OleUninitialize();
  }
  OleScope(const OleScope&) = delete;
  OleScope& operator=(const OleScope&) = delete;

private:
  bool ok_;
};
}  // namespace

namespace detail {

namespace {
HWND ownerWindow(void* window) {
  // The editor is a child of the host's window: the box belongs to the top-level window, so
  // that it stays in front of it and the window waits for the answer.
  const HWND w = static_cast<HWND>(window);
  if (w == nullptr || !IsWindow(w)) return nullptr;
  const HWND root = GetAncestor(w, GA_ROOT);
  return root != nullptr ? root : w;
}
}  // namespace

bool systemMessageBox(const MessageBoxRequest& request, void* owner, int& answer) {
  UINT style = MB_OK | MB_ICONERROR;
  if (request.kind == BoxKind::Info) style = MB_OK | MB_ICONINFORMATION;
  if (request.kind == BoxKind::YesNo) style = MB_YESNO;
  const int shown =
      MessageBoxW(ownerWindow(owner), wideOrEmpty(request.text).c_str(), wideOrEmpty(request.title).c_str(), style);
  if (shown == 0) return false;
  answer = shown;
  return true;
}

uint32_t openFileNameFlags(const FileDialogRequest& request) {
  // OFN_NOCHANGEDIR: the host's current directory stays where the host put it. A typed name
  // that does not exist is handed back as it is: the caller's loader reports it.
  uint32_t flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_EXTENSIONDIFFERENT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (request.kind == DialogKind::Save && request.confirmOverwrite) flags |= OFN_OVERWRITEPROMPT;
  return flags;
}

bool systemFileDialog(const FileDialogRequest& request, std::string& chosen, void* owner) {
  chosen.clear();
  const HWND parent = ownerWindow(owner);
  const std::wstring title = wideOrEmpty(request.title);
  const std::wstring start = wideOrEmpty(files::toNative(request.startFolder));
  std::vector<wchar_t> result(32768, L'\0');

  if (request.kind == DialogKind::ChooseFolder) {
    OleScope ole;
    BROWSEINFOW info{};
    info.hwndOwner = parent;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    if (!start.empty()) {
      info.lpfn = browseCallback;
      info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    }
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (!item) return false;
    wchar_t folder[MAX_PATH + 1] = {};
    const bool ok = SHGetPathFromIDListW(item, folder);
    CoTaskMemFree(item);
    return ok && narrow(std::wstring(folder), chosen) && !chosen.empty();
  }

  const std::wstring filter = filterText(request);
  const std::wstring ext = wideOrEmpty(bareExtension(request.defaultExtension));
  if (request.kind == DialogKind::Save && !request.initialFile.empty()) {
    const std::wstring initial = wideOrEmpty(files::toNative(request.initialFile));
    if (initial.size() < result.size()) std::copy(initial.begin(), initial.end(), result.begin());
  }
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = parent;
  ofn.lpstrFilter = request.filters.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = result.data();
  ofn.nMaxFile = static_cast<DWORD>(result.size());
  ofn.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  ofn.Flags = openFileNameFlags(request);
  const BOOL ok = request.kind == DialogKind::Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!ok) return false;
  if (!narrow(std::wstring(result.data()), chosen) || chosen.empty()) return false;
  // The dialog adds its extension only to a name without a dot ("Mr. Bass" stayed so).
  if (request.kind == DialogKind::Save) chosen = withExtension(chosen, bareExtension(request.defaultExtension));
  return true;
}

}  // namespace detail

// Win32's dialogs answer within start: the run never keeps a child.
struct FileDialogRun::Child {};

namespace detail {

FileDialogRun::State startSystemFileDialog(const FileDialogRequest& request, void* owner, FileDialogRun::Child*& child,
                                           std::string& chosen) {
  child = nullptr;
  return systemFileDialog(request, chosen, owner) && !chosen.empty() ? FileDialogRun::State::Chosen
                                                                     : FileDialogRun::State::Cancelled;
}

FileDialogRun::State pollSystemFileDialog(const FileDialogRequest&, FileDialogRun::Child&, std::string&) {
  return FileDialogRun::State::Cancelled;
}

void endSystemFileDialog(FileDialogRun::Child* child) { delete child; }

}  // namespace detail

// MessageBoxW is modal and runs its own message loop: the box is answered within start.
struct MessageBoxRun::Child {};

namespace detail {

BoxProgress startSystemMessageBox(const MessageBoxRequest& request, void* owner, MessageBoxRun::Child*& child,
                                  int& answer) {
  child = nullptr;
  return systemMessageBox(request, owner, answer) ? BoxProgress::Answered : BoxProgress::NotShown;
}

BoxProgress pollSystemMessageBox(const MessageBoxRequest&, MessageBoxRun::Child&, int&) {
  return BoxProgress::NotShown;
}

void endSystemMessageBox(MessageBoxRun::Child* child) { delete child; }

}  // namespace detail

bool showInFileBrowser(const std::string& path) {
  std::wstring w;
  if (path.empty() || !widen(files::toNative(path), w)) return false;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(w.c_str());
  bool ok = false;
  if (item) {
    // The item list of the file itself: the shell opens its folder with it selected.
    ok = SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
    ILFree(item);
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return ok;
}

unsigned doubleClickTimeMs() { return GetDoubleClickTime(); }

}  // namespace plat
