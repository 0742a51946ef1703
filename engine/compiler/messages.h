// Compiler messages (errors, hints, warnings), their texts, the registration exception,
// and the status value that the compiler's inner routines return instead of throwing.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::engine::compiler {

// Error codes with their short texts; "%s" stands for the message's Param.
#define VELMORA_COMPILER_ERRORS(X)                                    \
  X(ErrUnknownIdentifier, 0, "Unknown identifier '%s'")               \
  X(ErrIdentifierExpected, 1, "Identifier expected")                  \
  X(ErrCommentError, 2, "Comment error")                              \
  X(ErrStringError, 3, "String error")                                \
  X(ErrCharError, 4, "Char error")                                    \
  X(ErrSyntaxError, 5, "Syntax error")                                \
  X(ErrUnexpectedEndOfFile, 6, "Unexpected end of file")              \
  X(ErrSemicolonExpected, 7, "Semicolon (';') expected")              \
  X(ErrBeginExpected, 8, "'BEGIN' expected")                          \
  X(ErrPeriodExpected, 9, "period ('.') expected")                    \
  X(ErrDuplicateIdentifier, 10, "Duplicate identifier '%s'")          \
  X(ErrColonExpected, 11, "colon (':') expected")                     \
  X(ErrUnknownType, 12, "Unknown type '%s'")                          \
  X(ErrCloseRoundExpected, 13, "Closing parenthesis expected")        \
  X(ErrTypeMismatch, 14, "Type mismatch")                             \
  X(ErrInternalError, 15, "Internal error (%s)")                      \
  X(ErrAssignmentExpected, 16, "Assignment expected")                 \
  X(ErrThenExpected, 17, "'THEN' expected")                           \
  X(ErrDoExpected, 18, "'DO' expected")                               \
  X(ErrNoResult, 19, "No result")                                     \
  X(ErrOpenRoundExpected, 20, "opening parenthesis ('(')expected")    \
  X(ErrCommaExpected, 21, "comma (',') expected")                     \
  X(ErrToExpected, 22, "'TO' expected")                               \
  X(ErrIsExpected, 23, "is ('=') expected")                           \
  X(ErrOfExpected, 24, "'OF' expected")                               \
  X(ErrCloseBlockExpected, 25, "Closing square bracket (']') expected") \
  X(ErrVariableExpected, 26, "Variable Expected")                     \
  X(ErrStringExpected, 27, "String Expected")                         \
  X(ErrEndExpected, 28, "'END' expected")                             \
  X(ErrUnsetLabel, 29, "Label '%s' not set")                          \
  X(ErrNotInLoop, 30, "Not in a loop")                                \
  X(ErrInvalidJump, 31, "Invalid jump")                               \
  X(ErrOpenBlockExpected, 32, "Opening square brackets ('[') expected") \
  X(ErrWriteOnlyProperty, 33, "Write-only property")                  \
  X(ErrReadOnlyProperty, 34, "Read-only property")                    \
  X(ErrClassTypeExpected, 35, "Class type expected")                  \
  X(ErrCustom, 36, "%s")                                              \
  X(ErrDivideByZero, 37, "Divide by Zero")                            \
  X(ErrMathError, 38, "Math Error")                                   \
  X(ErrUnsatisfiedForward, 39, "Unsatisfied Forward %s")              \
  X(ErrForwardParameterMismatch, 40, "Forward Parameter Mismatch")    \
  X(ErrInvalidNumberOfParameters, 41, "Invalid number of parameters")

#define VELMORA_COMPILER_HINTS(X)                       \
  X(HintVariableNotUsed, 0, "Variable '%s' never used") \
  X(HintFunctionNotUsed, 1, "Function '%s' never used") \
  X(HintCustom, 2, "%s")

#define VELMORA_COMPILER_WARNINGS(X)                             \
  X(WarnAlwaysEvaluates, 0, "Calculation always evaluates to %s") \
  X(WarnNotNeeded, 1, "%s is not needed")                        \
  X(WarnAbstractClassConstruction, 2, "Abstract Class Construction") \
  X(WarnCustom, 3, "%s")

#define VELMORA_MESSAGE_ENUM(name, code, text) name = code,
enum class ErrorCode : std::uint8_t { VELMORA_COMPILER_ERRORS(VELMORA_MESSAGE_ENUM) };
enum class HintCode : std::uint8_t { VELMORA_COMPILER_HINTS(VELMORA_MESSAGE_ENUM) };
enum class WarningCode : std::uint8_t { VELMORA_COMPILER_WARNINGS(VELMORA_MESSAGE_ENUM) };
#undef VELMORA_MESSAGE_ENUM

class TPSPascalCompilerMessage {
 public:
  virtual ~TPSPascalCompilerMessage() = default;

  // "Error", "Hint" or "Warning"; the base class has no kind of its own.
  virtual std::string KindText() const { return {}; }
  // The message text alone, Param filled in.
  virtual std::string ShortText() const { return {}; }
  // "[Kind] Module(Row:Col): ShortText".
  std::string FullText() const;

  // Used by the preprocessor's adjustment and where a message belongs elsewhere.
  void SetCustomPosition(std::uint32_t position, std::uint32_t row, std::uint32_t col) {
    Position = position;
    Row = row;
    Col = col;
  }

  std::uint32_t Row = 0;
  std::uint32_t Col = 0;
  std::string ModuleName;
  std::string Param;
  std::uint32_t Position = 0;
};

class TPSPascalCompilerError final : public TPSPascalCompilerMessage {
 public:
  explicit TPSPascalCompilerError(std::uint8_t code) : Code(code) {}
  std::string KindText() const override { return "Error"; }
  std::string ShortText() const override;
  ErrorCode Kind() const { return static_cast<ErrorCode>(Code); }
  std::uint8_t Code;
};

class TPSPascalCompilerHint final : public TPSPascalCompilerMessage {
 public:
  explicit TPSPascalCompilerHint(std::uint8_t code) : Code(code) {}
  std::string KindText() const override { return "Hint"; }
  std::string ShortText() const override;
  std::uint8_t Code;
};

class TPSPascalCompilerWarning final : public TPSPascalCompilerMessage {
 public:
  explicit TPSPascalCompilerWarning(std::uint8_t code) : Code(code) {}
  std::string KindText() const override { return "Warning"; }
  std::string ShortText() const override;
  std::uint8_t Code;
};

// The compiler's message list, in the order the messages were made.
class TPSMessageList {
 public:
  std::size_t Count() const { return items_.size(); }
  TPSPascalCompilerMessage& At(std::size_t index) const { return *items_.at(index); }
  template <typename Message>
  Message& Add(std::unique_ptr<Message> message) {
    Message& added = *message;
    items_.push_back(std::move(message));
    return added;
  }
  void Clear() { items_.clear(); }
  // True if any message is an error.
  bool HasErrors() const;

 private:
  std::vector<std::unique_ptr<TPSPascalCompilerMessage>> items_;
};

// Misuse of the registration interface. Raised only by registration calls; scripts never
// see it as an exception, the script component turns it into a failed compilation.
class EPSCompilerException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Registration texts.
inline constexpr std::string_view kTextOnlyInOnUses = "This function can only be called from within the OnUses event";
inline constexpr std::string_view kTextUnableToRegisterFunction = "Unable to register function %s";
inline constexpr std::string_view kTextUnableToRegisterConst = "Unable to register constant %s";
inline constexpr std::string_view kTextInvalidTypeForVar = "Invalid type for variable %s";
inline constexpr std::string_view kTextInvalidType = "Invalid Type";
inline constexpr std::string_view kTextUnableToRegisterType = "Unable to register type %s";
inline constexpr std::string_view kTextUnknownInterface = "Unknown interface: %s";
inline constexpr std::string_view kTextConstantValueMismatch = "Constant Value Type Mismatch";
inline constexpr std::string_view kTextConstantValueNotAssigned = "Constant Value is not assigned";
inline constexpr std::string_view kTextDuplicateIdentifier = "Duplicate identifier '%s'";
inline constexpr std::string_view kTextUnknownProperty = "Unknown Property";
inline constexpr std::string_view kTextNotAProperty = "Not a property";
inline constexpr std::string_view kTextNotAnArrayProperty = "Not an array property";

[[noreturn]] void ThrowCompilerException(std::string_view pattern, std::string_view argument = {});

// Short text of an error code, "Unknown error" outside the table.
std::string ErrorShortText(std::uint8_t code, std::string_view param);

// The outcome of a compiler routine: success, or the error that stopped it. The routine
// that failed has left the lexer on the offending token, so the caller turns a failed
// status into a message at the current position.
class [[nodiscard]] CompileStatus {
 public:
  static CompileStatus Ok() { return CompileStatus(); }
  static CompileStatus Error(ErrorCode code, std::string param = {}) {
    return CompileStatus(code, std::move(param));
  }
  bool ok() const { return !failure_; }
  explicit operator bool() const { return !failure_; }
  ErrorCode code() const { return failure_ ? failure_->code : ErrorCode::ErrUnknownIdentifier; }
  const std::string& param() const { return failure_ ? failure_->param : NoParam(); }
  // Points the message at a symbol's declaration instead of the current token.
  CompileStatus&& At(std::uint32_t position, std::uint32_t row, std::uint32_t col) && {
    if (failure_) {
      failure_->has_position = true;
      failure_->position = position;
      failure_->row = row;
      failure_->col = col;
    }
    return std::move(*this);
  }
  bool has_position() const { return failure_ && failure_->has_position; }
  std::uint32_t position() const { return failure_ ? failure_->position : 0; }
  std::uint32_t row() const { return failure_ ? failure_->row : 0; }
  std::uint32_t col() const { return failure_ ? failure_->col : 0; }

  // The text the error message will show.
  std::string Text() const { return ErrorShortText(static_cast<std::uint8_t>(code()), param()); }

 private:
  // Success is the common case and travels through every parser routine: one pointer,
  // returned in a register; only a failure allocates its details.
  struct Failure {
    ErrorCode code;
    std::string param;
    bool has_position = false;
    std::uint32_t position = 0;
    std::uint32_t row = 0;
    std::uint32_t col = 0;
  };
  static const std::string& NoParam() {
    static const std::string empty;
    return empty;
  }
  CompileStatus() = default;
  CompileStatus(ErrorCode code, std::string param)
      : failure_(std::make_unique<Failure>(Failure{code, std::move(param)})) {}
  std::unique_ptr<Failure> failure_;
};

}  // namespace velmora::engine::compiler
