// Which addresses zelvo-host reaches: http and https only, and with --service-at only the
// service's hosts. The command line checks a job's link with the same reading of an address.
#pragma once

#include <string>

namespace zelvo::host {

// Whether the address is an http or https address.
bool IsWebAddress(const std::string& address);

// Whether the address is an http or https address on one of the service's hosts (the site or
// its legacy name, with the mirrors too when `mirrors` is set).
bool OnServiceHosts(const std::string& address, bool mirrors);

}  // namespace zelvo::host
