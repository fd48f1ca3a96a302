// Which addresses zelvo-host reaches: http and https only, and with --service-at only the
// service's hosts, on any port, all sent to the emulator's loopback address. The command line
// checks a job's link with the same reading of an address.
#pragma once

#include <string>

namespace zelvo::host {

// Whether libcurl can read the text as an address at all (any scheme).
bool IsAddress(const std::string& address);

// Whether the address is an http or https address.
bool IsWebAddress(const std::string& address);

// Whether the address is an http or https address on one of the service's hosts (the site or
// its legacy name, with the mirrors too when `mirrors` is set).
bool OnServiceHosts(const std::string& address, bool mirrors);

// The same address with the scheme http: the emulator speaks plain http only.
std::string AsPlainHttp(const std::string& address);

// A Location header's target read against the address of the request that brought it, so that
// "/f/x/file.bin" becomes a whole address. An absolute one stays as it is, and one that cannot be
// read is handed on unchanged (it is refused when fetched).
std::string ResolvedLocation(const std::string& request, const std::string& location);

// The address as it goes on the wire, to tell whether two name the same resource: scheme and
// host in lower case, no default port, no fragment, other bytes than ASCII percent-encoded. The
// text itself when libcurl cannot read it.
std::string ComparableAddress(const std::string& address);

// Why the text cannot stand for --service-at's loopback HOST:PORT, or empty: the host is an
// address of 127.0.0.0/8 or [::1], the port 1 to 65535.
std::string CheckLoopbackAddress(const std::string& value);

}  // namespace zelvo::host
