// zelvo-host's reading of addresses: what --service-at takes, where a redirect leads, and which
// addresses it fetches at all.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "AddressPolicy.h"
#include "ServiceConfig.h"

namespace zelvo::host {
namespace {

// A std::string copy of kServiceHost, so that the cases below can join it to other text with +.
const std::string kSite(kServiceHost);

TEST(CheckLoopbackAddress, TakesOnlyALoopbackAddressAndAPort) {
  const std::pair<std::string, bool> cases[] = {
      {"127.0.0.1:8080", true},
      {"127.1.2.3:1", true},
      {"127.0.0.1:65535", true},
      {"[::1]:8080", true},
      {"[0:0:0:0:0:0:0:1]:80", true},
      {"127.0.0.1:0", false},
      {"127.0.0.1:65536", false},
      {"127.0.0.1", false},
      {"127.0.0.1:", false},
      {"127.0.0.1:80x", false},
      {"http://127.0.0.1:8080", false},
      {"127.0.0.1:8080/", false},
      {"127.1:8080", false},  // inet_aton would read it; a reader of the line might not
      {"10.0.0.1:8080", false},
      {"0.0.0.0:8080", false},
      {"[::2]:8080", false},
      {"[::ffff:127.0.0.1]:8080", false},
      {"::1:8080", false},
      {"localhost:8080", false},
      {kSite + ":8080", false},
      {":8080", false},
  };
  // An empty answer from CheckLoopbackAddress counts as taken; the value is streamed so that a
  // failure names its case.
  for (const auto& [value, taken] : cases) EXPECT_EQ(CheckLoopbackAddress(value).empty(), taken) << value;
}

TEST(ResolvedLocation, ReadsARelativeTargetAgainstTheRequest) {
  const std::string request = "http://" + kSite + ":8080/disk/start/a/public/file.bin?x=1";
  // For example, "../other.bin" against /disk/start/a/public/file.bin drops file.bin and public,
  // which gives /disk/start/a/other.bin, while "?y=2" keeps the path and swaps only the query.
  const std::pair<std::string, std::string> cases[] = {
      {"/f/x/file.bin", "http://" + kSite + ":8080/f/x/file.bin"},
      {"file.bin", "http://" + kSite + ":8080/disk/start/a/public/file.bin"},
      {"../other.bin", "http://" + kSite + ":8080/disk/start/a/other.bin"},
      {"?y=2", "http://" + kSite + ":8080/disk/start/a/public/file.bin?y=2"},
      {"//a-" + kSite + "/f/x/file.bin", "http://a-" + kSite + "/f/x/file.bin"},
      // Whole addresses, and ones that cannot be read, stay exactly as they came.
      {"http://a-" + kSite + "/f/x/file.bin", "http://a-" + kSite + "/f/x/file.bin"},
      {"HTTP://A-" + kSite + "/f/x/file.bin", "HTTP://A-" + kSite + "/f/x/file.bin"},
      {"file:///etc/hostname", "file:///etc/hostname"},
      {"http://a-" + kSite + ":99999/f", "http://a-" + kSite + ":99999/f"},
      {"/f/\x1b]0;x\x07", "/f/\x1b]0;x\x07"},
      {"", ""},
  };
  for (const auto& [location, resolved] : cases)
    EXPECT_EQ(ResolvedLocation(request, location), resolved) << location;
}

TEST(AddressPolicy, TellsUnreadableFromOtherSchemesAndKeepsToTheServiceHosts) {
  // Port 99999 makes an address unreadable, so IsAddress is false, while a file: address is an
  // address but not a web one.
  EXPECT_FALSE(IsAddress("http://a-" + kSite + ":99999/f"));
  EXPECT_FALSE(IsAddress("/f/x/file.bin"));
  EXPECT_TRUE(IsAddress("file:///etc/hostname"));
  EXPECT_FALSE(IsWebAddress("file:///etc/hostname"));
  EXPECT_TRUE(OnServiceHosts("https://" + kSite + ":8443/disk/public.html", false));
  // Only with the second argument true does a host with a prefix before the site, such as b-,
  // count.
  EXPECT_TRUE(OnServiceHosts("http://b-" + kSite + ":9999/f/x", true));
  EXPECT_FALSE(OnServiceHosts("http://b-" + kSite + ":9999/f/x", false));
  // The site here is only the user part before @, and the host is elsewhere.invalid, so the check
  // fails.
  EXPECT_FALSE(OnServiceHosts("http://" + kSite + "@elsewhere.invalid/", true));
  // Only the scheme changes, and the port and path stay; a plain http address comes back as it
  // was.
  EXPECT_EQ(AsPlainHttp("https://" + kSite + ":8443/disk/public.html"),
            "http://" + kSite + ":8443/disk/public.html");
  EXPECT_EQ(AsPlainHttp("http://" + kSite + "/disk/public.html"), "http://" + kSite + "/disk/public.html");
}

}  // namespace
}  // namespace zelvo::host
