// How zelvo-host ends. The exit codes are the ones its help lists; a failure that ends the run is
// thrown as a Failure, carrying its code and one line, and main alone prints it. Nothing below
// main ends the process, so every destructor runs.
#pragma once

#include <stdexcept>
#include <string>

namespace zelvo::host {

enum ExitCode : int {
  kDone = 0,
  kFailureAnswer = 1,
  kNoAnswer = 2,
  kNetworkFailure = 3,
  kNotSaved = 4,
  kCancelled = 5,  // the options form was cancelled: nothing was saved
  kUsage = 64,
  kSetupFailure = 70,  // the plug-in cannot be loaded or died, or a folder cannot be used
};

class Failure : public std::runtime_error {
 public:
  Failure(int code, const std::string& line) : std::runtime_error(line), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace zelvo::host
