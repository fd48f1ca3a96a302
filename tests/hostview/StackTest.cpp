// A host may call with the stack at any 4-byte alignment: 32-bit Windows promises no more. On
// the 32-bit product every answer must be the same whatever the offset from a 16-byte boundary,
// on pages large enough to take every search loop through all its work. Elsewhere the offset is
// fixed by the ABI and this runs at the one alignment there is.
#include <gtest/gtest.h>

#include <string>

#include "Jobs.h"
#include "Pages.h"
#include "PluginTest.h"
#include "StdcallCall.h"

namespace zelvo::test {
namespace {

using namespace expect;
using namespace jobs;

// Near matches of every marker, over and over, before the real ones at the end.
std::string NearMatches() {
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text +=
        "<dt class=\"nam <a href=\"/disk/star Файл удале Несуществующая страниц 500 Internal Serv "
        "капч парол %2 %20x ";
  return text;
}

// A name that is most of the page, with bytes a file name may not hold and escaped blanks.
std::string LongName() {
  std::string name;
  for (int i = 0; i < 3000; ++i) name += "a|b\\c%20d:e*f?\"<>";
  return name + ".zip";
}

class Stack : public PluginTest, public testing::WithParamInterface<unsigned> {
 protected:
  // Every export once with the stack at the given offset; the whole transcript.
  Transcript Run(unsigned offset) {
    plugin::LoadFresh();
    plugin::SetStackOffset(offset);
    host.calls.clear();
    host.Init(1, "");
    host.replies["HostGetPage"] = {
        {pages::Page(NearMatches() + pages::NameBlock(LongName()) + pages::StartAnchor('c'))}};
    host.replies["GetLocation"] = {{MirrorTarget('c')}};
    plugin::GetDirectLink(kLink.c_str());
    plugin::OnSuccess(0, 0, (std::string(kNoFolder) + "download.bin").c_str());
    plugin::OnError(0, "Downloaded html", "<h1>504 Gateway Time-out</h1>");
    plugin::Info();
    plugin::GetAbout();
    plugin::GetOptions();
    plugin::Destroy();
    plugin::SetStackOffset(0);
    return std::exchange(host.calls, {});
  }
};

TEST_P(Stack, EveryAnswerIsTheSameAtEveryAlignment) {
  const Transcript aligned = Run(0);
  const Transcript shifted = Run(GetParam());
  EXPECT_EQ(shifted, aligned);
  const auto answer = std::find_if(aligned.begin(), aligned.end(), [](const HostCall& call) {
    return call.name == "HostSetResult" && call.args[0].starts_with(MirrorTarget('c'));
  });
  EXPECT_NE(answer, aligned.end()) << "the job ended without its direct link";
}

INSTANTIATE_TEST_SUITE_P(Offsets, Stack, testing::Values(4u, 8u, 12u),
                         [](const auto& row) { return "By" + std::to_string(row.param); });

#if defined(ZT_TEST_STDCALL)
// The caller that every export call goes through on the 32-bit build, held to what it promises.
uintptr_t g_stackAtCall = 0;
void __stdcall TakesTwo(uint32_t, uint32_t) {
  // The frame pointer sits 4 bytes below the return address, which sits 4 below the caller's top.
  g_stackAtCall = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + 8;
}
void __cdecl LeavesItsArguments(uint32_t, uint32_t) {}

TEST(StackCaller, CountsTheBytesTheCalleeRemovedAndAlignsAsAsked) {
  const uint32_t words[] = {1, 2};
  for (uint32_t offset : {0u, 4u, 8u, 12u}) {
    EXPECT_EQ(zt_call_stdcall(reinterpret_cast<const void*>(&TakesTwo), words, 2, offset), 8u);
    EXPECT_EQ(g_stackAtCall % 16, offset);
  }
  EXPECT_EQ(zt_call_stdcall(reinterpret_cast<const void*>(&LeavesItsArguments), words, 2, 0), 0u);
}
#endif

}  // namespace
}  // namespace zelvo::test
