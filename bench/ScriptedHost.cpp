#include "ScriptedHost.h"

#include "MemoryHost.h"
#include "ServiceConfig.h"

namespace zelvo::bench {
namespace {

hostkit::memory::Script g_replies;
const hostkit::ExportTable* g_plugin = nullptr;
// An answer can be longer than the host keeps: a page's name is as long as the page makes it.
std::string g_answer;

}  // namespace

void UseScript(const Script* script) {
  g_replies = {.page = script->page.c_str(),
               .postReply = script->postReply.c_str(),
               .description = script->description.c_str(),
               .location = script->location.c_str()};
  hostkit::memory::Play(&g_replies);
}

void StartPlugin(const hostkit::ExportTable& plugin, const std::string& folder) {
  g_plugin = &plugin;
  hostkit::memory::AlsoGiveAnswersTo([](const char* answer) { g_answer = answer ? answer : ""; });
  hostkit::memory::Init(plugin.init, 0, folder.c_str());
}

void Job() {
  static const std::string link = "http://" + std::string(kServiceHost) + "/disk/4711.html";
  g_plugin->getDirectLink(link.c_str());
}

std::string_view LastAnswer() { return g_answer; }

}  // namespace zelvo::bench
