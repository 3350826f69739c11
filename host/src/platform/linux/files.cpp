// File operations on POSIX systems: open flags that refuse links, private folders, renames.
#include "main/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "main/os_error.hpp"

namespace orlune {

std::optional<std::string> createPrivateFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return osErrorText(ec);
  // A folder left from an earlier run is accepted here, so the checks below have to cover it as
  // well as a new one.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return osErrorText(errno);
  struct stat st {};
  // lstat does not follow a link, so a link to a folder fails the S_ISDIR test. Mode 0755 passes,
  // as 0755 & 022 is 0; 0775 leaves 020 and is refused.
  if (::lstat(folder.c_str(), &st) != 0) return osErrorText(errno);
  // It lies in the shared temporary folder and holds a program about to be started: another
  // account must not be able to swap it between the check and the start.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
    return osErrorText(EACCES);
  return std::nullopt;
}

namespace {

std::optional<std::string> writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes, so the loop resumes at done; an interrupted call is
    // simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return osErrorText(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::string randomSuffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(12, '0');
  for (char& c : s) c = kHex[gen() % 16];
  return s;
}

}  // namespace

std::optional<std::string> replaceFile(const fs::path& path, std::string_view bytes) {
  // The temporary file sits beside the target because rename replaces atomically only within one
  // file system. Readers of path see the old content or the new, never a half-written file.
  const fs::path temp =
      path.parent_path() / ("." + path.filename().string() + "." + randomSuffix());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return osErrorText(errno);
  std::optional<std::string> err = writeAll(fd, bytes);
  // close can report a delayed write error, which must stop the rename; an earlier error is kept
  // as the first cause.
  if (::close(fd) != 0 && !err) err = osErrorText(errno);
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = osErrorText(errno);
  if (err) ::unlink(temp.c_str());
  return err;
}

std::string installerFileName() {
  return "update.AppImage";
}

NewFile::~NewFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::optional<std::string> NewFile::create(const fs::path& path) {
  // Clears a leftover of the same name, since O_EXCL below fails on any existing entry.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return osErrorText(errno);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return osErrorText(errno);
  handle_ = fd;
  return std::nullopt;
}

std::optional<std::string> NewFile::append(std::string_view bytes) {
  if (handle_ < 0) return osErrorText(EBADF);
  return writeAll(static_cast<int>(handle_), bytes);
}

std::optional<std::string> NewFile::close() {
  if (handle_ < 0) return std::nullopt;
  const int fd = static_cast<int>(handle_);
  // Cleared before closing, so the destructor cannot close the same number again, even when close
  // reports an error.
  handle_ = -1;
  if (::close(fd) != 0) return osErrorText(errno);
  return std::nullopt;
}

}  // namespace orlune
