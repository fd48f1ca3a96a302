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

#include "HarFormat.h"
#include "Http.h"

namespace zelvo::host {

// What the job's entries are told.
struct EntrySettings {
  std::optional<std::string> captchaAnswer;  // UTF-8
  std::string jobLink;                       // the link the job was given, in Windows-1251
};

// One SetOption: texts in Windows-1251.
struct OptionWrite {
  std::string section, name, value;
};

// What one export call asked to store, committed together when it returns (one replacement of
// the file, so that a failure or a run at the same time never leaves half of the choices); and
// why the options form ended without choices, when it did.
struct OptionSaves {
  std::vector<OptionWrite> pending;
  std::optional<std::string> cancelled;
};

// The options file as read once per run (OptionStore.cpp): one line each, without its line end.
struct OptionLine {
  std::string text;
  std::string end;                  // "\n", "\r\n", or "" for a last line without one
  std::string section;              // the section the line belongs to (Windows-1251)
  std::optional<std::string> name;  // the name of a key line (Windows-1251)
};
struct OptionCache {
  bool read = false;
  std::vector<OptionLine> lines;
  std::optional<std::string> unreadable;  // why the file could not be read
  bool told = false;                      // and that the user has been told so
};

// The HTTP session of a job (Http.cpp).
struct HttpState {
  CURL* curl = nullptr;
  curl_slist* connectTo = nullptr;
  HttpSettings settings;
  std::string location;  // of the last response
  bool networkFailed = false;
};

// Where the plug-in's file services reach, as real paths: its own folder, and the download
// folder (empty without one); and the Wine prefix, never written even inside its folder.
struct FileFolders {
  std::string plugin, download, winePrefix;
};

// The HTTP archive of the run (HttpArchive.cpp): the one being recorded, or the one whose
// exchanges answer the requests, each once.
struct ArchiveState {
  enum class Mode { kOff, kRecording, kReplaying } mode = Mode::kOff;
  std::string file;
  Archive archive;
  std::vector<std::string> addresses;  // of the exchanges, as they go on the wire
  std::vector<bool> answered;
  std::size_t captchaAnswersGiven = 0;
};

struct Session {
  EntrySettings entries;
  FileFolders fileFolders;
  std::vector<std::string> answers;  // through HostSetResult, in Windows-1251, not yet taken
  OptionSaves optionSaves;
  std::string optionFile;
  OptionCache optionCache;
  HttpState http;
  ArchiveState archive;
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
