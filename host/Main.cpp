// zelvo-host: a host for the plug-in on the command line. It loads the plug-in, plays the
// download manager's part of the ABI with real HTTP, and prints the plug-in's answers. The
// command line is in CommandLine.cpp, each command in Commands.cpp; a failure anywhere below
// comes back here as a Failure, and this is the one place that prints it.
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <optional>

#include "CommandLine.h"
#include "Commands.h"
#include "Failure.h"
#include "HttpArchive.h"
#include "Messages.h"
#include "Trace.h"

int main(int argc, char** argv) {
  using namespace zelvo::host;
  // A descriptor left closed would be taken by the first file or socket opened here, and the
  // answers or the messages would be written into that.
  if (StandInForClosedDescriptors()) {
    Say("standard output is closed: the answers would have nowhere to go");
    return kUsage;
  }
  // A file-size limit fails the write, and a reader that went away fails the answers' write,
  // which is reported, instead of killing the host (and alike with a native plug-in or the DLL).
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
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
  if (TraceFailed() && result == kDone) result = kNotSaved;
  // A run that failed is the one most worth its recording.
  if (const std::optional<std::string> problem = SaveRecording()) {
    Say("the recording was not saved: " + *problem);
    if (result == kDone) result = kNotSaved;
  }
  curl_global_cleanup();
  std::cout.flush();
  if (!std::cout) {
    Say("cannot write the answers to standard output");
    if (result == kDone) result = kNotSaved;
  }
  return result;
}
