// The pages that end a job by themselves, recognised from one scan of the page's markers; the
// job answers with the verdict, and the page inspector explains the same one.
#pragma once

#include <optional>
#include <string>

#include "BaseUtils/MarkerScan.h"

namespace zelvo {

enum class VerdictKind { kServerError, kDeleted, kNotFound, kInternalError, kBlocked };

struct Verdict {
  VerdictKind kind;
  std::string answer;  // in the ANSI code page, as the host receives it
};

// The verdict of a page scanned with kPageMarkers, if it ends the job by itself.
std::optional<Verdict> PageVerdict(const MarkerHits& hits);

}  // namespace zelvo
