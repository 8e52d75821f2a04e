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

// A program started with its standard output in a pipe, read while it runs.
struct CapturedChild {
  int pid = -1;
  int fd = -1;          // read end of its standard output (non-blocking); -1 once closed
  std::string output;   // what it wrote so far (at most maxOutput bytes are kept)
};
// Starts the program as runAndCapture does, without waiting. false when it could not start.
bool startCapture(const std::vector<std::string>& argv, CapturedChild& child);
// Reads what the child wrote without waiting; true once it has ended and all of its output
// is read (exitCode: its status, -1 when it did not exit normally). Never blocks.
bool pollCapture(CapturedChild& child, int& exitCode, size_t maxOutput = 65536);
// Ends a child that still runs (SIGTERM) and collects it; nothing for an ended one.
void stopCapture(CapturedChild& child);

// Starts the program without waiting for it and without leaving a zombie behind (it is
// handed to init). false when it could not be started.
bool startDetached(const std::vector<std::string>& argv);

}  // namespace plat::posix
