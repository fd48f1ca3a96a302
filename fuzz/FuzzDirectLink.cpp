// PlgGetDirectLink with a fuzzed link and every host reply fuzzed: pages, post replies, the
// captcha description, option values, the location and the prompt answers.
// Input parts: flags (byte 0: bit 0 debug mode, bit 1 a captcha picture on disk), the link,
// then the replies in the order the services ask for them.
#include <cstdio>
#include <fstream>

#include "Answer.h"
#include "FuzzHost.h"

namespace zelvo::fuzz {
namespace {

void CheckAnswer(const std::string& text, const Record& record) {
  const hostkit::Answer answer = hostkit::ParseAnswer(text);
  if (answer.kind == hostkit::Answer::kFailure) return;
  // A success answer: the direct link as GetLocation reported it, "#/", a plain name, "|0|1".
  Require(answer.kind == hostkit::Answer::kDirectLink, "a success answer is ADDRESS#/NAME|0|1", text);
  Require(!record.lastLocation.empty() && answer.address == record.lastLocation,
          "the direct link is the reported location", text);
  Require(answer.name.find_first_of("|\\/:*?\"<>") == std::string::npos, "the name is one plain component",
          text);
}

}  // namespace
}  // namespace zelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo::fuzz;
  const std::vector<std::string> parts = SplitInput(data, size);
  const unsigned flags = FlagsOf(parts);
  const std::string link = Part(parts, 1);

  const std::string folder = ScratchFolder();
  const std::string picture = folder + "ZelvoDisk.gif";
  if (flags & 2u)
    std::ofstream(picture) << "GIF89a";
  else
    std::remove(picture.c_str());

  Play(parts, 2);
  InitPlugin(flags & 1u, folder);
  Recorded() = Record{};
  Plugin().PlgGetDirectLink(link.c_str());
  const Record& record = Recorded();
  Require(record.answers.size() <= 1, "at most one answer per job");
  if (!record.answers.empty()) CheckAnswer(record.answers[0], record);
  RequireSilenceAfterDestroy();
  return 0;
}
