#include "library/network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "library/net/curl.h"
#include "library/net/descriptor.h"
#include "library/net/icmp.h"
#include "library/net/replacement_file.h"
#include "library/net/sntp.h"
#include "library/net/traceroute.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/text.h"

namespace velmora::library {
namespace {

constexpr char kUserAgent[] = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:40.0) Gecko/20100101 Firefox/40.1";
constexpr long kMaxRedirects = 10;
constexpr std::uint16_t kDefaultFtpPort = 21;
constexpr int kFtpLineCount = 7;
constexpr int kPingTimeToLive = 128;
// The largest difference between the local clock and the time server's that netSyncTime
// still corrects: 100 hours. Anything further off is more likely a wrong server than a
// wrong clock.
constexpr std::chrono::seconds kMaxClockCorrection{360000};

long WholeSeconds(std::chrono::milliseconds wait) {
  return std::max<long>(1, static_cast<long>(std::chrono::ceil<std::chrono::seconds>(wait).count()));
}

enum class FtpDirection { Get, Put };

// The seven lines of an FTP call, checked before any connection is made.
struct FtpRequest {
  std::string url;
  std::string folder;
  std::string localFile;
  std::string user;
  std::string password;
};

std::string LocalHostName() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) return "localhost";
  return name.data();
}

// False when the lines cannot make a safe request: too few lines, a line break in any line
// (it would end an FTP command early and start one of the text's choosing), a host that is
// no host name or address, a port out of range, or an empty or folder-like file name.
bool ReadFtpLines(const toolkit::TStringList* lst, FtpRequest& request) {
  if (lst == nullptr || lst->Count() < kFtpLineCount) return false;
  std::array<std::string, kFtpLineCount> lines;
  for (int i = 0; i < kFtpLineCount; ++i) {
    lines[i] = lst->Strings(i);
    if (net::HasLineBreak(lines[i])) return false;
  }
  const auto& [host, portText, folder, remoteFile, localFile, user, password] = lines;

  std::optional<std::string> urlHost = net::UrlHost(host);
  std::int32_t port = kDefaultFtpPort;
  if (!urlHost || (!portText.empty() && !toolkit::TryStrToInt(portText, port)) || port < 1 || port > 65535) {
    return false;
  }
  if (remoteFile.empty() || remoteFile.back() == '/' || localFile.empty()) return false;

  // The remote name is one encoded path segment, so that its text can add no query or
  // further parts to the URL; libcurl sends it decoded, as the server expects.
  request.url = "ftp://" + *urlHost + ":" + std::to_string(port) + "/" + net::PercentEncode(remoteFile);
  request.folder = folder;
  request.localFile = localFile;
  if (user.empty()) {
    // The anonymous-FTP convention: the word itself, and as password the same word, an at
    // sign and the local host name.
    request.user = "anonymous";
    request.password = "anonymous@" + LocalHostName();
  } else {
    request.user = user;
    request.password = password;
  }
  return true;
}

bool FtpTransfer(const toolkit::TStringList* lst, FtpDirection direction) {
  FtpRequest request;
  if (!ReadFtpLines(lst, request)) return false;

  // The local side is ready before the server is contacted: a file that cannot be read or
  // created fails at once, and a fetched file replaces the local one only when complete.
  std::unique_ptr<net::ReplacementFile> download;
  std::unique_ptr<net::UniqueDescriptor> upload;
  struct stat info;
  if (direction == FtpDirection::Get) {
    if (stat(request.localFile.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
    download = std::make_unique<net::ReplacementFile>(request.localFile);
    if (!download->IsOpen()) return false;
  } else {
    upload = std::make_unique<net::UniqueDescriptor>(open(request.localFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (upload->get() < 0 || fstat(upload->get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  }

  net::CurlHandle curl;
  net::CurlList commands;
  if (!curl) return false;
  // The folder change goes first after the login; the leading "*" lets the transfer go on
  // when it fails, as the remote file may well sit in the login folder.
  if (!request.folder.empty() && !commands.Append("*CWD " + request.folder)) return false;

  const NetworkSettings& settings = NetworkConfiguration();
  long waitSeconds = WholeSeconds(settings.ftpTimeout);
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERNAME, request.user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str());
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(h, CURLOPT_QUOTE, commands.get());
  curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr);  // passive mode
  curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);  // binary
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.ftpTimeout.count()));
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, waitSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, waitSeconds);
  if (direction == FtpDirection::Get) {
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &net::WriteToDescriptor);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &download->Descriptor());
  } else {
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &net::ReadFromDescriptor);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload->get());
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
  }
  bool transferred = curl_easy_perform(h) == CURLE_OK;
  return direction == FtpDirection::Get ? transferred && download->Commit() : transferred;
}

}  // namespace

NetworkSettings& NetworkConfiguration() {
  static NetworkSettings settings;
  return settings;
}

void netHttpGet(const std::string& filename, const std::string& url) {
  // The old file goes first, so that what stands there afterwards is this download's alone.
  unlink(filename.c_str());
  net::UniqueDescriptor file(open(filename.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.IsOpen()) {
    int error = errno;
    throw toolkit::EFCreateError("Unable to create file \"" + filename +
                                 "\": " + std::generic_category().message(error));
  }

  const NetworkSettings& settings = NetworkConfiguration();
  bool complete = false;
  net::CurlHandle curl;
  if (curl) {
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.httpTimeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, WholeSeconds(settings.httpTimeout));
    if (!settings.certificateAuthorities.empty()) {
      curl_easy_setopt(h, CURLOPT_CAINFO, settings.certificateAuthorities.c_str());
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &net::WriteToDescriptor);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &file.get());
    complete = curl_easy_perform(h) == CURLE_OK;
  }
  // A failed request leaves the file empty, not holding the part that came before the failure.
  if (!complete) {
    [[maybe_unused]] int ignored = ftruncate(file.get(), 0);  // the call reports no failures
  }
}

bool netFtpGet(toolkit::TStringList*& lst) { return FtpTransfer(lst, FtpDirection::Get); }

bool netFtpPut(toolkit::TStringList*& lst) { return FtpTransfer(lst, FtpDirection::Put); }

std::int32_t netPing(const std::string& Host) {
  net::EchoClient client;
  if (!client.SetTarget(Host)) return -1;
  net::EchoReply reply = client.Send(kPingTimeToLive, NetworkConfiguration().echoTimeout);
  return reply.received && reply.error == net::IcmpError::None ? reply.roundTripMs : -1;
}

std::string netTraceRoute(const std::string& Host) {
  net::EchoClient client;
  // An unknown host gets no replies: every probe then reports a timeout.
  client.SetTarget(Host);
  std::chrono::milliseconds timeout = NetworkConfiguration().echoTimeout;
  return net::TraceRouteReport(Host, [&](int timeToLive) { return client.Send(timeToLive, timeout); });
}

bool netSyncTime(const std::string& host) {
  const NetworkSettings& settings = NetworkConfiguration();
  std::optional<std::chrono::nanoseconds> offset =
      net::QueryClockOffset(host, settings.timeServerPort, settings.timeServerTimeout);
  if (!offset) return false;
  if (std::chrono::abs(*offset) <= kMaxClockCorrection) {
    auto serverNow =
        std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(*offset);
    if (settings.setClock) {
      settings.setClock(serverNow);
    } else {
      net::SetSystemClock(serverNow);
    }
  }
  return true;
}

toolkit::TStrings* netGetIPS() {
  auto list = std::make_unique<toolkit::TStringList>();
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return list.release();

  // The addresses of the interfaces that are up; the loopback ones only when there is no
  // other, as a machine without a network still answers to its own name.
  std::vector<std::string> external;
  std::vector<std::string> loopback;
  for (ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    auto& addresses = (entry->ifa_flags & IFF_LOOPBACK) ? loopback : external;
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
  }
  freeifaddrs(interfaces);
  for (const std::string& address : external.empty() ? loopback : external) list->Add(address);
  return list.release();
}

}  // namespace velmora::library
