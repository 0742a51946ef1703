/*
 * Thin helpers over libcurl. CurlHandle and CurlList own an easy handle and a header list and free
 * them on destruction, the two callbacks move transfer data through a POSIX file descriptor passed
 * by pointer, and the text helpers percent-encode, check and bracket host names, and find line
 * breaks.
 */
#include "library/net/curl.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace velmora::library::net {

CurlHandle::CurlHandle() {
  static std::once_flag initialised;
  // call_once runs the global init once per process, before the first easy handle, even when
  // handles are made on several threads.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  handle_ = curl_easy_init();
}

CurlHandle::~CurlHandle() {
  // curl_easy_init can return nullptr, hence the check.
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
}

CurlList::~CurlList() { curl_slist_free_all(list_); }

bool CurlList::Append(const std::string& line) {
  // On failure curl_slist_append returns null and leaves the old list as it was, so list_ keeps
  // its entries and is still freed.
  curl_slist* grown = curl_slist_append(list_, line.c_str());
  if (grown == nullptr) return false;
  list_ = grown;
  return true;
}

std::size_t WriteToDescriptor(char* data, std::size_t size, std::size_t count, void* descriptor) {
  int fd = *static_cast<int*>(descriptor);
  std::size_t total = size * count;
  std::size_t written = 0;
  // Short writes are retried and EINTR restarts the write; returning 0 tells libcurl to abort the
  // transfer.
  while (written < total) {
    ssize_t n = write(fd, data + written, total - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;  // anything short of the whole block makes libcurl stop
    written += static_cast<std::size_t>(n);
  }
  return total;
}

std::size_t ReadFromDescriptor(char* buffer, std::size_t size, std::size_t count, void* descriptor) {
  int fd = *static_cast<int*>(descriptor);
  for (;;) {
    ssize_t n = read(fd, buffer, size * count);
    // A read of 0 at end of file tells libcurl the upload is complete.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return CURL_READFUNC_ABORT;
  }
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      // Upper-case hex: a space becomes %20.
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0f];
    }
  }
  return encoded;
}

std::optional<std::string> UrlHost(std::string_view host) {
  if (host.empty()) return std::nullopt;
  // Any colon marks an IPv6 literal, which may hold only hex digits, colons and dots and comes
  // back bracketed, as ::1 becomes [::1].
  if (host.find(':') != std::string_view::npos) {
    for (char c : host) {
      bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
      if (!allowed) return std::nullopt;
    }
    std::string bracketed(1, '[');
    bracketed.append(host).push_back(']');
    return bracketed;
  }
  for (unsigned char c : host) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                   c == '_' || c >= 0x80;
    if (!allowed) return std::nullopt;
  }
  return std::string(host);
}

bool HasLineBreak(std::string_view text) noexcept {
  // The length 3 keeps the NUL in the set; a plain string_view of the literal would stop before
  // it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace velmora::library::net
