#pragma once
// The system's own dialogs behind plat::messageBox and plat::fileDialog (implemented per
// platform); the shared part routes to a test responder first.
#include <cstdint>

#include "platform/os/Dialogs.h"

namespace plat::detail {
int systemMessageBox(const MessageBoxRequest& request);
bool systemFileDialog(const FileDialogRequest& request, std::string& chosen);

// The extension a save dialog appends: defaultExtension without a leading "*." or ".".
std::string bareExtension(const std::string& defaultExtension);

#ifdef _WIN32
// The OPENFILENAMEW flags of an open or save dialog.
uint32_t openFileNameFlags(const FileDialogRequest& request);
#endif
}  // namespace plat::detail
