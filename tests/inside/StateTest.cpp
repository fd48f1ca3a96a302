// The process-wide values themselves, and hosts whose misdeeds only a test inside the plug-in
// can stage: handing back the plug-in's own text, throwing into its frames.
#include <gtest/gtest.h>

#include <stdexcept>

#include "BaseUtils/Bridge.h"
#include "Jobs.h"
#include "Pages.h"
#include "PluginState.h"
#include "PluginTest.h"

namespace zelvo::test {
namespace {

using namespace expect;
using namespace jobs;

using State = PluginTest;

TEST_F(State, InitCopiesTheFolderAndTheModesLowByte) {
  host.Init(257, "C:\\Plugins\\");
  EXPECT_EQ(PluginDir, "C:\\Plugins\\");
  EXPECT_TRUE(DebugMode);
  host.Init(256, nullptr);
  EXPECT_EQ(PluginDir, "");
  EXPECT_FALSE(DebugMode);
}

TEST_F(State, DestroyForgetsTheHostButKeepsTheValues) {
  host.Init(1, "C:\\P\\");
  CurrentFileName = "last.zip";
  ReplyCallback("reply");
  plugin::Destroy();
  host.Init(0, "C:\\Q\\");
  EXPECT_EQ(CurrentFileName, "last.zip");
  plugin::Destroy();
  EXPECT_FALSE(DebugMode);
  EXPECT_EQ(PluginDir, "C:\\Q\\");
  EXPECT_EQ(LastReply, "reply");
}

TEST_F(State, ThePlugInsOwnLastReplyHandedBackEndsTheJobAsUsual) {
  host.Init();
  host.replies["GetLocation"] = {{MirrorTarget('c')}};
  const std::string page = pages::Public();
  host.onCall = [&page](const HostCall& call) {
    if (call.name != "HostGetPage") return;
    ReplyCallback(page.c_str());
    ReplyCallback(LastReply.c_str());
    ReplyCallback(LastReply.c_str() + 0);
  };
  plugin::GetDirectLink(kLink.c_str());
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.back(), SetResult(MirrorTarget('c') + "#/report.zip|0|1"));
}

// Only a host built with the plug-in's own runtime can throw into its frames.
TEST_F(State, NothingThrownDuringAJobReachesTheHost) {
  host.Init();
  host.onCall = [](const HostCall& call) {
    if (call.name == "HTTPHead") throw std::runtime_error("lost connection");
  };
  host.replies["HostGetPage"] = {{pages::Public()}};
  plugin::GetDirectLink(kLink.c_str());
  EXPECT_EQ(host.calls.back(), HTTPHead(pages::StartLink('c')));  // and no answer after it
}

}  // namespace
}  // namespace zelvo::test
