#pragma once

// A set's diskettes held in memory, handed out in an order the test
// chooses, and a folder in memory to gather into: for the logic of
// gathering, without images or a file system.

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/SetSource.h"

namespace vantrel::testing {

struct FakeDiskette {
  SourceDiskette diskette;
  std::map<std::string, std::string> bytes;  // by name
  std::set<std::string> unreadable;          // names whose read fails
};

class FakeSetSource : public SetSource {
 public:
  std::vector<std::string> ContentsTexts() override {
    return contents ? std::vector<std::string>{*contents} : std::vector<std::string>{};
  }

  std::optional<SourceDiskette> Next(int read, int total) override {
    prompts.push_back(std::to_string(read) + " of " + std::to_string(total));
    if (next >= order.size()) return std::nullopt;
    current = order[next++];
    return diskettes.at(current).diskette;
  }

  FileBytes Read(const SourceDiskette& diskette, const SourceFile& file) override {
    ++reads[diskette.name + "/" + file.name];
    const FakeDiskette& held = diskettes.at(current);
    if (held.unreadable.count(file.name) != 0) return {{err::kDeviceIo, "Input/output error"}, {}};
    return {{}, held.bytes.at(file.name)};
  }

  void Done(const SourceDiskette& diskette, const std::string& why) override {
    done.push_back(diskette.name + (why.empty() ? "" : ": " + why));
  }

  std::vector<FakeDiskette> diskettes;
  std::vector<std::size_t> order;  // indexes into diskettes, as the user puts them in
  std::optional<std::string> contents;
  std::vector<std::string> prompts;  // "read of total" at each Next
  std::vector<std::string> done;
  std::map<std::string, int> reads;  // by "diskette/file"

 private:
  std::size_t next = 0;
  std::size_t current = 0;
};

class FakeGatherFolder : public GatherFolder {
 public:
  bool Taken(const std::string& name) override { return files.count(Folded(name)) != 0; }
  Outcome Create(const std::string& name, std::string_view bytes) override {
    if (Taken(name)) return {err::kFileAlreadyExists, "File exists"};
    if (!Fits(bytes.size())) return Full(name);
    files[Folded(name)] = {name, std::string(bytes)};
    return {};
  }
  Outcome Append(const std::string& name, std::string_view bytes) override {
    if (!Taken(name)) return {err::kFileNotFound, "No such file"};
    if (!Fits(bytes.size())) return Full(name);
    files[Folded(name)].second += bytes;
    return {};
  }
  Outcome AppendFile(const std::string& name, const std::string& from) override {
    if (!Taken(from)) return {err::kFileNotFound, "No such file"};
    return Append(name, files[Folded(from)].second);
  }
  Outcome Rename(const std::string& from, const std::string& to) override {
    if (Taken(to)) return {err::kFileAlreadyExists, "File exists"};
    if (!Taken(from)) return {err::kFileNotFound, "No such file"};
    std::string bytes = files[Folded(from)].second;
    files.erase(Folded(from));
    files[Folded(to)] = {to, bytes};
    return {};
  }
  Outcome Remove(const std::string& name) override {
    files.erase(Folded(name));
    return {};
  }

  // The folder's files, by their names as made.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> named;
    for (const auto& [key, file] : files) named[file.first] = file.second;
    return named;
  }

  std::map<std::string, std::pair<std::string, std::string>> files;  // folded name: name, bytes
  // The bytes the folder's disk holds in all; none for a disk never full.
  std::optional<std::size_t> room;

 private:
  bool Fits(std::size_t more) const {
    std::size_t used = 0;
    for (const auto& [key, file] : files) used += file.second.size();
    return !room || used + more <= *room;
  }
  static Outcome Full(const std::string& name) {
    return {err::kDiskFull,
            "could not write " + name + " into the folder: No space left on device"};
  }
  static std::string Folded(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }
};

}  // namespace vantrel::testing
