// svg-roundtrip IN OUT: reads IN into the scene tree and writes the unedited
// tree to OUT. Any text can be read (malformed markup is kept as found), so the
// only failures are files that cannot be read or written at all. OUT is
// replaced atomically: it holds either its old content or the whole new text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <string_view>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "util/file_io.h"

namespace {

bool read_all(const char* path, std::string& out, std::string& err) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    err = "is a directory";
    return false;
  }
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      err = std::strerror(errno);
      ::close(fd);
      return false;
    }
    out.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

// Through the project's one destination check and atomic writer: a link is
// written through, a file we may not write is refused, and a fresh
// temporary beside the file is flushed, then renamed over it.
bool write_atomic(const std::string& path, std::string_view bytes, std::string& err) {
  if (auto st = kb::write_file_to_destination(path, bytes); !st) {
    err = st.error().message;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: svg-roundtrip IN OUT\n");
    return 2;
  }
  std::string input;
  std::string err;
  if (!read_all(argv[1], input, err)) {
    std::fprintf(stderr, "svg-roundtrip: cannot read %s: %s\n", argv[1], err.c_str());
    return 1;
  }
  std::string output;
  {
    // The tree takes the bytes over and views them.
    const svgscene::Document doc = svgscene::parse_document(std::move(input));
    output = svgscene::serialize_document(doc);
  }
  if (!write_atomic(argv[2], output, err)) {
    std::fprintf(stderr, "svg-roundtrip: cannot write %s: %s\n", argv[2], err.c_str());
    return 1;
  }
  return 0;
}
