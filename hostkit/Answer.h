// For hosts of the plug-in: what an answer of PlgGetDirectLink says, in the forms that the ABI
// header documents: "ADDRESS#/NAME|0|1" or "%FAILURE".
#pragma once

#include <string>
#include <string_view>

namespace zelvo::hostkit {

struct Answer {
  enum Kind { kDirectLink, kFailure, kUnknown };
  Kind kind = kUnknown;
  std::string address;  // a direct link's
  std::string name;     // a direct link's file name, possibly empty
  std::string failure;  // a failure's text, after the "%"
};

inline Answer ParseAnswer(std::string_view text) {
  constexpr std::string_view kFields = "|0|1";
  Answer answer;
  if (text.starts_with('%')) {
    answer.kind = Answer::kFailure;
    answer.failure = text.substr(1);
    return answer;
  }
  // The name is one plain component: the last "#/" begins it.
  const std::size_t name = text.rfind("#/");
  if (name == std::string_view::npos || name == 0 || !text.ends_with(kFields) ||
      name + 2 > text.size() - kFields.size())
    return answer;
  answer.kind = Answer::kDirectLink;
  answer.address = text.substr(0, name);
  answer.name = text.substr(name + 2, text.size() - kFields.size() - name - 2);
  return answer;
}

}  // namespace zelvo::hostkit
