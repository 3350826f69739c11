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

bool valid_utf8(std::string_view s) {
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

std::optional<std::string> create_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return os_error_text(ec);
  return std::nullopt;
}

// The update folder lies in the shared temporary folder and holds a program that is about
// to be started: it must be ours and closed to others, or another account could swap the
// installer between the signature check and the start.
std::optional<std::string> create_private_folder(const fs::path& folder) {
  if (auto err = create_folder(folder.parent_path())) return err;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return os_error_text(errno);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return os_error_text(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
    return os_error_text(EACCES);
  return std::nullopt;
}

Outcome save_picture(std::string_view base64, const fs::path& folder, const std::string& name) {
  const std::string bytes = decode_base64_lenient(base64);
  if (auto err = create_folder(folder)) return Outcome::failure(*err);
  const fs::path file = fs::absolute(folder) / name;
  if (auto err = write_file(file, bytes)) return Outcome::failure(*err);
  return Outcome::success(file.lexically_normal().string());
}

}  // namespace

EnvLookup process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

fs::path home_folder(const EnvLookup& env) {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    if (auto v = env(name); v && valid_utf8(*v)) return fs::path(*v);
  }
  return fs::path(".");
}

fs::path gallery_folder(const EnvLookup& env) {
  return home_folder(env) / "Pictures" / "Orlune";
}

fs::path update_folder() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / "orlune-update";
}

std::string safe_file_name(std::string_view name) {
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

std::string update_file_name(std::string_view url) {
  const auto dot = url.rfind('.');
  return "update." + std::string(dot == std::string_view::npos ? url : url.substr(dot + 1));
}

std::optional<std::string> write_file(const fs::path& path, std::string_view bytes,
                                      bool follow_links) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return os_error_text(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return os_error_text(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return os_error_text(errno);
  return std::nullopt;
}

Outcome share_image(std::string_view base64, std::string_view /*text: unused on this host*/,
                    const CommandContext& ctx) {
  Outcome saved = save_picture(base64, gallery_folder(ctx.env), std::string(kShareFileName));
  if (!saved.ok) return saved;
  if (auto err = ctx.desktop.show_in_file_manager(saved.text)) return Outcome::failure(*err);
  return saved;
}

Outcome save_image_to_gallery(std::string_view base64, std::string_view file_name,
                              const CommandContext& ctx) {
  return save_picture(base64, gallery_folder(ctx.env), safe_file_name(file_name));
}

Outcome download_and_open(const std::string& url, const CommandContext& ctx) {
  HttpResult download = http_get(url, ctx.http_limits);
  if (!download.ok) return Outcome::failure(download.error);

  const fs::path folder = update_folder();
  if (auto err = create_private_folder(folder)) return Outcome::failure(*err);
  const fs::path file = folder / update_file_name(url);
  if (auto err = write_file(file, download.body, /*follow_links=*/false))
    return Outcome::failure(*err);

  // The trust check: a detached minisign signature next to the installer.
  const std::string refused = "安装包没有有效的签名，未打开: ";
  if (!ctx.update_key) return Outcome::failure(refused + "this build has no update signing key");
  HttpResult signature = http_get(url + ".minisig", ctx.http_limits);
  if (!signature.ok) return Outcome::failure(refused + "no signature (" + signature.error + ")");
  if (auto why = verify_minisign(download.body, signature.body, *ctx.update_key))
    return Outcome::failure(refused + *why);

  if (auto err = ctx.desktop.open_with_default(file)) return Outcome::failure(*err);
  return Outcome::success();
}

}  // namespace orlune
