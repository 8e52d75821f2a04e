#include "platform/os/Dialogs.h"

#include <memory>
#include <mutex>

#include "platform/os/DialogsSystem.h"

namespace plat {

namespace {
std::mutex gResponderMutex;
std::shared_ptr<std::function<int(const MessageBoxRequest&)>> gBoxResponder;
std::shared_ptr<std::function<bool(const FileDialogRequest&, std::string&)>> gFileResponder;
}  // namespace

void setMessageBoxResponder(std::function<int(const MessageBoxRequest&)> responder) {
  std::lock_guard<std::mutex> lock(gResponderMutex);
  gBoxResponder = responder ? std::make_shared<std::function<int(const MessageBoxRequest&)>>(std::move(responder))
                            : nullptr;
}

void setFileDialogResponder(std::function<bool(const FileDialogRequest&, std::string&)> responder) {
  std::lock_guard<std::mutex> lock(gResponderMutex);
  gFileResponder =
      responder ? std::make_shared<std::function<bool(const FileDialogRequest&, std::string&)>>(std::move(responder))
                : nullptr;
}

int messageBox(const MessageBoxRequest& request) {
  std::shared_ptr<std::function<int(const MessageBoxRequest&)>> responder;
  {
    std::lock_guard<std::mutex> lock(gResponderMutex);
    responder = gBoxResponder;
  }
  return responder ? (*responder)(request) : detail::systemMessageBox(request);
}

bool fileDialog(const FileDialogRequest& request, std::string& chosen) {
  chosen.clear();
  std::shared_ptr<std::function<bool(const FileDialogRequest&, std::string&)>> responder;
  {
    std::lock_guard<std::mutex> lock(gResponderMutex);
    responder = gFileResponder;
  }
  const bool ok = responder ? (*responder)(request, chosen) : detail::systemFileDialog(request, chosen);
  if (!ok || chosen.empty()) {
    chosen.clear();
    return false;
  }
  return true;
}

std::string detail::bareExtension(const std::string& defaultExtension) {
  std::string ext = defaultExtension;
  if (ext.rfind("*.", 0) == 0) ext.erase(0, 2);
  else if (ext.rfind(".", 0) == 0) ext.erase(0, 1);
  if (ext.find_first_of("*?\\/ ") != std::string::npos) return {};
  return ext;
}

}  // namespace plat
