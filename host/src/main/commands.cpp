#include "main/commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "main/base64.hpp"
#include "main/os_error.hpp"

namespace orlune {
namespace {

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t len = c < 0x80                 ? 1
                            : c >= 0xC2 && c <= 0xDF ? 2
                            : c >= 0xE0 && c <= 0xEF ? 3
                            : c >= 0xF0 && c <= 0xF4 ? 4
                                                     : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::optional<std::string> createFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return osErrorText(ec);
  return std::nullopt;
}

// The update folder lies in the shared temporary folder and holds a program that is about
// to be started: it must be ours and closed to others, or another account could swap the
// installer between the signature check and the start.
std::optional<std::string> createPrivateFolder(const fs::path& folder) {
  if (auto err = createFolder(folder.parent_path())) return err;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return osErrorText(errno);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return osErrorText(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
    return osErrorText(EACCES);
  return std::nullopt;
}

Outcome savePicture(std::string_view base64, const fs::path& folder, const std::string& name) {
  const std::string bytes = decodeBase64Lenient(base64);
  if (auto err = createFolder(folder)) return Outcome::failure(*err);
  const fs::path file = fs::absolute(folder) / name;
  if (auto err = writeFile(file, bytes)) return Outcome::failure(*err);
  return Outcome::success(file.lexically_normal().string());
}

}  // namespace

EnvLookup processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

fs::path homeFolder(const EnvLookup& env) {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    if (auto v = env(name); v && validUtf8(*v)) return fs::path(*v);
  }
  return fs::path(".");
}

fs::path galleryFolder(const EnvLookup& env) {
  return homeFolder(env) / "Pictures" / "Orlune";
}

fs::path updateFolder() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / "orlune-update";
}

std::string safeFileName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|': c = '_'; break;
      default: break;
    }
  }
  return out;
}

std::string updateFileName(std::string_view url) {
  const auto dot = url.rfind('.');
  return "update." + std::string(dot == std::string_view::npos ? url : url.substr(dot + 1));
}

std::optional<std::string> writeFile(const fs::path& path, std::string_view bytes,
                                     bool followLinks) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return osErrorText(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return osErrorText(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return osErrorText(errno);
  return std::nullopt;
}

Outcome shareImage(std::string_view base64, std::string_view /*text: unused on this host*/,
                   const CommandContext& ctx) {
  Outcome saved = savePicture(base64, galleryFolder(ctx.env), std::string(kShareFileName));
  if (!saved.ok) return saved;
  if (auto err = ctx.desktop.showInFileManager(saved.text)) return Outcome::failure(*err);
  return saved;
}

Outcome saveImageToGallery(std::string_view base64, std::string_view fileName,
                           const CommandContext& ctx) {
  return savePicture(base64, galleryFolder(ctx.env), safeFileName(fileName));
}

Outcome downloadAndOpen(const std::string& url, const CommandContext& ctx) {
  HttpResult download = httpGet(url, ctx.httpLimits);
  if (!download.ok) return Outcome::failure(download.error);

  const fs::path folder = updateFolder();
  if (auto err = createPrivateFolder(folder)) return Outcome::failure(*err);
  const fs::path file = folder / updateFileName(url);
  if (auto err = writeFile(file, download.body, /*follow_links=*/false))
    return Outcome::failure(*err);

  // The trust check: a detached minisign signature next to the installer.
  const std::string refused = "安装包没有有效的签名，未打开: ";
  if (!ctx.updateKey) return Outcome::failure(refused + "this build has no update signing key");
  HttpResult signature = httpGet(url + ".minisig", ctx.httpLimits);
  if (!signature.ok) return Outcome::failure(refused + "no signature (" + signature.error + ")");
  if (auto why = verifyMinisign(download.body, signature.body, *ctx.updateKey))
    return Outcome::failure(refused + *why);

  if (auto err = ctx.desktop.openWithDefault(file)) return Outcome::failure(*err);
  return Outcome::success();
}

}  // namespace orlune
