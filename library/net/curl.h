// What the HTTP and FTP functions share on top of libcurl: a handle per call, writing a
// response straight into a file, and the pieces of a URL built from a script's texts.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

namespace velmora::library::net {

// One libcurl easy handle, with the library initialised once per process before the first.
class CurlHandle {
 public:
  CurlHandle();
  ~CurlHandle();
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;

  CURL* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  CURL* handle_ = nullptr;
};

// A libcurl string list (commands, headers) freed with its owner.
class CurlList {
 public:
  CurlList() = default;
  ~CurlList();
  CurlList(const CurlList&) = delete;
  CurlList& operator=(const CurlList&) = delete;

  bool Append(const std::string& line);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Passes a response body to a file descriptor (CURLOPT_WRITEFUNCTION with the descriptor's
// address as CURLOPT_WRITEDATA). A failed write ends the transfer.
std::size_t WriteToDescriptor(char* data, std::size_t size, std::size_t count, void* descriptor);

// Feeds an upload from a file descriptor (CURLOPT_READFUNCTION, the descriptor's address as
// CURLOPT_READDATA). A failed read aborts the transfer.
std::size_t ReadFromDescriptor(char* buffer, std::size_t size, std::size_t count, void* descriptor);

// Percent-encodes every byte except the unreserved characters of URLs (letters, digits and
// "-._~"), so that no text can add a query, a fragment or another path to a URL.
std::string PercentEncode(std::string_view text);

// The host as it may stand in a URL's authority: a name or IPv4 address of letters, digits,
// "-", "." and "_" (and bytes of UTF-8 for international names) as it is, an IPv6 address
// in brackets. Nothing for an empty host or one with any other character.
std::optional<std::string> UrlHost(std::string_view host);

// True when the text holds a carriage return, a line feed or a NUL, any of which would end
// or cut a line of a protocol command.
bool HasLineBreak(std::string_view text) noexcept;

}  // namespace velmora::library::net
