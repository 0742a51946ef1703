// The exception classes of the class layer, shaped like the Pascal run-time library's:
// every class is a TObject with a message, so the script engine can report a host
// exception by class name and text, and a `catch (const Exception&)` sees them all.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "toolkit/core/object.h"

namespace velmora::toolkit {

class Exception : public TObject, public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;

  std::string_view ClassName() const override { return "Exception"; }
  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A file could not be opened, read, created or written. ErrorCode is the system's error
// number (errno), 0 when the failure has no system cause.
class EInOutError : public Exception {
 public:
  EInOutError(std::string message, int errorCode) : Exception(std::move(message)), error_code_(errorCode) {}
  std::string_view ClassName() const override { return "EInOutError"; }
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

// A text could not be converted (not a number, not a colour) or an object could not be
// assigned to another.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EConvertError"; }
};

// Misuse of a pointer or object list (a bad index, a bad capacity).
class EListError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EListError"; }
};

// Misuse of a string list: a bad index, a duplicate that the list refuses, an operation
// that would break a sorted list's order.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EStringListError"; }
};

// Failures of streams and of the file forms of load and save.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EStreamError"; }
};

class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  std::string_view ClassName() const override { return "EFOpenError"; }
};

class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  std::string_view ClassName() const override { return "EFCreateError"; }
};

// An object that is not of the class an operation needs.
class EInvalidCast : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EInvalidCast"; }
};

// A class that cannot be made with the arguments given (an abstract class, for one).
class EClassNotConstructible : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EClassNotConstructible"; }
};

// A component name that breaks the rules (not an identifier, or taken).
class EComponentError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EComponentError"; }
};

// A bit index out of range.
class EBitsError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EBitsError"; }
};

// A text the parser cannot read, or a token other than the one expected.
class EParserError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EParserError"; }
};

// A resource the program does not carry.
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EResNotFound"; }
};

// A stream read past its end.
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  std::string_view ClassName() const override { return "EReadError"; }
};

class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  std::string_view ClassName() const override { return "EWriteError"; }
};

// A picture file of an unknown format or with data that cannot be decoded, or a picture
// that cannot be written in the format its file name asks for.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EInvalidGraphic"; }
};

// The texts the string lists raise, kept in one place so every list words them alike.
std::string ListIndexErrorText(long long index);
inline constexpr std::string_view kDuplicateStringText = "String list does not allow duplicates";
inline constexpr std::string_view kSortedListErrorText = "Operation not allowed on sorted list";

}  // namespace velmora::toolkit
