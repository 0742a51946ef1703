#include "engine/compiler/preprocessor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/common/namehash.h"
#include "engine/compiler/messages.h"

namespace velmora::engine::compiler {

namespace {

std::string PositionText(std::string_view text, std::uint32_t row, std::uint32_t col) {
  return std::string(text) + " at " + std::to_string(row) + ":" + std::to_string(col);
}

constexpr std::array<bool, 256> MakeTextEnds() {
  std::array<bool, 256> ends{};
  for (const char c : {'\0', '/', '{', '\'', '('}) ends[static_cast<unsigned char>(c)] = true;
  return ends;
}
constexpr std::array<bool, 256> kTextEnds = MakeTextEnds();

bool EndsText(char c) { return kTextEnds[static_cast<unsigned char>(c)]; }

// The first CR or LF of [p, end), or end.
const char* FindLineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  while (p != end && *p != '\n' && *p != '\r') ++p;
  return p;
}

// The first place from `at` on where a run of text may end, or the text's size. Runs are
// most of a script, so they are searched sixteen bytes at a time where the machine can.
std::size_t FindTextEnd(std::string_view text, std::size_t at) {
#if defined(__SSE2__)
  const char* const base = text.data();
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i brace = _mm_set1_epi8('{');
  const __m128i quote = _mm_set1_epi8('\'');
  const __m128i round = _mm_set1_epi8('(');
  const __m128i nul = _mm_setzero_si128();
  while (at + 16 <= text.size()) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, slash), _mm_cmpeq_epi8(bytes, brace)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, round)),
                     _mm_cmpeq_epi8(bytes, nul)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
    at += 16;
  }
#endif
  while (at < text.size() && !EndsText(text[at])) ++at;
  return at;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Scanner

void TPSPascalPreProcessorParser::SetText(std::string_view text) {
  text_ = text;
  start_ = 0;
  length_ = 0;
  token_ = PpEnd;
  row_ = 1;
  line_start_ = 0;
  token_row_ = 1;
  token_col_ = 1;
  NewLine();
}

void TPSPascalPreProcessorParser::NewLine() {
  if (LineStarts != nullptr) {
    LineStarts->push_back(static_cast<std::uint32_t>(line_start_) + LineShift);
  } else if (OnNewLine) {
    OnNewLine(row_, 1, static_cast<std::uint32_t>(line_start_));
  }
}

void TPSPascalPreProcessorParser::CountLines(std::size_t from, std::size_t to) {
  const char* const base = text_.data();
  const char* const end = base + to;
  const char* p = base + from;
  for (;;) {
    p = FindLineBreak(p, end);
    if (p == end) return;
    if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
    ++p;
    ++row_;
    line_start_ = static_cast<std::size_t>(p - base);
    NewLine();
  }
}

void TPSPascalPreProcessorParser::Next() {
  start_ += length_;
  length_ = 0;
  token_row_ = row_;
  token_col_ = static_cast<std::uint32_t>(start_ - line_start_ + 1);
  const char c = At(start_);
  if (c == '\0') {
    token_ = PpEnd;
    return;
  }
  std::size_t q = start_ + 1;
  token_ = PpText;
  if (c == '\'') {
    for (;;) {
      const char d = At(q);
      if (d == '\0') break;
      ++q;
      if (d == '\'') {
        if (At(q) != '\'') break;
        ++q;
      } else if (d == '\r') {
        if (At(q) == '\n') ++q;
        break;
      } else if (d == '\n') {
        break;
      }
    }
  } else if (c == '{') {
    while (At(q) != '}' && At(q) != '\0') ++q;
    // An unclosed directive stays text, so the compiler reports the unclosed comment
    // instead of the rest of the file silently vanishing into one directive.
    if (At(q) == '}') {
      ++q;
      if (At(start_ + 1) == '$') token_ = PpDirective;
    }
  } else if (c == '(' && At(q) == '*') {
    while (!(At(q) == '*' && At(q + 1) == ')') && At(q) != '\0') ++q;
    if (At(q) != '\0') q += 2;
  } else if (c == '/' && At(q) == '/') {
    while (At(q) != '\0' && At(q) != '\r' && At(q) != '\n') ++q;
  } else {
    // The bytes that may end a run of text are all punctuation or NUL; the end of the view
    // stops it too. A round bracket or slash that opens no comment stays in the run, so
    // that calls and expressions do not cut the text into pieces.
    const std::size_t size = text_.size();
    for (;;) {
      q = FindTextEnd(text_, q);
      if (q >= size) break;
      const char d = text_[q];
      if (!((d == '(' && At(q + 1) != '*') || (d == '/' && At(q + 1) != '/'))) break;
      ++q;
    }
  }
  length_ = q - start_;
  CountLines(start_, q);
}

// ---------------------------------------------------------------------------------------
// Line maps

TPSLineInfo& TPSLineInfoList::Add(std::string file_name, std::uint32_t first_byte) {
  TPSLineInfo& info = items_.emplace_back();
  info.FileName = std::move(file_name);
  info.FirstByte = first_byte;
  info.EndByte = first_byte;
  return info;
}

void TPSLineInfoList::Locate(const TPSLineInfo& info, std::uint32_t position, Place& out) const {
  out.info = &info;
  out.position = position - info.FirstByte;
  const auto& starts = info.LineStarts;
  const std::uint32_t at = out.position;
  // Row = the number of line starts at or before the position.
  std::size_t row = 0;
  // Statements come in order a few lines apart: walk a short way on from the last line
  // found before searching the whole list.
  constexpr std::size_t kWalk = 8;
  if (hint_info_ == &info && hint_line_ < starts.size() && starts[hint_line_] <= at) {
    std::size_t line = hint_line_;
    const std::size_t stop = std::min(starts.size(), line + kWalk);
    while (line + 1 < stop && starts[line + 1] <= at) ++line;
    if (line + 1 == starts.size() || at < starts[line + 1]) row = line + 1;
  }
  if (row == 0) {
    row = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin());
  }
  const std::uint32_t line_start = row == 0 ? 0 : starts[row - 1];
  if (row > 0) {
    hint_info_ = &info;
    hint_line_ = row - 1;
  }
  out.row = row == 0 ? 1 : static_cast<std::uint32_t>(row);
  out.col = at - line_start + 1;
}

bool TPSLineInfoList::LocateOutput(std::uint32_t position, Place& out) const {
  const TPSLineInfo* found = nullptr;
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (it->FirstByte <= position && position < it->EndByte) {
      found = &*it;
      break;
    }
  }
  // The end of the whole text (where "Unexpected end of file" points) belongs to the main
  // file, not to no file at all.
  if (found == nullptr && !items_.empty() && position == items_.front().EndByte) found = &items_.front();
  if (found == nullptr) return false;
  Locate(*found, position, out);
  return true;
}

std::optional<TPSLineInfoResults> TPSLineInfoList::LocatePosition(std::string_view module_name,
                                                                 std::uint32_t position) const {
  Place place;
  if (module_name.empty()) {
    if (!LocateOutput(position, place)) return std::nullopt;
  } else {
    const std::string module = UpperName(module_name);
    const TPSLineInfo* found = nullptr;
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      if (module == UpperName(it->FileName)) {
        found = &*it;
        break;
      }
    }
    if (found == nullptr) return std::nullopt;
    Locate(*found, position, place);
  }
  TPSLineInfoResults result;
  result.FileName = place.info->FileName;
  result.Position = place.position;
  result.Row = place.row;
  result.Col = place.col;
  return result;
}

// ---------------------------------------------------------------------------------------
// Preprocessor

TPSPreProcessor::TPSPreProcessor() {
  ActiveDefines = {"VER" + std::to_string(23), "CPU386", "MSWINDOWS", "WIN32"};
}

void TPSPreProcessor::Reset() {
  Defines.clear();
  ActiveDefines.clear();
  line_info_.Clear();
  define_states_.Clear();
  MainText.clear();
}

bool TPSPreProcessor::IsActiveDefine(std::string_view symbol) const {
  const std::string upper = UpperName(symbol);
  return std::find(ActiveDefines.begin(), ActiveDefines.end(), upper) != ActiveDefines.end();
}

void TPSPreProcessor::AddDefine(std::string symbol) {
  symbol = UpperName(symbol);
  if (std::find(ActiveDefines.begin(), ActiveDefines.end(), symbol) == ActiveDefines.end()) {
    ActiveDefines.push_back(std::move(symbol));
  }
}

void TPSPreProcessor::RemoveDefine(std::string_view symbol) {
  const std::string upper = UpperName(symbol);
  ActiveDefines.erase(std::remove(ActiveDefines.begin(), ActiveDefines.end(), upper), ActiveDefines.end());
}

std::string TPSPreProcessor::Preprocess(const std::string& file_name) {
  include_shift_ = 0;
  for (const std::string& define : Defines) AddDefine(define);
  std::string output;
  // Most scripts include nothing.
  if (file_name == MainFileName && !ConsumeMainText) output.reserve(MainText.size());
  ProcessFile(0, std::string(), file_name, output);
  if (!define_states_.Empty()) throw EPSPreProcessor("Define not closed", file_name, 0, 0);
  return output;
}

void TPSPreProcessor::ProcessFile(int level, const std::string& including, const std::string& requested_name,
                                  std::string& output) {
  std::string file_name = requested_name;
  if (MaxIncludeDepth < level) {
    throw EPSPreProcessor("Too many nested include files while processing '" + file_name + "' from '" +
                              including + "'",
                          including, 0, 0);
  }
  // The main text is read in place; only included files are loaded into `loaded`.
  std::string loaded;
  std::string_view text;
  if (file_name == MainFileName) {
    text = MainText;
  } else if (OnNeedFile && OnNeedFile(*this, including, file_name, loaded)) {
    text = loaded;
  } else {
    throw EPSPreProcessor("Unable to find file '" + file_name + "' used from '" + including + "'", including, 0,
                          0);
  }

  const std::size_t map_index = line_info_.Count();
  line_info_.Add(file_name, static_cast<std::uint32_t>(output.size()));
  // By index: nested files append maps and may move this one.
  const auto map = [this, map_index]() -> TPSLineInfo& { return line_info_.At(map_index); };

  // Room for lines of eight bytes on average, so that a long file's map is not regrown and
  // copied; pages reserved beyond the real lines are never touched.
  map().LineStarts.reserve(text.size() / 8 + 1);
  TPSPascalPreProcessorParser parser;
  parser.LineStarts = &map().LineStarts;
  parser.LineShift = include_shift_;
  parser.SetText(text);

  // In place: the main text is read unchanged (a nested include of the main file reads it
  // too) and the ranges to blank are kept, applied at the end. The first include copies
  // what was read so far and goes on as a copy.
  struct Blank {
    std::size_t start;
    std::size_t size;
  };
  std::vector<Blank> blanks;
  bool in_place = level == 0 && ConsumeMainText && file_name == MainFileName && output.empty();
  const auto copy_so_far = [&](std::size_t end) {
    output.assign(text.substr(0, end));
    for (const Blank& blank : blanks) output.replace(blank.start, blank.size, blank.size, ' ');
    std::vector<Blank>().swap(blanks);
    in_place = false;
  };

  const auto fail = [&](std::string_view message) {
    throw EPSPreProcessor(PositionText(message, parser.Row(), parser.Col()), file_name, parser.Row(), parser.Col());
  };

  for (parser.Next(); parser.Token() != PpEnd; parser.Next()) {
    const std::string_view token = parser.TokenText();
    if (parser.Token() == PpDirective) {
      std::string_view body = token.substr(2, token.size() - 3);
      while (!body.empty() && static_cast<unsigned char>(body.back()) <= ' ') body.remove_suffix(1);
      const std::size_t blank = body.find(' ');
      const std::string name = UpperName(body.substr(0, blank));
      const std::string param = blank == std::string_view::npos ? std::string() : std::string(body.substr(blank + 1));
      const bool has_blank = param.find(' ') != std::string::npos;

      bool proceed = true;
      if (OnProcessDirective) OnProcessDirective(*this, parser, define_states_.Active(), name, param, proceed);
      if (proceed) {
        if (name == "I" || name == "INCLUDE") {
          if (define_states_.Active()) {
            if (in_place) copy_so_far(parser.TokenStart());
            include_shift_ = 0;
            ProcessFile(level + 1, file_name, param, output);
            include_shift_ =
                static_cast<std::uint32_t>(output.size() - map().FirstByte - parser.TokenStart());
            // The included file's maps may have moved this one.
            parser.LineStarts = &map().LineStarts;
            parser.LineShift = include_shift_;
          }
        } else if (name == "DEFINE" || name == "UNDEF") {
          if (define_states_.Active()) {
            if (has_blank) fail("Too many parameters");
            if (name == "DEFINE") {
              AddDefine(param);
            } else {
              RemoveDefine(param);
            }
          }
        } else if (name == "IFDEF" || name == "IFNDEF") {
          if (has_blank) fail("Too many parameters");
          const bool defined = IsActiveDefine(param);
          const bool wanted = name == "IFDEF" ? defined : !defined;
          define_states_.Push({wanted && define_states_.Active(), false});
        } else if (name == "ENDIF") {
          if (define_states_.Empty()) fail("No IFDEF for ENDIF");
          define_states_.Pop();
        } else if (name == "ELSE") {
          if (!param.empty()) fail("Too many parameters");
          if (define_states_.Empty()) fail("No IFDEF for ELSE");
          if (define_states_.Top().InElse) fail("Can't use ELSE twice");
          const bool parent_active = define_states_.ParentActive();
          TPSDefineState& top = define_states_.Top();
          top.InElse = true;
          top.Active = !top.Active && parent_active;
        } else {
          bool unknown = true;
          if (OnProcessUnknowDirective) {
            OnProcessUnknowDirective(*this, parser, define_states_.Active(), name, param, unknown);
          }
          if (unknown) fail("Unknown compiler directives");
        }
      }
    }
    if (!define_states_.Active() || parser.Token() == PpDirective) {
      if (in_place) {
        blanks.push_back({parser.TokenStart(), token.size()});
      } else {
        output.append(token.size(), ' ');
      }
    } else if (!in_place) {
      output.append(token);
    }
  }
  // An open IFDEF fails Preprocess right after: the main text then stays as it was.
  if (in_place && define_states_.Empty()) {
    // The text ends where the parser stopped (a NUL byte ends it early).
    MainText.resize(parser.TokenStart());
    for (const Blank& blank : blanks) MainText.replace(blank.start, blank.size, blank.size, ' ');
    output.swap(MainText);
    std::string().swap(MainText);
  }
  map().EndByte = static_cast<std::uint32_t>(output.size());
}

void TPSPreProcessor::AdjustMessages(TPSMessageList& messages) const {
  for (std::size_t i = 0; i < messages.Count(); ++i) {
    TPSPascalCompilerMessage& message = messages.At(i);
    if (const auto found = LocatePosition(message.ModuleName, message.Position)) {
      message.SetCustomPosition(found->Position, found->Row, found->Col);
      message.ModuleName = found->FileName;
    }
  }
}

}  // namespace velmora::engine::compiler
