#include "tessary_core/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace tessary_core::files {
namespace {

namespace fs = std::filesystem;

Error sysError(std::string_view what, const Path& path, int err) {
  return Error{std::string(what) + " " + path.string() + ": " + std::strerror(err)};
}

// Closes a descriptor on every path out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Result<void> writeAll(int fd, std::string_view bytes, const Path& path) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("Could not write", path, errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return sysError("Could not write", path, errno);
  return {};
}

void syncFolder(const Path& folder) {
  Fd dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
}

// A new, flushed temporary file beside `path` holding `bytes`; its path.
Result<Path> stage(const Path& path, std::string_view bytes) {
  const Path folder = path.parent_path();
  std::string tmpl = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  Fd fd{::mkostemp(tmpl.data(), O_CLOEXEC)};
  if (fd.fd < 0) return sysError("Could not write", path, errno);
  ::fchmod(fd.fd, 0644);
  if (Result<void> w = writeAll(fd.fd, bytes, path); !w) {
    ::unlink(tmpl.c_str());
    return Error{w.error()};
  }
  return Path(tmpl);
}

std::string percentEncoded(std::string_view path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Path envFolder(const char* name, const char* fallback) {
  if (const char* v = std::getenv(name); v && *v == '/') return Path(v);
  const char* home = std::getenv("HOME");
  return Path(home && *home ? home : "/") / fallback;
}

}  // namespace

Result<std::string> read(const Path& path) {
  Fd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.fd < 0) return sysError("Could not read", path, errno);
  std::string out;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("Could not read", path, errno);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Result<void> writeAtomic(const Path& path, std::string_view bytes) {
  Result<Path> tmp = stage(path, bytes);
  if (!tmp) return Error{tmp.error()};
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp->c_str());
    return sysError("Could not write", path, err);
  }
  syncFolder(path.parent_path());
  return {};
}

Result<bool> writeOnce(const Path& path, std::string_view bytes) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return false;
  Result<Path> tmp = stage(path, bytes);
  if (!tmp) return Error{tmp.error()};
  // A hard link never replaces an existing entry, so a backup that appeared meanwhile is kept.
  const int linked = ::link(tmp->c_str(), path.c_str());
  const int err = errno;
  ::unlink(tmp->c_str());
  if (linked != 0) {
    if (err == EEXIST) return false;
    return sysError("Could not write", path, err);
  }
  syncFolder(path.parent_path());
  return true;
}

std::string nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString in = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (in.isBogus()) return std::string(text);
  if (n->isNormalized(in, status) && U_SUCCESS(status)) return std::string(text);
  status = U_ZERO_ERROR;
  const icu::UnicodeString out = n->normalize(in, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string s;
  out.toUTF8String(s);
  return s;
}

Path dataHome() {
  return envFolder("XDG_DATA_HOME", ".local/share");
}
Path dataRoot() {
  return dataHome() / "Tessary";
}
Path cachesRoot() {
  return envFolder("XDG_CACHE_HOME", ".cache") / "Tessary";
}
Path trashDir() {
  return dataHome() / "Trash";
}

Result<Path> moveToTrash(const Path& path) {
  std::error_code ec;
  const Path source = fs::absolute(path, ec).lexically_normal();
  struct stat st {};
  if (ec || ::lstat(source.c_str(), &st) != 0)
    return sysError("Could not move to the Trash", path, ENOENT);
  const Path trash = trashDir();
  fs::create_directories(trash / "files", ec);
  fs::create_directories(trash / "info", ec);
  if (ec) return Error{"Could not make the Trash " + trash.string() + ": " + ec.message()};

  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const std::string info =
      "[Trash Info]\nPath=" + percentEncoded(source.string()) + "\nDeletionDate=" + date + "\n";

  const std::string name = source.filename().string();
  const std::string stem = source.stem().string();
  const std::string ext = source.extension().string();
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = n == 1 ? name : stem + "." + std::to_string(n) + ext;
    const Path infoPath = trash / "info" / (candidate + ".trashinfo");
    // The info file is claimed first, with O_EXCL, so two movers never pick one name.
    Fd fd{::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (fd.fd < 0) {
      if (errno == EEXIST) continue;
      return sysError("Could not move to the Trash", path, errno);
    }
    const Path target = trash / "files" / candidate;
    if (Result<void> w = writeAll(fd.fd, info, infoPath); !w) {
      ::unlink(infoPath.c_str());
      return Error{w.error()};
    }
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      const int err = errno;
      ::unlink(infoPath.c_str());
      if (err == EEXIST) continue;
      return sysError("Could not move to the Trash", path, err);
    }
    syncFolder(source.parent_path());
    return target;
  }
  return sysError("Could not move to the Trash", path, EEXIST);
}

Result<void> restoreFromTrash(const Path& trashed, const Path& to) {
  if (::renameat2(AT_FDCWD, trashed.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return sysError("Could not put back", to, errno);
  }
  std::error_code ec;
  fs::remove(
      trashed.parent_path().parent_path() / "info" / (trashed.filename().string() + ".trashinfo"),
      ec);
  syncFolder(to.parent_path());
  return {};
}

}  // namespace tessary_core::files
