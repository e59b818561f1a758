#include "mcp/stdio_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "util/json_io.h"

namespace mcp {
namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;

std::string error_reply(const kb::Json& id, int code, std::string message) {
  kb::Json r = kb::Json::object();
  r["jsonrpc"] = "2.0";
  r["id"] = id;
  r["error"] = {{"code", code}, {"message", std::move(message)}};
  return r.dump(-1, ' ', false, kb::Json::error_handler_t::replace);
}

bool valid_id(const kb::Json& id) { return id.is_string() || id.is_number() || id.is_null(); }

bool blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

bool write_all_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> reply_for_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (blank(line)) return std::nullopt;
  auto parsed = kb::parse_json(line);
  if (!parsed) return error_reply(nullptr, kParseError, "Parse error");
  const kb::Json& msg = *parsed;
  if (!msg.is_object()) return error_reply(nullptr, kInvalidRequest, "Invalid Request");
  auto id_it = msg.find("id");
  const bool has_id = id_it != msg.end();
  auto method = msg.find("method");
  if (method == msg.end()) {
    // A response to a request of ours (we send none): nothing to answer.
    if (msg.contains("result") || msg.contains("error")) return std::nullopt;
    return error_reply(has_id && valid_id(*id_it) ? *id_it : kb::Json(nullptr), kInvalidRequest, "Invalid Request");
  }
  if (!method->is_string() || (has_id && !valid_id(*id_it)))
    return error_reply(has_id && valid_id(*id_it) ? *id_it : kb::Json(nullptr), kInvalidRequest, "Invalid Request");
  if (!has_id) return std::nullopt;  // a notification
  return error_reply(*id_it, kMethodNotFound, "Method not found: " + method->get<std::string>());
}

int serve_lines(int in_fd, int out_fd) {
  std::string pending;
  bool skipping = false;  // inside an over-long line
  char buf[65536];
  auto answer = [&](std::string_view line) {
    if (auto reply = reply_for_line(line)) {
      reply->push_back('\n');
      write_all_fd(out_fd, *reply);
    }
  };
  auto overlong = [&] {
    std::string reply = error_reply(nullptr, kParseError, "Parse error") + "\n";
    write_all_fd(out_fd, reply);
  };
  for (;;) {
    ssize_t n = ::read(in_fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const std::size_t nl = chunk.find('\n');
      const std::string_view part = chunk.substr(0, nl);
      if (!skipping) {
        if (pending.size() + part.size() > kMaxLineBytes) {
          overlong();
          pending.clear();
          skipping = true;
        } else {
          pending.append(part);
        }
      }
      if (nl == std::string_view::npos) break;
      if (!skipping) answer(pending);
      pending.clear();
      skipping = false;
      chunk.remove_prefix(nl + 1);
    }
  }
  if (!skipping && !pending.empty()) answer(pending);
  return 0;
}

int run_stdio_server() {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up ends the replies, not the process
  int replies = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (replies < 0) return 0;
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  const int status = serve_lines(STDIN_FILENO, replies);
  ::close(replies);
  return status;
}

}  // namespace mcp
