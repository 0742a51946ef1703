/*
 * Turns text and one style number per byte into HTML. ExportHtml first keeps declarations only for
 * the styles whose look differs from the page's own colours. It then walks the text in runs of
 * equal style, turns line ends into LF and wraps each styled, non-blank run in a span: with inline
 * declarations for a fragment, or with a class for a page. A page's style sheet then gets one rule
 * for each class the body actually used.
 */
#include "ide/html_export.h"

#include <cstdio>
#include <set>

namespace velmora::ide {

namespace {

std::string Hex(std::uint32_t rgb) {
  char buffer[8];
  // Masking to 24 bits keeps "#%06X" at seven characters, which with the terminator fits the
  // eight-byte buffer; 0xFF8000 gives "#FF8000".
  std::snprintf(buffer, sizeof buffer, "#%06X", rgb & 0xFFFFFFu);
  return buffer;
}

// The declarations that set a style apart from the page's own text.
std::string Declarations(const THtmlStyle& style, const THtmlOptions& options) {
  std::string css;
  if (style.foreground != options.foreground) css += "color: " + Hex(style.foreground) + "; ";
  if (style.background != options.background) css += "background-color: " + Hex(style.background) + "; ";
  if (style.bold) css += "font-weight: bold; ";
  if (style.italic) css += "font-style: italic; ";
  if (style.underline) css += "text-decoration: underline; ";
  // Removes the space left after the last "; ", so bold alone gives "font-weight: bold;".
  if (!css.empty()) css.pop_back();
  return css;
}

std::string PreDeclarations(const THtmlOptions& options) {
  return "font-family: '" + EscapeHtml(options.fontFamily) + "', Courier, monospace; font-size: medium; color: " +
         Hex(options.foreground) + "; background-color: " + Hex(options.background) + ";";
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ExportHtml(std::string_view text, std::span<const std::uint8_t> styles,
                       const std::map<int, THtmlStyle>& table, const THtmlOptions& options) {
  // Bytes beyond the end of styles count as style 0, so a shorter styles span still covers the
  // whole text.
  auto styleAt = [&](std::size_t i) { return i < styles.size() ? static_cast<int>(styles[i]) : 0; };
  // Style numbers whose look differs from plain text get a span; the others stay bare.
  std::map<int, std::string> css;
  for (const auto& [number, style] : table) {
    std::string declarations = Declarations(style, options);
    if (!declarations.empty()) css.emplace(number, std::move(declarations));
  }

  std::string body;
  std::set<int> used;
  std::size_t i = 0;
  while (i < text.size()) {
    const int style = styleAt(i);
    std::size_t end = i;
    while (end < text.size() && styleAt(end) == style) ++end;
    std::string run;
    // A CR followed by LF is dropped, since the LF is copied on its own; a CR that is the last
    // byte of the text also becomes LF.
    for (std::size_t k = i; k < end; ++k) {
      if (text[k] != '\r') run += text[k];  // CR LF and CR line ends become LF
      else if (k + 1 >= text.size() || text[k + 1] != '\n') run += '\n';
    }
    const auto found = css.find(style);
    // Runs made only of spaces, tabs and line ends are written bare even when their style has
    // declarations, so they never add a class to the style sheet.
    if (found == css.end() || run.find_first_not_of(" \t\n") == std::string::npos) {
      body += EscapeHtml(run);
    } else if (options.fragment) {
      body += "<span style=\"" + found->second + "\">" + EscapeHtml(run) + "</span>";
    } else {
      used.insert(style);
      body += "<span class=\"s" + std::to_string(style) + "\">" + EscapeHtml(run) + "</span>";
    }
    i = end;
  }

  if (options.fragment) return "<pre style=\"" + PreDeclarations(options) + "\">" + body + "</pre>\n";

  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + EscapeHtml(options.title) +
      "</title>\n<style>\nbody { background-color: " + Hex(options.background) + "; }\npre { " +
      PreDeclarations(options) + " }\n";
  // css[style] finds an entry here, since a style is put into used only after css.find succeeded
  // for it.
  for (const int style : used) page += ".s" + std::to_string(style) + " { " + css[style] + " }\n";
  page += "</style>\n</head>\n<body>\n<pre>" + body + "</pre>\n</body>\n</html>\n";
  return page;
}

}  // namespace velmora::ide
