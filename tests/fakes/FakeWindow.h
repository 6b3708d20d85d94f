#pragma once

// What a test of the window's logic starts from: the logic over a fake
// platform and a window without display, the view's repaints written to
// the platform's journal.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FakePlatform.h"
#include "FakeView.h"
#include "app/form/MainFormLogic.h"

namespace vantrel::testing {

struct FakeWindow {
  FakeWindow() : view(&platform.journal), logic(view, platform) {}

  // Puts the files (name, bytes) into c:\src and lists them; each must be
  // listed.
  void Source(const std::vector<std::pair<std::string, std::int64_t>>& files) {
    for (const auto& [name, size] : files) platform.AddFile("c:\\src", name, size);
    logic.SourceDirChange();
    ASSERT_EQ(view.Text(Field::FilesToCopy), std::to_string(files.size()));
  }

  FakePlatform platform;
  FakeView view;
  MainFormLogic logic;
};

}  // namespace vantrel::testing
