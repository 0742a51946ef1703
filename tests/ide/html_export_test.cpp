/*
 * Checks ExportHtml, which turns text plus one style index per byte into HTML: either a whole page
 * with one class per style in use, or, with fragment set, a bare pre block with inline styles.
 * Both tests take their colours and flags from kTable.
 */
#include "ide/html_export.h"

#include <gtest/gtest.h>

namespace velmora::ide {
namespace {

const std::map<int, THtmlStyle> kTable = {
    {0, {}},
    {1, {0x008000, 0xFFFFFF, false, false, false}},
    {3, {0x000080, 0xFFFFFF, true, false, false}},
    {4, {0x800000, 0xFFFFFF, true, true, true}},
};

TEST(HtmlExportTest, APageCarriesTitleStyleSheetAndEscapedText) {
  const std::string text = "if a<b then\r\n{x&y}";
  // One index per byte of the 18-byte text: 3 for "if" and "then", 0 for the blanks, "a<b" and the
  // CR LF, and 1 for the five bytes of "{x&y}".
  const std::vector<std::uint8_t> styles = {3, 3, 0, 0, 0, 0, 0, 3, 3, 3, 3, 0, 0, 1, 1, 1, 1, 1};
  THtmlOptions options;
  options.title = "a<b>.Velmora";
  const std::string page = ExportHtml(text, styles, kTable, options);
  EXPECT_NE(page.find("<title>a&lt;b&gt;.Velmora</title>"), std::string::npos) << page;
  EXPECT_NE(page.find(".s3 { color: #000080; font-weight: bold; }"), std::string::npos) << page;
  EXPECT_NE(page.find(".s1 { color: #008000; }"), std::string::npos) << page;
  EXPECT_EQ(page.find(".s4"), std::string::npos) << "unused styles stay out of the sheet";
  // Runs of style 0 stay bare text, and the CR LF comes out as a single LF.
  EXPECT_NE(page.find("<pre><span class=\"s3\">if</span> a&lt;b <span class=\"s3\">then</span>\n"
                      "<span class=\"s1\">{x&amp;y}</span></pre>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("background-color: #FFFFFF"), std::string::npos);
}

TEST(HtmlExportTest, AFragmentIsOnlyThePreBlockWithInlineStyles) {
  const std::string fragment = ExportHtml("al_Top \"q\"", std::vector<std::uint8_t>{4, 4, 4, 4, 4, 4, 0, 0, 0, 0},
                                          kTable, THtmlOptions{.fragment = true});
  EXPECT_EQ(fragment.rfind("<pre style=", 0), 0u) << fragment;
  EXPECT_NE(fragment.find("<span style=\"color: #800000; font-weight: bold; font-style: italic; "
                          "text-decoration: underline;\">al_Top</span> &quot;q&quot;</pre>"),
            std::string::npos)
      << fragment;
  EXPECT_EQ(fragment.find("<html"), std::string::npos);
}

}  // namespace
}  // namespace velmora::ide
