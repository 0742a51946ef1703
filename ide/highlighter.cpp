/*
 * Colors Pascal-like script text one line at a time. StyleLine scans a line byte by byte and
 * writes one style number per byte. It starts from the TLineState of the previous line (an open
 * comment, whether that comment is a directive, and the block depth) and returns the state for the
 * next line. Pack and Unpack squeeze that state into one int. Words are upper-cased and looked up
 * in sorted keyword and constant lists, and block words raise or lower the depth used for folding.
 * StyleFormat maps a style number to its entry in the format table.
 */
#include "ide/highlighter.h"

#include <algorithm>
#include <array>
#include <string>

#include "toolkit/core/text.h"

namespace velmora::ide {

namespace {

using toolkit::TColor;

constexpr TColor kPreprocessorColor = 8421440;  // $808040: teal
constexpr TColor kSymbolColor = 4227200;        // $408080: olive

// StyleFormat indexes this array by style number, so the entries follow the style numbering.
constexpr std::array<TStyleFormat, kStyleCount> kFormats = {{
    {"Default", toolkit::clBlack},
    {"Comment", toolkit::clGreen},
    {"Preprocessor", kPreprocessorColor, true},
    {"Keyword", toolkit::clNavy},
    {"Constant", toolkit::clMaroon, true, true},
    {"Object", toolkit::clPurple},
    {"Variable", toolkit::clBlack, false, false, true},
    {"String", toolkit::clBlue},
    {"Symbol", kSymbolColor},
    {"Identifier", toolkit::clBlack},
    {"Number", toolkit::clBlack},
}};

// Sorted, so lookups are binary searches.
constexpr std::string_view kKeywords[] = {
    "APPLICATION", "ARRAY", "BACKSLASH", "BASE64DECODE", "BASE64ENCODE", "BEGIN", "BFDECRYPT", "BFENCRYPT",
    "BYTE", "CARDINAL", "CASE", "CHANGEFILEEXT", "CHAR", "CLASS", "CONST", "DATETIMETOSTR", "DATETOSTR",
    "DEBUGLOG", "DEBUGSAVE", "DEBUGWRITE", "DIRCOPY", "DIRCREATE", "DIRFORCE", "DIRMASTER", "DIRREMOVE",
    "DIRSYNC", "DLGASK", "DLGCOLOR", "DLGINPUT", "DLGMESSAGE", "DLGOPEN", "DLGSAVE", "DLGUSERPASS", "DO",
    "DOUBLE", "ELSE", "ELSEIF", "END", "EXIT", "EXTRACTFILEDIR", "EXTRACTFILEDRIVE", "EXTRACTFILEEXT",
    "EXTRACTFILENAME", "EXTRACTFILEPATH", "EXTRACTSHORTPATHNAME", "FILECOPY", "FILEDELETE", "FILEEXISTS",
    "FILEEXISTSUTF8", "FILELIST", "FILELOG", "FILERENAME", "FLOAT", "FOR", "FRMADDCONTROL", "FRMCREATE",
    "FRMFREE", "FRMGETEVENT", "FRMGETFREE", "FRMGETTEXT", "FRMSETALIGN", "FRMSETBORDER", "FRMSETTEXT",
    "FRMSHOW", "FRMSHOWMODAL", "FUNCTION", "IF", "IMGCREATE", "IMGFLIP24", "IMGFLIP32", "IMGFREE",
    "IMGGETFREE", "IMGINVERT32", "IMGLOADFROMFILE", "IMGRESIZE", "IMGRESIZE32", "IMGROTATE32",
    "IMGSAVETOFILE", "IMPLEMENTATION", "INIREADINTEGER", "INIREADLIST", "INIREADSTRING", "INIWRITEINTEGER",
    "INIWRITELIST", "INIWRITESTRING", "INTEGER", "INTERFACE", "INTTOSTR", "LISTAPPEND", "LISTCOPY",
    "LISTCREATE", "LISTDELDUPLICATES", "LISTREVERSE", "LONG", "LONGINT", "LSTPARSE", "MACRO", "NETFTPGET",
    "NETFTPPUT", "NETGETIPS", "NETHTTPGET", "NETPING", "NETSYNCTIME", "NETTRACEROUTE", "NOW", "PROCEDURE",
    "PROGRAM", "RANDOM", "RANDOMIZE", "REAL", "RECORD", "REPEAT", "SELECT", "SELF", "SHELLOPEN", "SHELLRUN",
    "SHELLRUNWAIT", "SHELLVERB", "SHELLVERBPARAMS", "SHORT", "SHORTINT", "SHOWMESSAGE", "SLEEP",
    "SNDMCISTRING", "SNDPLAYSOUND", "STRGETCOMPUTERNAME", "STRGETTEMPPATH", "STRGETUSERNAME",
    "STRGETWINDOWSDIRECTORY", "STRING", "STRMAKETEMPFILE", "STRPARSEURL", "STRREPLACEALL",
    "STRRETURNSYSTEMDIR", "STRSTRIPCHAR", "STRTOINT", "STRURLDECODE", "STRURLENCODE", "SUBSTR",
    "SYSWALLPAPER", "THEN", "TIMETOSTR", "TSTRINGLIST", "UNTIL", "VAR", "WHILE", "WORD", "WRITELN",
};

// Upper case like kKeywords; a word is tested against the keywords first, so a word in both lists
// would show as a keyword.
constexpr std::string_view kConstants[] = {
    "AL_BOTTOM", "AL_CLIENT", "AL_LEFT", "AL_NONE", "AL_RIGHT", "AL_TOP", "BS_DIALOG", "BS_NONE",
    "BS_SINGLE", "BS_SIZEABLE", "BS_SIZETOOLWIN", "BS_TOOLWINDOW", "CTBUTTON", "CTEDIT", "CTIMAGE",
    "CTLABEL", "IR_DRAFT", "IR_KERNEL", "IR_LINEAR", "IR_NEAREST", "SCR_FILENAME", "SCR_PATH", "WP_CENTER",
    "WP_FILL", "WP_FIT", "WP_STRETCH", "WP_TILE", "WT_HIDE", "WT_MAX", "WT_MIN", "WT_SHOWNORMAL",
};

// IsIn uses binary search, so an unsorted list would silently miss words; these checks turn that
// into a compile error.
static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords)));
static_assert(std::size(kConstants) == 31 && std::is_sorted(std::begin(kConstants), std::end(kConstants)));

// Words that open and close a foldable block, whether or not they are highlighted.
constexpr std::string_view kBlockOpeners[] = {"BEGIN", "CASE", "RECORD", "REPEAT", "TRY"};
// These are searched with std::find, so they need not be sorted. TRY is not in kKeywords, so it
// folds but keeps the identifier color.
constexpr std::string_view kBlockClosers[] = {"END", "UNTIL"};

// The match is exact and case-sensitive, so callers pass upper-cased words to match the upper-case
// lists.
bool IsIn(std::span<const std::string_view> sorted, std::string_view word) {
  return std::binary_search(sorted.begin(), sorted.end(), word);
}

// Only ASCII letters and underscore count; StyleLine handles bytes from 0x80 up on their own.
bool IsIdentifierStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsIdentifierChar(unsigned char c) { return IsIdentifierStart(c) || IsDigit(c); }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Maximum block depth kept in a line state; deeper nesting folds as this depth.
constexpr int kMaxDepth = 0xFFF;

}  // namespace

// A style out of range is clamped: -1 gives the first format, a number too large the last.
const TStyleFormat& StyleFormat(int style) {
  return kFormats[static_cast<std::size_t>(std::clamp(style, 0, static_cast<int>(kStyleCount) - 1))];
}

std::span<const std::string_view> KeywordList() { return kKeywords; }
std::span<const std::string_view> ConstantList() { return kConstants; }

// Layout: bits 0-1 hold the comment kind, bit 2 the directive flag, bits 3 and up the depth
// clamped to kMaxDepth. Example: comment value 1, directive, depth 2 gives 1|4|16 = 21.
int TLineState::Pack() const {
  return static_cast<int>(comment) | (directive ? 4 : 0) | (std::clamp(depth, 0, kMaxDepth) << 3);
}

// The masks take back the fields Pack stored, so Unpack(Pack(s)) gives s back for any depth from 0
// to kMaxDepth and comment value that fits in two bits.
TLineState TLineState::Unpack(int packed) {
  TLineState state;
  state.comment = static_cast<Comment>(packed & 3);
  state.directive = (packed & 4) != 0;
  state.depth = (packed >> 3) & kMaxDepth;
  return state;
}

// styles must have room for line.size() entries; each byte gets exactly one style. An unclosed
// comment and the running depth carry over into the returned state.
TLineState StyleLine(std::string_view line, TLineState state, std::span<std::uint8_t> styles) {
  const std::size_t size = line.size();
  auto paint = [&](std::size_t from, std::size_t to, TStyle style) {
    std::fill(styles.begin() + static_cast<std::ptrdiff_t>(from), styles.begin() + static_cast<std::ptrdiff_t>(to),
              style);
  };
  // Runs to the end of an open comment; returns where scanning goes on.
  auto finishComment = [&](std::size_t from) {
    // A comment whose opener is followed directly by $ is a directive, and stays in the
    // preprocessor style until it closes.
    const TStyle style = state.directive ? kStylePreprocessor : kStyleComment;
    // The closer depends on how the comment opened: } for a brace comment, *) for a parenthesis
    // one; the other kind of closer inside does not end it.
    const std::size_t close = state.comment == TLineState::kBrace ? line.find('}', from) : line.find("*)", from);
    // With no closer on this line, the rest of the line is painted and the comment stays open for
    // the next line.
    if (close == std::string_view::npos) {
      paint(from, size, style);
      return size;
    }
    const std::size_t end = close + (state.comment == TLineState::kBrace ? 1 : 2);
    paint(from, end, style);
    state.comment = TLineState::kNone;
    state.directive = false;
    return end;
  };

  std::size_t i = 0;
  // A line that starts inside a comment resumes it from its first byte.
  if (state.comment != TLineState::kNone) i = finishComment(0);
  while (i < size) {
    const auto c = static_cast<unsigned char>(line[i]);
    // 0 stands for the byte past the end, which matches none of the tests below.
    const auto next = i + 1 < size ? static_cast<unsigned char>(line[i + 1]) : 0;
    if (IsBlank(c)) {
      paint(i, i + 1, kStyleDefault);
      ++i;
    } else if (c == '{' || (c == '(' && next == '*')) {
      const std::size_t opener = c == '{' ? 1 : 2;
      state.comment = c == '{' ? TLineState::kBrace : TLineState::kParen;
      state.directive = i + opener < size && line[i + opener] == '$';
      const TStyle style = state.directive ? kStylePreprocessor : kStyleComment;
      paint(i, i + opener, style);
      i = finishComment(i + opener);
    } else if (c == '/' && next == '/') {
      // A // comment ends at the line end, so it leaves nothing in the state.
      paint(i, size, kStyleComment);
      i = size;
    } else if (c == '\'') {
      // A doubled quote stays inside the string, and an unclosed string runs to the line end.
      // Example: 'it''s' spans all 7 bytes.
      std::size_t end = i + 1;
      while (end < size) {
        if (line[end] == '\'') {
          if (end + 1 < size && line[end + 1] == '\'') {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
      paint(i, end, kStyleString);
      i = end;
    } else if (c == '#' && (IsDigit(next) || next == '$')) {
      std::size_t end = i + 1;
      // line[end] is in range because next was a digit or $. Both #65 and #$41 are painted as
      // strings.
      if (line[end] == '$') ++end;
      while (end < size && IsHexDigit(static_cast<unsigned char>(line[end]))) ++end;
      paint(i, end, kStyleString);
      i = end;
    } else if (IsDigit(c) || (c == '$' && IsHexDigit(next))) {
      std::size_t end = i + 1;
      if (c == '$') {
        while (end < size && IsHexDigit(static_cast<unsigned char>(line[end]))) ++end;
      } else {
        while (end < size && IsDigit(static_cast<unsigned char>(line[end]))) ++end;
        // A dot counts only with a digit after it, so in 1..5 the 1 and the 5 are numbers and the
        // dots are symbols.
        if (end + 1 < size && line[end] == '.' && IsDigit(static_cast<unsigned char>(line[end + 1]))) {
          end += 2;
          while (end < size && IsDigit(static_cast<unsigned char>(line[end]))) ++end;
        }
        // The exponent is taken only when a digit follows e or its sign. In "2e" at the line end
        // the number is just 2, and e starts an identifier.
        if (end < size && (line[end] == 'e' || line[end] == 'E')) {
          std::size_t exponent = end + 1;
          if (exponent < size && (line[exponent] == '+' || line[exponent] == '-')) ++exponent;
          if (exponent < size && IsDigit(static_cast<unsigned char>(line[exponent]))) {
            end = exponent;
            while (end < size && IsDigit(static_cast<unsigned char>(line[end]))) ++end;
          }
        }
      }
      paint(i, end, kStyleNumber);
      i = end;
    } else if (IsIdentifierStart(c)) {
      std::size_t end = i + 1;
      while (end < size && IsIdentifierChar(static_cast<unsigned char>(line[end]))) ++end;
      // Upper-casing makes the lookups ignore case, since the lists are upper case.
      const std::string word = toolkit::UpperCase(line.substr(i, end - i));
      TStyle style = kStyleIdentifier;
      if (IsIn(kKeywords, word)) {
        style = kStyleKeyword;
      } else if (IsIn(kConstants, word)) {
        style = kStyleConstant;
      }
      // Depth counts block words whatever their style; an END with no opener leaves the depth at
      // 0.
      if (std::find(std::begin(kBlockOpeners), std::end(kBlockOpeners), word) != std::end(kBlockOpeners)) {
        ++state.depth;
      } else if (std::find(std::begin(kBlockClosers), std::end(kBlockClosers), word) != std::end(kBlockClosers)) {
        state.depth = std::max(0, state.depth - 1);
      }
      paint(i, end, style);
      i = end;
    } else if (c >= 0x80) {
      // Letters of other scripts read as part of a name.
      paint(i, i + 1, kStyleIdentifier);
      // The byte is painted alone, so each byte of a multibyte character gets the identifier
      // style.
      ++i;
    } else {
      // Any other byte, such as an operator or a bracket, is painted as a symbol one byte at a
      // time.
      paint(i, i + 1, kStyleSymbol);
      ++i;
    }
  }
  // Inside the line the depth may run past kMaxDepth; the clamp lets Pack store it without loss.
  state.depth = std::min(state.depth, kMaxDepth);
  return state;
}

}  // namespace velmora::ide
