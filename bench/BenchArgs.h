#pragma once
// The command line as every bench answers it: --help or -h prints the bench's usage and ends
// the run with status 0; an option it does not know (an argument starting with "--") is an
// error told with the usage, status 2, never taken for a plug-in path or a number.
#include <cstdio>
#include <string>

namespace bench {

constexpr int kUsageError = 2;

// The status to end the run with when `arg` asks for help or is an unknown option; -1 when it
// is neither (an operand for the bench to take). Call it with each argument none of the
// bench's own options took, including an option whose value is missing.
inline int helpOrUnknownOption(const char* name, const std::string& arg, const char* usage) {
  if (arg == "--help" || arg == "-h") {
    std::fputs(usage, stdout);
    return 0;
  }
  if (arg.rfind("--", 0) == 0) {
    std::fprintf(stderr, "%s: unknown option %s (or its value is missing)\n%s", name, arg.c_str(), usage);
    return kUsageError;
  }
  return -1;
}

// The status to end with for an argument the bench cannot take at all: help asked for, an
// unknown option, or an operand where none belongs.
inline int refuseArgument(const char* name, const std::string& arg, const char* usage) {
  const int status = helpOrUnknownOption(name, arg, usage);
  if (status >= 0) return status;
  std::fprintf(stderr, "%s: unexpected argument %s\n%s", name, arg.c_str(), usage);
  return kUsageError;
}

// For a bench that takes no options, only up to `operands` plain arguments (none, a plug-in
// path, a number...): -1 when its arguments are such, else the status to end with.
inline int operandsOnly(int argc, char** argv, int operands, const char* name, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    const int status = i <= operands ? helpOrUnknownOption(name, argv[i], usage) : refuseArgument(name, argv[i], usage);
    if (status >= 0) return status;
  }
  return -1;
}

}  // namespace bench
