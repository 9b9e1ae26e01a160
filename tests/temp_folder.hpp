#pragma once
// A fresh folder under the system's temporary folder for tests that write
// files, removed with everything in it at the end; optionally the current
// directory meanwhile, so that tests never write into the source tree.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tests {

class TTemp_Folder {
public:
  explicit TTemp_Folder(bool enter) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Path = pattern;
    if (enter) {
      Former = std::filesystem::current_path();
      std::filesystem::current_path(Path);
    }
  }
  ~TTemp_Folder() {
    std::error_code ignored;
    if (!Former.empty()) std::filesystem::current_path(Former, ignored);
    std::filesystem::remove_all(Path, ignored);
  }
  TTemp_Folder(const TTemp_Folder&) = delete;
  TTemp_Folder& operator=(const TTemp_Folder&) = delete;

  std::filesystem::path Path;

private:
  std::filesystem::path Former;
};

// The names in a folder, a temporary file left behind included.
inline std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

inline std::string Read_File(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Write_File(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tests
