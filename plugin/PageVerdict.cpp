/*
 * Turns one scan's marker hits into the verdict that ends a job, checking in a fixed order where
 * the first match wins: a server error text, then the deleted, not-found, internal-error and
 * blocked markers.
 */
#include "PageVerdict.h"

#include "BaseUtils/Cp1251.h"
#include "BaseUtils/ServerError.h"
#include "BaseUtils/Text.h"
#include "PageMarkers.h"

namespace zelvo {

std::optional<Verdict> PageVerdict(const MarkerHits& hits) {
  // Any server error text outranks every marker and is answered after a leading "%".
  if (std::string message = ServerErrorText(hits); !message.empty())
    return Verdict{VerdictKind::kServerError, Concat("%", message)};
  if (hits.Found(mark::kDeleted)) return Verdict{VerdictKind::kDeleted, "%deleted%"};
  if (hits.Found(mark::kNotFound)) return Verdict{VerdictKind::kNotFound, "%notfound%"};
  if (hits.Found(mark::kInternalError))
    return Verdict{VerdictKind::kInternalError, std::string("%Внутренняя ошибка сервиса."_ansi)};
  // A blocked file is gone for the user as a deleted one is.
  if (hits.Found(mark::kBlocked)) return Verdict{VerdictKind::kBlocked, "%deleted%"};
  return std::nullopt;
}

}  // namespace zelvo
