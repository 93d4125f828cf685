#pragma once
// What an operation of the tool ends with, as one 16-bit value: 0 for
// success, otherwise the BIOS status of the call that failed, -1 for a size
// or query the tool refuses, or 1 for a failed file operation or a refused
// block. The operation prints its own failure; the caller decides whether to
// go on; each command turns its result into the exit code once, by one of
// the two rules below.

#include <cstdint>

namespace kavrex::tool {

class Result {
 public:
  constexpr Result() = default;

  static constexpr Result success() { return Result(); }
  // The status a BIOS call answered with; 0 is success.
  static constexpr Result biosStatus(std::uint8_t status) { return Result(status); }
  // A transfer size the call or the buffer cannot take, an unanswered
  // geometry query, an image that does not fit the buffer.
  static constexpr Result refused() { return Result(-1); }
  // A file that cannot be opened, read or written; a block that would not
  // fit where it goes; an entry of the V2 block that failed.
  static constexpr Result failed() { return Result(1); }

  constexpr bool succeeded() const { return code_ == 0; }
  constexpr explicit operator bool() const { return succeeded(); }
  // The value as the tool's messages and exit codes show it.
  constexpr std::int16_t code() const { return code_; }

  friend constexpr bool operator==(Result, Result) = default;
  friend constexpr bool operator==(Result result, int code) { return result.code_ == code; }

 private:
  explicit constexpr Result(std::int16_t code) : code_(code) {}

  std::int16_t code_ = 0;
};

// The exit code of a command that ends with the failed operation's own
// value (the installs): 0, the BIOS status, -1 or 1.
constexpr int exitCodeOf(Result result) { return result.code(); }

// The exit code of a command that fails as a whole with 1 (view, dump, the
// file check).
constexpr int exitCodeOneOnFailure(Result result) { return result.succeeded() ? 0 : 1; }

}  // namespace kavrex::tool
