// One run of zelvo-host: what its parts keep between the plug-in's calls, in one place. The
// host's entries are C callbacks without a context argument, so they reach it through
// TheSession(); nothing else of the host is kept between calls. (The pipe to the DLL's helper
// keeps its own, in DllBridge.cpp.)
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Http.h"

namespace zelvo::host {

// What the job's entries are told.
struct EntrySettings {
  std::optional<std::string> captchaAnswer;  // UTF-8
  std::string jobLink;                       // the link the job was given, in Windows-1251
};

// Why the last SetOption could not save, or nothing; and whether any SetOption saved.
struct OptionSaves {
  bool saved = false;
  std::optional<std::string> failure;
};

// The HTTP session of a job (Http.cpp).
struct HttpState {
  CURL* curl = nullptr;
  curl_slist* connectTo = nullptr;
  HttpSettings settings;
  std::string location;  // of the last response
  bool networkFailed = false;
};

struct Session {
  EntrySettings entries;
  std::vector<std::string> answers;  // through HostSetResult, in Windows-1251, not yet taken
  OptionSaves optionSaves;
  std::string optionFile;
  HttpState http;
  // The picture services' pixel blocks and their sizes; the plug-in sees only its slot.
  std::map<void*, std::size_t> pictureBlocks;
  // The captcha prompt was cancelled or its picture refused: the post that follows is not sent.
  bool captchaUnanswered = false;
};

inline Session& TheSession() {
  static Session session;
  return session;
}

}  // namespace zelvo::host
