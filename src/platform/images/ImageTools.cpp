#include "platform/images/ImageTools.h"

#include <fstream>
#include <random>

#include "platform/images/Utf8Path.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

constexpr char kToolsPackage[] = "mtools";

// Settings that decide what an image looks like, set here so that a user's
// or the system's mtools configuration cannot change them.
constexpr char kMtoolsConfiguration[] =
    "# VANTREL's own mtools settings; the program writes this file.\n"
    "mtools_skip_check=1\n"
    "mtools_no_vfat=0\n"
    "mtools_lower_case=0\n"
    "mtools_fat_compatibility=0\n"
    // Short names in the code page the image drive reads them in.
    "default_codepage=850\n";

// How long a tool may take before the program takes it for hung and kills
// it. mtools needs a few milliseconds for what is asked of it here; the
// limits leave room for a folder on a slow medium (a network share, a USB
// stick) and a busy machine: a start, and for every byte the tool moves the
// time a diskette drive would take, the slowest medium a source or a folder
// of images is likely to lie on. A copy of 1.44 MB may take two minutes,
// formatting an image about a minute, deleting files a quarter of a minute.
constexpr std::chrono::seconds kToolStart{15};
constexpr std::uint64_t kSlowestBytesPerSecond = 30'000;

// The first line of a tool's complaint, without the tool's prefix noise.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  line.erase(line.find_last_not_of(" \r\t") + 1);
  return line;
}

}  // namespace

ImageTools::ImageTools(ImageHost& host) : host_(host) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  std::random_device random;
  for (int attempt = 0; attempt < 16 && home_.empty() && !error; ++attempt) {
    const fs::path candidate = temp / ("vantrel-mtools-" + std::to_string(random()));
    if (fs::create_directory(candidate, error)) home_ = candidate;
  }
  if (home_.empty()) {
    problem_ = "No private folder for mtools could be made in " + Utf8Of(temp) +
               (error ? ": " + error.message() : "");
    return;
  }
  fs::permissions(home_, fs::perms::owner_all, error);
  std::ofstream configuration(home_ / "mtoolsrc");
  configuration << kMtoolsConfiguration;
  if (!configuration.flush()) problem_ = "The mtools settings could not be written";
}

ImageTools::~ImageTools() {
  std::error_code ignored;
  if (!home_.empty()) fs::remove_all(home_, ignored);
}

std::chrono::milliseconds ImageTools::TimeToMove(std::uint64_t bytes) {
  return kToolStart + std::chrono::milliseconds(bytes * 1000 / kSlowestBytesPerSecond);
}

ToolRun ImageTools::Run(const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeLimit, const std::string& workingFolder) {
  if (!problem_.empty()) return {false, -1, problem_};
  std::vector<std::string> environment = {
      "PATH=" + host_.Variable("PATH").value_or("/usr/bin:/bin"),
      // The tools read ~/.mtoolsrc from HOME: this one holds none.
      "HOME=" + Utf8Of(home_),
      "MTOOLSRC=" + Utf8Of(home_ / "mtoolsrc"),
      "MTOOLS_SKIP_CHECK=1",
      // Long names are written from UTF-8 file names.
      "LC_ALL=C.UTF-8",
  };
  // FAT keeps local times: the tools need the same zone as the program.
  if (const auto zone = host_.Variable("TZ")) environment.push_back("TZ=" + *zone);
  ToolRun run = host_.Run(arguments, environment, workingFolder, timeLimit);
  if (run.stoppedAnswering) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeLimit).count();
    run.errors = "the image tool stopped answering (it had not finished after " +
                 std::to_string(seconds) + " seconds) and was stopped";
  }
  return run;
}

Outcome ImageTools::Failure(const std::string& action, const ToolRun& run,
                            const std::string& image) {
  if (!run.started) {
    return {err::kPathFileAccess, action + ": the tool could not be started (" +
                                      FirstLine(run.errors) + "); is the package " + kToolsPackage +
                                      " installed?"};
  }
  if (run.stoppedAnswering) return {err::kDeviceIo, action + ": " + run.errors};
  const std::string complaint = FirstLine(run.errors);
  // mcopy's words for a full diskette and a full root directory.
  if (run.errors.find("Disk full") != std::string::npos ||
      run.errors.find("No directory slots") != std::string::npos) {
    return {err::kDiskFull, "No space left on the diskette image " + image};
  }
  return {err::kDeviceIo,
          action + ": " +
              (complaint.empty() ? "the tool ended with status " + std::to_string(run.exitCode)
                                 : complaint)};
}

// mtools takes [ ] * ? in a name to read as a pattern ("a[1].txt" would be
// a1.txt), unless each stands behind a backslash. A name to write is taken
// as it is.
std::string ImageTools::Exactly(const std::string& name) {
  std::string quoted = "::";
  for (const char c : name) {
    if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted;
}

}  // namespace vantrel
