// The pages of a job: requests and posts through the host, their replies in the ANSI code page
// (a reply that declares UTF-8 is converted, in LastReply too), and copies of pages on disk.
#pragma once

#include <string>
#include <string_view>

namespace zelvo {

std::string GetPage(std::string_view request);
std::string PostPage(std::string_view address, std::string_view body);
void DumpPage(std::string_view path, std::string_view text);

// True when the reply declares UTF-8 (charset=utf-8, bare or quoted, in any letter case).
bool DeclaresUtf8(std::string_view reply);

}  // namespace zelvo
