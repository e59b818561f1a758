#include "raster/formats/format_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "raster/document/alloc.h"
#include "raster/document/conventions.h"

int tessel_read_file_bytes(const char* path, TesselByteBuffer* out) {
  if (out) *out = TesselByteBuffer{nullptr, 0};
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // A folder opens for reading too, and claims an endless size.
  struct stat st;
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return TESSEL_ERROR_IO;
  }
  const long end = std::ftell(f);
  if (end < 0) {
    std::fclose(f);
    return TESSEL_ERROR_IO;
  }
  if (end == 0) {
    std::fclose(f);
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
  if (std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return TESSEL_ERROR_IO;
  }
  const uint64_t size = static_cast<uint64_t>(end);
  auto* data = static_cast<uint8_t*>(tessel_mem_alloc(size));
  if (!data) {
    std::fclose(f);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  const size_t got = std::fread(data, 1, size, f);
  std::fclose(f);
  if (got != size) {
    tessel_mem_free(data);
    return TESSEL_ERROR_IO;
  }
  *out = TesselByteBuffer{data, size};
  return TESSEL_OK;
}

namespace {

bool write_all(int fd, const uint8_t* data, uint64_t n) {
  while (n > 0) {
    const size_t step = n > (uint64_t{1} << 30) ? (size_t{1} << 30) : static_cast<size_t>(n);
    const ssize_t w = ::write(fd, data, step);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<uint64_t>(w);
  }
  return true;
}

// The permissions a plain "wb" open would give a new file, or those of the
// file being replaced.
mode_t target_mode(const char* path) {
  struct stat st;
  if (::stat(path, &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int tessel_write_file_bytes(const char* path, const uint8_t* data, uint64_t n) {
  if (!path || (!data && n > 0)) return TESSEL_ERROR_INVALID_ARGUMENT;
  char* dir = tessel_directory_path_for_path(path);
  if (!dir) return TESSEL_ERROR_IO;
  // A short fixed name, so that a file name near the length limit still
  // leaves room for the temporary's.
  std::string tmp = std::string(dir) + "/.tessel-write-XXXXXX";
  tessel_mem_free(dir);
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return TESSEL_ERROR_IO;
  bool ok = write_all(fd, data, n) && ::fchmod(fd, target_mode(path)) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), path) != 0) {
    // The caller may report why: errno stays as the failing call set it.
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return TESSEL_ERROR_IO;
  }
  // Make the rename itself durable; a folder that cannot be synced does not
  // undo a write that has already happened.
  char* folder = tessel_directory_path_for_path(path);
  if (folder) {
    const int dfd = ::open(folder, O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
      (void)::fsync(dfd);
      ::close(dfd);
    }
    tessel_mem_free(folder);
  }
  return TESSEL_OK;
}

int tessel_path_has_extension(const char* path, const char* extension) {
  if (!path || !extension) return 0;
  const size_t pn = std::strlen(path);
  const size_t en = std::strlen(extension);
  if (pn < en) return 0;
  const char* tail = path + (pn - en);
  for (size_t i = 0; i < en; ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(extension[i])))
      return 0;
  }
  return 1;
}

namespace {

char* copy_string(const std::string& s) {
  auto* out = static_cast<char*>(tessel_mem_alloc(s.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

}  // namespace

char* tessel_directory_path_for_path(const char* path) {
  if (!path) return nullptr;
  const char* slash = std::strrchr(path, '/');
  if (!slash) return copy_string(".");
  if (slash == path) return copy_string("/");
  return copy_string(std::string(path, static_cast<size_t>(slash - path)));
}

char* tessel_join_directory_name(const char* directory, const char* name) {
  if (!directory || !name) return nullptr;
  std::string s = directory;
  if (!s.empty() && s.back() != '/') s += '/';
  s += name;
  return copy_string(s);
}
