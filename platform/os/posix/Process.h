#pragma once
// Starting helper programs with an argument vector (never through a shell).
#include <string>
#include <vector>

namespace plat::posix {

// The full path of an executable found on the PATH (names with a '/' are taken as they
// are); false when there is none.
bool findExecutable(const std::string& name, std::string& path);

// Whether a graphical session is reachable (DISPLAY or WAYLAND_DISPLAY set).
bool haveDisplay();

// Runs the program and waits for it; its standard output is collected (at most maxOutput
// bytes), standard input and error go to /dev/null. exitCode is the program's exit status,
// -1 when it did not exit normally. false when it could not be started.
bool runAndCapture(const std::vector<std::string>& argv, std::string& output, int& exitCode,
                   size_t maxOutput = 65536);

// Starts the program without waiting for it and without leaving a zombie behind (it is
// handed to init). false when it could not be started.
bool startDetached(const std::vector<std::string>& argv);

}  // namespace plat::posix
