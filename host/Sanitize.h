// A copy of an HTTP archive that can be attached to a bug report: without the password, the
// captcha answers, the cookies and the downloaded file, and still replaying to the same answer.
#pragma once

#include <string>
#include <vector>

namespace zelvo::host {

// Writes the sanitized copy of the archive `in` to `out` (whole or not at all, readable by its
// owner alone) and returns a line for each thing it removed. A Failure says why it could not:
// `in` cannot be read as an archive, or `out` is not a file, or is `in` itself.
std::vector<std::string> SanitizeArchive(const std::string& in, const std::string& out);

}  // namespace zelvo::host
