#include "platform/os/posix/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace plat::posix {

namespace {
bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<char*> pointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}
}  // namespace

bool findExecutable(const std::string& name, std::string& path) {
  path.clear();
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) {
    if (!isExecutableFile(name)) return false;
    path = name;
    return true;
  }
  const char* env = std::getenv("PATH");
  const std::string dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + name;
    if (dir[0] == '/' && isExecutableFile(candidate)) {  // relative PATH entries are not trusted
      path = candidate;
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool haveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

bool startCapture(const std::vector<std::string>& argv, CapturedChild& child) {
  child = CapturedChild();
  std::string program;
  if (argv.empty() || !findExecutable(argv[0], program)) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // the host's other files stay private
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args = pointers(argv);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  child.pid = pid;
  child.fd = fds[0];
  return true;
}

namespace {
// Reads what is there; waits for more only when wait is set. Closes the pipe at its end.
void readChild(CapturedChild& child, size_t maxOutput, bool wait) {
  if (child.fd < 0) return;
  if (!wait) fcntl(child.fd, F_SETFL, fcntl(child.fd, F_GETFL) | O_NONBLOCK);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(child.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) break;
    const size_t room = maxOutput > child.output.size() ? maxOutput - child.output.size() : 0;
    child.output.append(buffer, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
  }
  close(child.fd);
  child.fd = -1;
}

// Collects the child's status; true once it has ended (also when the host's own handling of
// SIGCHLD already collected it: then its status is lost and taken from the output).
bool reapChild(CapturedChild& child, int& exitCode, bool wait) {
  if (child.pid < 0) return true;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(child.pid, &status, wait ? 0 : WNOHANG);
    if (r == 0) return false;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      exitCode = child.output.empty() ? 1 : 0;
    } else {
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    child.pid = -1;
    return true;
  }
}
}  // namespace

bool pollCapture(CapturedChild& child, int& exitCode, size_t maxOutput) {
  exitCode = -1;
  readChild(child, maxOutput, false);
  // Its output ends when it ends (or closes it); only then is it waited for.
  if (child.fd >= 0) return false;
  return reapChild(child, exitCode, false);
}

void stopCapture(CapturedChild& child) {
  if (child.fd >= 0) {
    close(child.fd);
    child.fd = -1;
  }
  if (child.pid < 0) return;
  kill(child.pid, SIGTERM);
  int exitCode = -1;
  reapChild(child, exitCode, true);
}

bool runAndCapture(const std::vector<std::string>& argv, std::string& output, int& exitCode, size_t maxOutput) {
  output.clear();
  exitCode = -1;
  CapturedChild child;
  if (!startCapture(argv, child)) return false;
  readChild(child, maxOutput, true);
  output = child.output;
  reapChild(child, exitCode, true);
  return true;
}

bool startDetached(const std::vector<std::string>& argv) {
  std::string program;
  if (argv.empty() || !findExecutable(argv[0], program)) return false;
  // Everything the children need is prepared here: after fork only async-signal-safe calls.
  std::vector<char*> args = pointers(argv);
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(devNull);
    return false;
  }
  if (child == 0) {
    // The intermediate child starts the program and ends at once, so the program is
    // re-parented to init and never waits as a zombie of the host.
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      setsid();
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      close_range(3, ~0U, 0);  // the host's other files stay private
      execve(program.c_str(), args.data(), environ);
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  close(devNull);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace plat::posix
