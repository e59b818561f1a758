/*
 * Downloads an https address into memory while limiting where the connection may go and how much
 * is kept. safe_fetch checks the address text, then hands curl two callbacks: open_public_socket
 * judges the numeric address of each connection before a socket exists, and write_body collects
 * the body in a Sink up to its cap. The address range tests are shared with is_private_address,
 * which applies them to text.
 */
#include "engine/webbridge/safe_fetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace engine {

bool is_fetchable_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  const std::string_view rest = url.substr(kScheme.size());
  return !rest.empty() && rest[0] != '/' && rest.find_first_of(" \r\n\t") == std::string_view::npos;
}

namespace {

bool private_v4(std::uint32_t a) {
  const auto in = [a](std::uint32_t net, int bits) {
    // Shifting a 32-bit value by 32 is undefined, so a zero-length prefix gets its mask
    // separately.
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a & mask) == net;
  };
  return in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0x7F000000, 8) ||
         in(0xA9FE0000, 16) || in(0xAC100000, 12) || in(0xC0000000, 24) || in(0xC0A80000, 16) ||
         in(0xC6120000, 15) || in(0xE0000000, 3);
}

bool private_v6(const unsigned char* b) {
  static const unsigned char zero[16] = {};
  if (std::memcmp(b, zero, 15) == 0 && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
  if ((b[0] & 0xFE) == 0xFC) return true;                                          // fc00::/7
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;                          // fe80::/10
  if (b[0] == 0xFF) return true;                                                   // multicast
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(b, mapped, 12) == 0 || std::memcmp(b, zero, 12) == 0) {
    const std::uint32_t a = (std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) | (std::uint32_t{b[14]} << 8) | b[15];
    return private_v4(a);
  }
  return false;
}

// Returning CURL_SOCKET_BAD makes curl give up on this address. Families other than IPv4 and IPv6
// are refused too.
curl_socket_t open_public_socket(void*, curlsocktype, struct curl_sockaddr* addr) {
  if (addr->family == AF_INET) {
    const auto* sin = reinterpret_cast<const sockaddr_in*>(&addr->addr);
    if (private_v4(ntohl(sin->sin_addr.s_addr))) return CURL_SOCKET_BAD;
  } else if (addr->family == AF_INET6) {
    const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(&addr->addr);
    if (private_v6(sin6->sin6_addr.s6_addr)) return CURL_SOCKET_BAD;
  } else {
    return CURL_SOCKET_BAD;
  }
  return socket(addr->family, addr->socktype, addr->protocol);
}

struct Sink {
  std::string body;
  std::size_t cap = 0;
  bool over = false;
};

// Returning less than len makes curl stop the transfer. A body of exactly cap bytes is still
// accepted.
std::size_t write_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t len = size * n;
  if (sink->body.size() + len > sink->cap) {
    sink->over = true;
    return 0;
  }
  sink->body.append(data, len);
  return len;
}

}  // namespace

// Text that is not a numeric address, such as a host name, gives false, so false alone does not
// mean public.
bool is_private_address(std::string_view numericAddress) {
  const std::string text(numericAddress);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return private_v4(ntohl(v4.s_addr));
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return private_v6(v6.s6_addr);
  return false;
}

kb::Result<std::string> safe_fetch(const std::string& url, std::size_t maxBytes) {
  if (!is_fetchable_url(url)) return kb::make_error("only https addresses can be fetched");
  CURL* curl = curl_easy_init();
  if (!curl) return kb::make_error("the download could not start");
  Sink sink;
  sink.cap = maxBytes;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_public_socket);
  // Lets curl stop early when the server announces the size; write_body enforces the cap when it
  // does not.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Turns HTTP statuses of 400 and above into a failure instead of returning the error page as the
  // body.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // Tested before the general failure, because a refusal by write_body also leaves rc as an error.
  if (sink.over || rc == CURLE_FILESIZE_EXCEEDED) return kb::make_error("the download is larger than allowed");
  if (rc != CURLE_OK) return kb::make_error("the download failed");
  return std::move(sink.body);
}

}  // namespace engine
