#pragma once
// File operations whose safe form depends on the platform: a folder only this account can
// use, a file replaced without following a link planted at its name, and a new file written
// in pieces. Implemented once per platform backend (platform/linux/files.cpp).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

namespace fs = std::filesystem;

// Creates the folder (and its parents) and checks that it belongs to this account and is
// closed to others; nullopt or the error text.
std::optional<std::string> createPrivateFolder(const fs::path& folder);

// Writes the bytes to a new file beside the target and renames it into place, so a link
// planted at the target's name is replaced, never followed; nullopt or the error text.
std::optional<std::string> replaceFile(const fs::path& path, std::string_view bytes);

// The name the downloaded installer is saved under: the platform's installer format, never
// taken from the download address.
std::string installerFileName();

// A file created new (an earlier file of that name is removed first, a link is not followed)
// and written piece by piece.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  std::optional<std::string> create(const fs::path& path);
  std::optional<std::string> append(std::string_view bytes);
  std::optional<std::string> close();

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace orlune
