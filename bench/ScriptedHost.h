// The benchmark's scripts played by the in-process host of MemoryHost.h: every service answers
// from memory, and the only record read is the last answer.
#pragma once

#include <string>

#include "ExportTable.h"

namespace zelvo::bench {

struct Script {
  std::string page;         // the reply to the file page's request
  std::string description;  // the captcha description
  std::string postReply;    // the reply to either post
  std::string location;     // the direct link
};

// The script that the host plays; the host reads it, the benchmark owns it.
void UseScript(const Script* script);

// PlgInit of the plug-in found in the table, with the host's callbacks, mode 0 and the given
// folder (ending in "/"); Job calls its PlgGetDirectLink.
void StartPlugin(const hostkit::ExportTable& plugin, const std::string& folder);

// One timed job: PlgGetDirectLink of the page link that every script stands for.
void Job();

// The last answer the plug-in gave through HostSetResult.
const std::string& LastAnswer();

}  // namespace zelvo::bench
