// A program of the system run as a child within bounds, as the Samba source runs smbstatus and
// ctdb: by its absolute path with a fixed argument list (no shell), standard input from
// /dev/null, no descriptor of this process, every signal at its default, the environment it is
// given and nothing else; its standard output and standard error read within a number of bytes
// and a time, and the child killed and reaped when it goes beyond either. A child can be
// started and finished later, so that two run side by side. Nothing is retried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvoran::host {

/// What to run and within which bounds.
struct ChildCommand {
  std::vector<std::string> arguments;  ///< the program's absolute path, then its arguments
  std::vector<std::string> environment;
  std::size_t mostBytes = 0;  ///< standard output and standard error together
  int mostMilliseconds = 0;   ///< from the start
};

/// Why a child gave no output to read.
enum class ChildFailure : std::uint8_t {
  kNone,
  kProgramMissing,        ///< no such file, or a path that is not absolute
  kProgramNotExecutable,  ///< not a regular file with an execute permission, or no format
  kCannotStart,           ///< the child could not be made or the program not started
  kTooMuchOutput,         ///< it wrote more than the bound (it was killed)
  kTooSlow,               ///< it did not end within the time bound (it was killed)
};

/// What a child gave.
struct ChildResult {
  ChildFailure failure = ChildFailure::kNone;
  int error = 0;       ///< for kCannotStart: the errno value
  int exitStatus = 0;  ///< its status, or 0 when a signal ended it
  int signal = 0;      ///< the signal that ended it, or 0
  std::string output;  ///< standard output (empty for a failure)
  std::string errors;  ///< standard error
};

/// A child that runs, until it is finished. Dropped unfinished, the child is killed and reaped.
class StartedChild {
 public:
  /// Starts the program of `command`; a failure to start is kept and given by Finish. The time
  /// bound counts from here.
  static StartedChild Start(const ChildCommand& command);

  StartedChild(StartedChild&&) noexcept;
  StartedChild& operator=(StartedChild&&) noexcept;
  StartedChild(const StartedChild&) = delete;
  StartedChild& operator=(const StartedChild&) = delete;
  ~StartedChild();

  /// Reads what the child writes until it ends, within the bounds of its command, and reaps it.
  /// A second call gives a kCannotStart result.
  ChildResult Finish();

  struct Running;

 private:
  explicit StartedChild(std::unique_ptr<Running> running);
  std::unique_ptr<Running> running_;
};

/// Starts the program and finishes it.
ChildResult RunChild(const ChildCommand& command);

/// A bound of bytes as a failure line names it: "16 MiB" for whole mebibytes, else "1000 bytes".
std::string BoundBytesText(std::size_t bytes);
/// A bound of time as a failure line names it: "5 seconds", "1 second", else "500 ms".
std::string BoundTimeText(int milliseconds);

}  // namespace kelvoran::host
