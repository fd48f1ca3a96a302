#include "HttpArchive.h"

namespace zelvo::host {

void UseArchive(const std::string&, const std::string&) {}
std::optional<std::string> SaveRecording() { return std::nullopt; }

}  // namespace zelvo::host
