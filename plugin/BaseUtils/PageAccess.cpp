#include "PageAccess.h"

#include "../PluginState.h"
#include "Bridge.h"
#include "Platform.h"
#include "Text.h"

namespace zelvo {
namespace {

// Converts LastReply in place when it declares UTF-8, and hands it out.
std::string DecodedReply() {
  if (DeclaresUtf8(LastReply)) LastReply = platform::Utf8ToAnsi(LastReply);
  return LastReply;
}

}  // namespace

bool DeclaresUtf8(std::string_view reply) {
  return ContainsIgnoringCase(reply, "charset=utf-8") || ContainsIgnoringCase(reply, "charset=\"utf-8");
}

std::string GetPage(std::string_view request) {
  if (DebugMode && ContainsIgnoringCase(request, "https://") && ProgName().empty())
    Log(Concat("* GET URL: <", request, ">"));
  RequestPage(request);
  return DecodedReply();
}

std::string PostPage(std::string_view address, std::string_view body) {
  RequestPost(address, body);
  return DecodedReply();
}

void DumpPage(std::string_view path, std::string_view text) { SaveFile(path, text); }

}  // namespace zelvo
