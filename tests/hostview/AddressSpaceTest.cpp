// The shipped DLL running out of its 32-bit address space in the middle of a job. The DLL has
// its own C++ runtime, so the test program's failing allocator cannot reach it; the address
// space is made short instead. The call must end without an answer and without a further host
// call, and the next call must work.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "Pages.h"
#include "PluginUnderTest.h"
#include "ServiceTable.h"
#include "Site.h"

namespace zelvo::test {
namespace {

// What is left free: one run of this many bytes. The page fits it once, not twice.
constexpr std::size_t kLeftFree = std::size_t{96} << 20;
constexpr std::size_t kPageBytes = std::size_t{64} << 20;

// The host records into fixed storage, so that it allocates nothing while space is short.
const char* g_calls[64];
int g_callCount = 0;
const char* g_page = "";
char g_answer[256];
const std::string kDirectLink = Site("http://c-{site}/f/4711/file");

void Note(const char* name) {
  if (g_callCount < 64) g_calls[g_callCount] = name;
  ++g_callCount;
}
void ZT_CALL GetPage(const char*, TReplyCallback reply) {
  Note("HostGetPage");
  reply(g_page);
}
void ZT_CALL Log(const char*) { Note("HostLog"); }
void ZT_CALL SetResult(const char* answer) {
  Note("HostSetResult");
  std::strncpy(g_answer, answer, sizeof g_answer - 1);
}
void ZT_CALL ModQuery(const char*) { Note("ModQuery"); }
void ZT_CALL GetOption(const char*, const char*, const char* defaultValue, TReplyCallback reply) {
  Note("GetOption");
  reply(defaultValue);
}
void ZT_CALL HTTPHead(const char*, TReplyCallback reply) {
  Note("HTTPHead");
  reply("");
}
void ZT_CALL GetLocation(TReplyCallback reply) {
  Note("GetLocation");
  reply(kDirectLink.c_str());
}
THostProc ZT_CALL GetProc(const char* name) {
  const hostkit::ServiceTable services = {
      .HTTPHead = &HTTPHead, .GetOption = &GetOption, .GetLocation = &GetLocation, .ModQuery = &ModQuery};
  return hostkit::LookupService(services, name);
}

// Reserves the whole free address space but one run of `keep` bytes (and scraps below 64 KiB).
std::vector<void*> ReserveAllBut(std::size_t keep) {
  void* kept = VirtualAlloc(nullptr, keep, MEM_RESERVE, PAGE_NOACCESS);
  std::vector<void*> blocks;
  blocks.reserve(4096);
  for (std::size_t size = std::size_t{1} << 30; size >= (std::size_t{64} << 10);) {
    void* block =
        blocks.size() < blocks.capacity() ? VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    if (block)
      blocks.push_back(block);
    else
      size /= 2;
  }
  if (kept) VirtualFree(kept, 0, MEM_RELEASE);
  return blocks;
}

void ReleaseAll(std::vector<void*>& blocks) {
  for (void* block : blocks) VirtualFree(block, 0, MEM_RELEASE);
  blocks.clear();
}

std::vector<std::string> Calls() {
  return std::vector<std::string>(g_calls, g_calls + std::min(g_callCount, 64));
}

TEST(AddressSpace, RunningOutInTheMiddleOfAJobEndsItQuietlyAndTheNextCallWorks) {
  plugin::LoadFresh();
  const std::string link = Site("http://{site}/disk/4711.html");
  const std::string small = pages::Public();
  std::string big =
      pages::Page(std::string(kPageBytes, 'x') + pages::NameBlock("big.bin") + pages::StartAnchor('c'));
  plugin::Init(&GetPage, nullptr, &Log, &GetProc, nullptr, &SetResult, 0, "");
  g_callCount = 0;

  std::vector<void*> reserved = ReserveAllBut(kLeftFree);
  g_page = big.c_str();
  plugin::GetDirectLink(link.c_str());
  const std::vector<std::string> failed = Calls();
  // Still short of space: a job of an ordinary page.
  g_callCount = 0;
  g_answer[0] = '\0';
  g_page = small.c_str();
  plugin::GetDirectLink(link.c_str());
  const std::vector<std::string> next = Calls();
  const std::string nextAnswer = g_answer;
  ReleaseAll(reserved);

  EXPECT_EQ(failed, (std::vector<std::string>{"HostLog", "ModQuery", "HostGetPage"}));
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.back(), "HostSetResult");
  EXPECT_EQ(nextAnswer, kDirectLink + "#/report.zip|0|1");

  // With the space back, the large page resolves.
  g_callCount = 0;
  g_page = big.c_str();
  plugin::GetDirectLink(link.c_str());
  EXPECT_EQ(std::string(g_answer), kDirectLink + "#/big.bin|0|1");
  plugin::Destroy();
}

}  // namespace
}  // namespace zelvo::test
