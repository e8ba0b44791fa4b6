// A folder of its own for one host test, with helpers to make files, folders and FIFOs in it;
// removed with everything in it when the test ends.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kelvoran::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  /// The folder's absolute host path.
  const std::string& Path() const { return path_; }
  /// The host path of a name relative to the folder ("a/b.txt").
  std::string At(std::string_view relative) const { return path_ + "/" + std::string(relative); }

  /// Makes a file with these bytes, and the folders above it.
  void File(std::string_view relative, std::string_view bytes) const {
    const std::filesystem::path file = At(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void Folder(std::string_view relative) const {
    std::filesystem::create_directories(At(relative));
  }
  void Fifo(std::string_view relative) const { ::mkfifo(At(relative).c_str(), 0600); }

  /// The bytes of a file in the folder.
  std::string Read(std::string_view relative) const {
    std::ifstream in(At(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

}  // namespace kelvoran::testing
