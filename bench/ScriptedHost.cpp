/*
 * Plays benchmark scripts through the in-memory host. UseScript points the host at a Script's
 * strings. StartPlugin keeps the export table, routes answers into one buffer and calls PlgInit.
 * Job then asks for the same page link each time, so StartPlugin must come first.
 */
#include "ScriptedHost.h"

#include <string_view>

#include "MemoryHost.h"
#include "ServiceConfig.h"

namespace zelvo::bench {
namespace {

const hostkit::ExportTable* g_plugin = nullptr;
std::string g_answer;

}  // namespace

void UseScript(const Script* script) {
  // Only c_str pointers are handed over, so the Script must stay alive and unchanged while jobs
  // run.
  hostkit::memory::g_script = {.page = script->page.c_str(),
                               .description = script->description.c_str(),
                               .postReply = script->postReply.c_str(),
                               .location = script->location.c_str()};
}

void StartPlugin(const hostkit::ExportTable& plugin, const std::string& folder) {
  g_plugin = &plugin;
  hostkit::memory::g_wholeAnswer = &g_answer;
  hostkit::memory::Start(plugin.PlgInit, 0, folder.c_str());
}

void Job() {
  static const std::string link = "http://" + std::string(kServiceHost) + "/disk/4711.html";
  g_plugin->PlgGetDirectLink(link.c_str());
}

const std::string& LastAnswer() { return g_answer; }

}  // namespace zelvo::bench
