#pragma once
// The system's own dialogs behind plat::messageBox and plat::fileDialog (implemented per
// platform); the shared part routes to a test responder first.
#include <cstdint>

#include "platform/os/Dialogs.h"

namespace plat::detail {
// True with the user's answer when a box was shown; false when none could be. owner: the
// native window of the dialog owner, or null.
bool systemMessageBox(const MessageBoxRequest& request, void* owner, int& answer);
bool systemFileDialog(const FileDialogRequest& request, std::string& chosen, void* owner);

// Before a system dialog: true when the dialog is answered without one (a thread that must
// not wait, or a test responder), with the answer.
bool answerWithoutDialog(const FileDialogRequest& request, std::string& chosen, bool& answered);
// The system's dialog that runs beside the caller: Running with child made, or an answer at
// once (Chosen with chosen, Cancelled, Unavailable).
FileDialogRun::State startSystemFileDialog(const FileDialogRequest& request, void* owner, FileDialogRun::Child*& child,
                                           std::string& chosen);
FileDialogRun::State pollSystemFileDialog(const FileDialogRequest& request, FileDialogRun::Child& child,
                                          std::string& chosen);
// Closes the dialog when still open and frees child.
void endSystemFileDialog(FileDialogRun::Child* child);

// The system's box that runs beside the caller: Running with child made, Answered with answer
// at once, or NotShown when no box could be shown (then, from poll too, the caller gives the
// safe answer).
enum class BoxProgress { Running, Answered, NotShown };
BoxProgress startSystemMessageBox(const MessageBoxRequest& request, void* owner, MessageBoxRun::Child*& child,
                                  int& answer);
BoxProgress pollSystemMessageBox(const MessageBoxRequest& request, MessageBoxRun::Child& child, int& answer);
// Closes the box when still open and frees child.
void endSystemMessageBox(MessageBoxRun::Child* child);

// The extension a save dialog appends: defaultExtension without a leading "*." or ".".
std::string bareExtension(const std::string& defaultExtension);
// The path a save dialog answers: ext (bare) added unless the name already ends in "." + ext,
// in any case ("Mr. Bass" -> "Mr. Bass.fxp"; "BASS.FXP" stays). A dot inside a name is part of it.
std::string withExtension(const std::string& path, const std::string& ext);

#ifndef _WIN32
// The argument vectors of the desktop tools' message boxes.
std::vector<std::string> zenityBoxArguments(const MessageBoxRequest& request);
std::vector<std::string> kdialogBoxArguments(const MessageBoxRequest& request);
#endif

#ifdef _WIN32
// The OPENFILENAMEW flags of an open or save dialog.
uint32_t openFileNameFlags(const FileDialogRequest& request);
#endif
}  // namespace plat::detail
