// TPSPreProcessor: merges a main script and its include files into one text for the
// compiler, handles conditional compilation, and maps output positions back to files.
//
// The output has exactly the byte length of what went into it: directives and inactive
// text become blanks of the same length (line breaks too), and an included file's text is
// inserted in place of its directive. So an output offset maps back to a file through the
// line maps alone, with no table of removed text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::engine::compiler {

class TPSMessageList;

// Raised for every preprocessor error; the text carries the position where one exists.
class EPSPreProcessor : public std::runtime_error {
 public:
  EPSPreProcessor(const std::string& text, std::string file_name, std::uint32_t row, std::uint32_t col)
      : std::runtime_error(text), FileName(std::move(file_name)), Row(row), Col(col) {}
  std::string FileName;  // the file being processed when the error happened
  std::uint32_t Row;     // 0 when the error has no position
  std::uint32_t Col;
};

enum PreProcessorToken : std::uint8_t { PpEnd = 0, PpText = 1, PpDirective = 2 };

// The preprocessor's own scanner: text runs, directives, and the comments and strings
// that may hide a directive opener. Never fails; unclosed constructs run to the end.
class TPSPascalPreProcessorParser {
 public:
  // (row, column, position of the line's first byte): once for the first line when a text
  // is loaded and once after every line break.
  using NewLineHandler = std::function<void(std::uint32_t row, std::uint32_t col, std::uint32_t position)>;

  void SetText(std::string_view text);
  void Next();

  PreProcessorToken Token() const { return token_; }
  std::string_view TokenText() const { return text_.substr(start_, length_); }
  std::uint32_t TokenStart() const { return static_cast<std::uint32_t>(start_); }
  std::uint32_t TokenLength() const { return static_cast<std::uint32_t>(length_); }
  // Row and column of the current token's first byte.
  std::uint32_t Row() const { return token_row_; }
  std::uint32_t Col() const { return token_col_; }

  NewLineHandler OnNewLine;
  // Where line starts go, each plus LineShift, in place of OnNewLine when set: a text has
  // a line start every few dozen bytes, too many for a call through a handler each.
  std::vector<std::uint32_t>* LineStarts = nullptr;
  std::uint32_t LineShift = 0;

 private:
  void NewLine();
  char At(std::size_t index) const { return index < text_.size() ? text_[index] : '\0'; }
  void CountLines(std::size_t from, std::size_t to);

  std::string_view text_;
  std::size_t start_ = 0;
  std::size_t length_ = 0;
  PreProcessorToken token_ = PpEnd;
  std::uint32_t row_ = 1;
  std::size_t line_start_ = 0;
  std::uint32_t token_row_ = 1;
  std::uint32_t token_col_ = 1;
};

// One processed file occurrence (a file included twice has two).
struct TPSLineInfo {
  std::string FileName;
  std::uint32_t FirstByte = 0;  // output offset where the file's text begins
  std::uint32_t EndByte = 0;    // output offset where it ends (exclusive)
  // Where the file's lines begin, as offsets from FirstByte in the output; the first entry
  // is 0.
  std::vector<std::uint32_t> LineStarts;
};

struct TPSLineInfoResults {
  std::uint32_t Row = 0;       // 1-based
  std::uint32_t Col = 0;       // 1-based
  std::uint32_t Position = 0;  // offset from the occurrence's FirstByte
  std::string FileName;
};

class TPSLineInfoList {
 public:
  std::size_t Count() const { return items_.size(); }
  const TPSLineInfo& At(std::size_t index) const { return items_.at(index); }
  TPSLineInfo& At(std::size_t index) { return items_.at(index); }
  TPSLineInfo& Add(std::string file_name, std::uint32_t first_byte);
  // Also gives the list's memory back.
  void Clear() {
    std::vector<TPSLineInfo>().swap(items_);
    hint_info_ = nullptr;
  }

  // Finds the file occurrence that holds an output position (empty module name), or the
  // last occurrence of the named file (any letter case), and the row and column there.
  std::optional<TPSLineInfoResults> LocatePosition(std::string_view module_name, std::uint32_t position) const;

  // The same for an output position, without copying the file name: the compiler asks
  // once per statement, with positions that mostly move forward a line at a time.
  struct Place {
    const TPSLineInfo* info = nullptr;
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    std::uint32_t position = 0;
  };
  bool LocateOutput(std::uint32_t position, Place& out) const;

 private:
  void Locate(const TPSLineInfo& info, std::uint32_t position, Place& out) const;

  std::vector<TPSLineInfo> items_;
  // The line the last lookup found, tried first by the next one.
  mutable const TPSLineInfo* hint_info_ = nullptr;
  mutable std::size_t hint_line_ = 0;
};

struct TPSDefineState {
  bool Active = true;  // text is copied to the output
  bool InElse = false;
};

class TPSDefineStates {
 public:
  bool Active() const { return states_.empty() || states_.back().Active; }
  bool ParentActive() const { return states_.size() < 2 || states_[states_.size() - 2].Active; }
  bool Empty() const { return states_.empty(); }
  std::size_t Count() const { return states_.size(); }
  void Push(TPSDefineState state) { states_.push_back(state); }
  void Pop() { states_.pop_back(); }
  TPSDefineState& Top() { return states_.back(); }
  void Clear() { states_.clear(); }

 private:
  std::vector<TPSDefineState> states_;
};

class TPSPreProcessor {
 public:
  // Included files deeper than this fail; the main file is level 0.
  static constexpr int kMaxIncludeDepth = 20;

  // (origin file name, file name in and out, file text out) -> found. The hook may replace
  // the name; the replacement is what the line map records.
  using NeedFileHandler = std::function<bool(TPSPreProcessor& sender, const std::string& origin_file_name,
                                             std::string& file_name, std::string& output)>;
  // (parser, active, directive name, parameter, continue in and out).
  using DirectiveHandler = std::function<void(TPSPreProcessor& sender, TPSPascalPreProcessorParser& parser,
                                              bool active, const std::string& name,
                                              const std::string& param, bool& continue_processing)>;

  TPSPreProcessor();

  // Processes the main file (its text is MainText when the name equals MainFileName) and
  // returns the merged text. Raises EPSPreProcessor on any error.
  std::string Preprocess(const std::string& file_name);
  // Rewrites each message's position and module name to the file it really lies in.
  void AdjustMessages(TPSMessageList& messages) const;
  std::optional<TPSLineInfoResults> LocatePosition(std::string_view module_name, std::uint32_t position) const {
    return line_info_.LocatePosition(module_name, position);
  }
  // Empties the define lists, the line maps, the conditional stack and MainText.
  void Reset();
  // Frees the line maps once nothing asks for positions any more.
  void ReleaseLineInfo() { line_info_.Clear(); }

  const TPSLineInfoList& LineInfo() const { return line_info_; }
  const TPSDefineStates& DefineStates() const { return define_states_; }
  bool IsActiveDefine(std::string_view symbol) const;

  std::vector<std::string> Defines;        // supplied by the caller before Preprocess
  std::vector<std::string> ActiveDefines;  // upper case, each at most once
  std::string MainFileName;
  std::string MainText;
  // Lets Preprocess build the output in MainText's own buffer (MainText is then left
  // empty) when the main file includes nothing: no copy of a large text.
  bool ConsumeMainText = false;
  int MaxIncludeDepth = kMaxIncludeDepth;

  NeedFileHandler OnNeedFile;
  DirectiveHandler OnProcessDirective;
  DirectiveHandler OnProcessUnknowDirective;
  void* UserData = nullptr;

 private:
  void ProcessFile(int level, const std::string& including, const std::string& file_name, std::string& output);
  void AddDefine(std::string symbol);
  void RemoveDefine(std::string_view symbol);

  TPSLineInfoList line_info_;
  TPSDefineStates define_states_;
  std::uint32_t include_shift_ = 0;
};

}  // namespace velmora::engine::compiler
