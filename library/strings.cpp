#include "library/strings.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

#include "library/support.h"
#include "toolkit/core/text.h"

namespace velmora::library {
namespace {

// The characters a URL scheme may consist of; upper-case letters are not among them.
bool IsSchemeChar(char c) {
  return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

bool IsAsciiAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool StartsWithIgnoringAsciiCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && toolkit::SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

// One hexadecimal digit's value, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the two characters after a "%": upper-cased, a final "H" dropped, every
// remaining character a hexadecimal digit, else 0. A missing character is invalid.
unsigned char PercentValue(std::string_view digits) {
  if (digits.size() < 2) return 0;
  std::string upper = toolkit::UpperCase(digits);
  std::string_view number = upper;
  if (number.back() == 'H') number.remove_suffix(1);
  unsigned value = 0;
  for (char c : number) {
    int digit = HexDigit(c);
    if (digit < 0) return 0;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<unsigned char>(value);
}

// Replaces the list's lines with lines, keeping its settings (delimiters, sorting, owner
// of objects); a sorted list puts them in its own order.
void ReplaceLines(TStringList& list, const std::vector<std::string>& lines) {
  UpdateGuard guard(list);
  list.Clear();
  for (const std::string& line : lines) list.Add(line);
}

}  // namespace

std::string strReplaceAll(const std::string& S, const std::string& OldPattern, const std::string& NewPattern) {
  if (OldPattern.empty()) return S;
  std::string search = toolkit::AnsiUpperCase(S);
  std::string pattern = toolkit::AnsiUpperCase(OldPattern);
  // Matches found in the upper-cased copy are cut from S at the same byte positions, which
  // needs upper-casing that keeps byte lengths; ASCII upper-casing always does.
  if (search.size() != S.size() || pattern.size() != OldPattern.size()) {
    search = toolkit::UpperCase(S);
    pattern = toolkit::UpperCase(OldPattern);
  }
  std::string result;
  result.reserve(S.size());
  std::size_t from = 0;
  for (std::size_t found; (found = search.find(pattern, from)) != std::string::npos; from = found + pattern.size()) {
    result.append(S, from, found - from);
    result += NewPattern;
  }
  result.append(S, from, std::string::npos);
  return result;
}

std::string SubStr(const std::string& Source, std::int32_t StartPos, std::int32_t EndPos) {
  std::int64_t first = std::max<std::int64_t>(StartPos, 1);
  std::int64_t last = std::min<std::int64_t>(EndPos, static_cast<std::int64_t>(Source.size()));
  if (first > last) return {};
  std::string_view part(Source.data() + first - 1, static_cast<std::size_t>(last - first + 1));
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!part.empty() && isBlank(part.front())) part.remove_prefix(1);
  while (!part.empty() && isBlank(part.back())) part.remove_suffix(1);
  return std::string(part);
}

void strParseURL(const std::string& URL, std::string& Proto, std::string& User, std::string& Pass,
                 std::string& Host, std::string& Port, std::string& Path) {
  Proto.clear();
  User.clear();
  Pass.clear();
  Host.clear();
  Port.clear();
  Path.clear();
  if (URL.empty()) return;

  // The authority and path are the text after the first `mark` bytes.
  std::size_t mark = 0;
  std::size_t scheme = URL.find("://");
  if (scheme != std::string::npos && !std::all_of(URL.begin(), URL.begin() + static_cast<std::ptrdiff_t>(scheme), IsSchemeChar)) {
    scheme = std::string::npos;
    Proto = "http";
  }
  if (scheme != std::string::npos) {
    Proto = URL.substr(0, scheme);
    mark = scheme + 3;  // the authority starts after "://"
  } else if (URL[0] == '/') {
    Proto = "http";
    mark = 1;
    if (URL.size() > 1 && URL[1] != '/') {
      Path = URL;
      return;
    }
  } else if (StartsWithIgnoringAsciiCase(URL, "http:")) {
    Proto = "http";
    mark = 6;
    if (URL.size() > 6 && URL[6] != '/') {
      Path = URL.substr(5);
      return;
    }
  } else if (StartsWithIgnoringAsciiCase(URL, "mailto:")) {
    Proto = "mailto";
    mark = URL.find(':') + 1;
  }

  std::string rest = mark < URL.size() ? URL.substr(mark) : std::string();
  if (std::size_t slash = rest.find('/'); slash != std::string::npos) {
    Path = rest.substr(slash);
    rest.resize(slash);
  }

  // 1-based positions of the last ":" and the last "@", 0 when absent.
  std::size_t colon = rest.rfind(':') + 1;
  std::size_t at = rest.rfind('@') + 1;
  if (colon == 0 && at == 0) {
    Host = rest;
  } else if (colon > at) {
    Port = rest.substr(colon);
    Host = rest.substr(at, colon - 1 - at);
    if (at == 0) return;
  } else {
    Host = rest.substr(at);
  }
  if (at > 0) {
    std::string user = rest.substr(0, at - 1);
    if (std::size_t separator = user.find(':'); separator != std::string::npos) {
      User = user.substr(0, separator);
      Pass = user.substr(separator + 1);
    } else {
      User = user;
    }
  }
}

std::string strUrlEncode(const std::string& DecodedStr, bool Pluses) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(DecodedStr.size() * 3);
  for (char c : DecodedStr) {
    if (IsAsciiAlphanumeric(c)) {
      result += c;
    } else if (c == ' ' && Pluses) {
      result += '+';
    } else {
      auto byte = static_cast<unsigned char>(c);
      result += '%';
      result += kHex[byte >> 4];
      result += kHex[byte & 0x0F];
    }
  }
  return result;
}

std::string strUrlDecode(const std::string& EncodedStr) {
  std::string result;
  result.reserve(EncodedStr.size());
  std::string_view text = EncodedStr;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      result += static_cast<char>(PercentValue(text.substr(i + 1, 2)));
      i += 2;
    } else if (text[i] == '+') {
      result += ' ';
    } else {
      result += text[i];
    }
  }
  return result;
}

std::string strStripChar(const std::string& text, char ch) {
  std::string result = text;
  std::erase(result, ch);
  return result;
}

void lstParse(TStringList*& StrLst, const std::string& delimited_text, char delimiter) {
  if (delimited_text.empty()) return;
  TStringList& list = RequireList(StrLst, "lstParse");
  UpdateGuard guard(list);
  list.Clear();
  std::string_view rest = delimited_text;
  for (std::size_t found; (found = rest.find(delimiter)) != std::string_view::npos; rest.remove_prefix(found + 1)) {
    list.Add(rest.substr(0, found));
  }
  if (!rest.empty()) list.Add(rest);
}

std::string Backslash(const std::string& Path) {
  if (Path.empty() || Path.back() == '/' || Path.back() == '\\') return Path;
  return Path + '/';
}

void listCreate(TStringList*& Lst) { Lst = new TStringList(); }

void listAppend(TStringList*& FromList, TStringList*& ToList) {
  if (FromList == nullptr || ToList == nullptr) return;
  std::vector<std::string> lines = LinesOf(*ToList);
  UpdateGuard guard(*FromList);
  for (const std::string& line : lines) FromList->Add(line);
}

void listCopy(TStringList*& From, TStringList*& ToLst) {
  std::vector<std::string> lines = LinesOf(RequireList(From, "listCopy"));
  TStringList& target = RequireList(ToLst, "listCopy");
  UpdateGuard guard(target);
  for (const std::string& line : lines) target.Add(line);
}

void listReverse(TStringList*& Lst) {
  if (Lst == nullptr) return;
  std::vector<std::string> lines = LinesOf(*Lst);
  std::reverse(lines.begin(), lines.end());
  ReplaceLines(*Lst, lines);
}

void listDelDuplicates(TStringList*& TheList) {
  TStringList& list = RequireList(TheList, "listDelDuplicates");
  std::vector<std::string> lines = LinesOf(list);
  // Equal lines (ignoring case, as a string list's IndexOf compares them) end up next to
  // each other, the first occurrence first; the rest of each run goes. Sorting keeps this
  // at n log n where a search per line would be quadratic.
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&lines](std::size_t a, std::size_t b) {
    return toolkit::AnsiCompareText(lines[a], lines[b]) < 0;
  });
  std::vector<bool> keep(lines.size(), false);
  for (std::size_t i = 0; i < order.size(); ++i) {
    keep[order[i]] = i == 0 || toolkit::AnsiCompareText(lines[order[i - 1]], lines[order[i]]) != 0;
  }
  std::vector<std::string> survivors;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (keep[i]) survivors.push_back(std::move(lines[i]));
  }
  ReplaceLines(list, survivors);
}

}  // namespace velmora::library
