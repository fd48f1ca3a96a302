// zelvo-host's reading of an HTTP archive for --replay, with the input as the file: it is read or
// refused with an ArchiveError, never otherwise; and what it reads, written as this host records
// and read again, gives the same exchanges, bodies byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "HarFormat.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo::host;
  Archive archive;
  try {
    archive = ReadHar(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const ArchiveError&) {
    return 0;
  }
  const Archive again = ReadHar(HarText(archive));
  Require(again.exchanges.size() == archive.exchanges.size(), "as many exchanges");
  for (std::size_t i = 0; i < archive.exchanges.size(); ++i) {
    const Exchange& before = archive.exchanges[i];
    const Exchange& after = again.exchanges[i];
    Require(after.method == before.method && after.status == before.status, "the same request and status");
    Require(!before.bodyKept || after.body == before.body, "the same body");
  }
  Require(again.captchaAnswers == archive.captchaAnswers, "the same captcha answers");
  return 0;
}
