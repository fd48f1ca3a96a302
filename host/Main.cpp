// zelvo-host: a host for the plug-in on the command line. It loads the plug-in, plays the
// download manager's part of the ABI with real HTTP, and prints the plug-in's answers. The
// command line is in CommandLine.cpp, each command in Commands.cpp; a failure anywhere below
// comes back here as a Failure, and this is the one place that prints it.
#include <curl/curl.h>

#include <csignal>
#include <iostream>
#include <optional>

#include "CommandLine.h"
#include "Commands.h"
#include "Failure.h"
#include "Messages.h"

int main(int argc, char** argv) {
  using namespace zelvo::host;
  // A file-size limit fails the write, which is reported, instead of killing the host.
  std::signal(SIGXFSZ, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int result = kSetupFailure;
  try {
    const std::optional<Settings> settings = ParseCommandLine(argc, argv);
    result = settings ? Run(*settings) : kDone;
  } catch (const Failure& failure) {
    Say(failure.what());
    result = failure.code();
  } catch (const std::exception& error) {
    Say(error.what());
  }
  curl_global_cleanup();
  std::cout.flush();
  if (!std::cout) {
    Say("cannot write the answers to standard output");
    if (result == kDone) result = kNotSaved;
  }
  return result;
}
