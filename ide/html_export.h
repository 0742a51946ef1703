// HTML export of styled source text: a whole page or a fragment in which every run of one
// style is a span carrying that style's colours and font, so a browser shows the text as
// the editor does. Works on plain bytes and a style table, so it needs no widget.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace velmora::ide {

struct THtmlStyle {
  std::uint32_t foreground = 0x000000;  // 0xRRGGBB
  std::uint32_t background = 0xFFFFFF;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const THtmlStyle&) const = default;
};

struct THtmlOptions {
  std::string title = "Untitled";
  // A fragment is only the <pre> block, styled inline, for pasting into other pages; a
  // page has its head, title and style sheet.
  bool fragment = false;
  std::string fontFamily = "Courier New";
  std::uint32_t foreground = 0x000000;
  std::uint32_t background = 0xFFFFFF;  // the window colour
};

// text: UTF-8 bytes; styles: one style number per byte (missing ones count as style 0);
// table: the look of each style number (numbers not in it look like the page's text).
std::string ExportHtml(std::string_view text, std::span<const std::uint8_t> styles,
                       const std::map<int, THtmlStyle>& table, const THtmlOptions& options);

// "&", "<", ">" and '"' as entities.
std::string EscapeHtml(std::string_view text);

}  // namespace velmora::ide
