// The answers to the service's password and captcha challenges.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "LinkNormalise.h"
#include "PageMarkers.h"

namespace zelvo {

// A job that ends here, with the answer to give or without one.
struct JobEnd {
  std::optional<std::string> answer;
};

// Posts the answer to the challenge that the page shows: the captcha (with the password when the
// page also asks for one), else the password. Yields the page the service returned once it
// accepted the answer, or the end of the job.
std::variant<ScannedPage, JobEnd> SubmitChallenge(const NormalisedLink& link, bool captcha, bool password);

}  // namespace zelvo
