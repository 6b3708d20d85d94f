#pragma once

// What the benchmark programs share: the peak resident memory and a way out
// when a benchmark cannot measure what it should.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vantrel::bench {

// The process's peak resident set (VmHWM), in KiB; 0 when unknown.
inline long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Ends the benchmark: a figure taken from a run that went wrong means nothing.
[[noreturn]] inline void Fail(const std::string& why) {
  std::fprintf(stderr, "benchmark failed: %s\n", why.c_str());
  std::exit(1);
}

}  // namespace vantrel::bench
