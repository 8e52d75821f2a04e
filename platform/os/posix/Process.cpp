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

bool runAndCapture(const std::vector<std::string>& argv, std::string& output, int& exitCode, size_t maxOutput) {
  output.clear();
  exitCode = -1;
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
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const size_t room = maxOutput - output.size();
    output.append(buffer, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
