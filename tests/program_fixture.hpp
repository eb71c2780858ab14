#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/sim.hpp"
#include "shell/Tiverlank.hpp"
#include "shell/Unit1.hpp"
#include "temp_dir.hpp"

// A fresh machine and a fresh process for every test: the simulated platform
// reset, the program's state as at process start, the executable in its own folder.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    InitializeUnit1();
    sim::SetExecutablePath(dir_ / "Tiverlank.exe");
  }
  void TearDown() override { sim::Reset(); }

  std::filesystem::path SettingsFile() const { return dir_ / "Tiverlank.ini"; }

  // Lines of the platform log that start with `prefix`.
  static std::vector<std::string> LogLines(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : sim::Log())
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
  // Where in the log the first line that is `words`, or `words` followed by more, stands
  // (the log's size when there is none).
  static std::size_t LogIndex(const std::string& words, std::size_t from = 0) {
    const auto& log = sim::Log();
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i] == words || log[i].rfind(words + " ", 0) == 0) return i;
    return log.size();
  }

  TempDir dir_;
};
