#pragma once

// What the media tests of diskette images share: the image layer over the
// system's, as the program stacks them, under a layer whose message boxes
// the test answers, and a run from a scratch source folder onto a scratch
// folder of images. The image drive runs its tools through Host: the
// system's, or a test's own that changes what a tool gives back.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeView.h"
#include "MediaDrives.h"
#include "ScratchFiles.h"
#include "app/form/MainFormLogic.h"
#include "platform/DisketteFormat.h"
#include "platform/images/ImageRoutingPlatform.h"
#include "platform/linux/ChildProcess.h"
#include "platform/linux/SystemPlatform.h"

namespace vantrel::testing {

template <class Host>
struct ImageLayers {
  explicit ImageLayers(Host* made)
      : images(system, std::unique_ptr<ImageHost>(made),
               [this](const std::string& path) { return system.ToNativePath(path); }),
        host(*made) {}
  SystemPlatform system;
  ImageRoutingPlatform images;
  Host& host;
};

// The system's tools, except that the first copy of one file fails, as a
// tool that could not read its source would: the run is stopped there.
class FailOnceHost : public ChildProcessHost {
 public:
  ToolRun Run(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, const std::string& workingFolder,
              std::chrono::milliseconds timeLimit) override {
    if (!failed && arguments[0] == "mcopy" && arguments.size() > 6 &&
        arguments[6] == "./" + failOn) {
      failed = true;
      return {true, 1, "cannot read the source"};
    }
    return ChildProcessHost::Run(arguments, environment, workingFolder, timeLimit);
  }
  std::string failOn;
  bool failed = false;
};

template <class Host = ChildProcessHost>
class ImagePlatform : public ImageLayers<Host>, public Answering {
 public:
  ImagePlatform() : ImageLayers<Host>(new Host), Answering(this->images) {}
};

template <class Host = ChildProcessHost>
struct ImageRun {
  ImageRun() : logic(view, platform) {}

  // The folder of images (of this format) as the destination, the source
  // folder as the source, and the window's logic loaded.
  ::testing::AssertionResult Start(const DisketteFormat& format = kStandardDiskette) {
    const auto choice = platform.images.UseImageFolder(images.path, format);
    if (!choice.driveText) return ::testing::AssertionFailure() << choice.problem;
    driveText = *choice.driveText;
    const std::optional<std::string> sourceDir = platform.system.ToDosPath(source.path);
    if (!sourceDir) return ::testing::AssertionFailure() << "no DOS path for " << source.path;
    sourceDos = *sourceDir;
    logic.Load();
    view.destDrive = driveText;
    view.sourceDir = sourceDos;
    return ::testing::AssertionSuccess();
  }

  ImagePlatform<Host> platform;
  FakeView view;
  MainFormLogic logic;
  TempDir source;
  TempDir images;
  std::string driveText;  // the image drive's text
  std::string sourceDos;  // the source folder's DOS path
};

}  // namespace vantrel::testing
