// For hosts of the plug-in: the texts of its calls that name a file of the host's, by entry, and
// where in the text the path stands. A host opens or looks at nothing such a text names before
// its own rule for the plug-in's paths has passed it; a bridge that carries the calls elsewhere
// carries these texts as they are.
#pragma once

#include <string_view>

#include "Entries.h"

namespace zelvo::hostkit {

enum class PathUse { kRead, kWrite };
// Where the path stands in the entry's first argument.
enum class PathPlace {
  kWhole,
  kAfterLastBar,    // "address|path": the plug-in appends the path, and the address may hold a "|"
  kBeforeFirstBar,  // "path|question"
};

struct PathArgument {
  Entry entry;
  PathPlace place;
  PathUse use;
};

// PlgOnSuccess's answer through HostSetResult is a path too: the host takes its final name alone
// and opens nothing there.
inline constexpr PathArgument kPathArguments[] = {
    {kEntryHostGetPage, PathPlace::kAfterLastBar, PathUse::kWrite},
    {kEntryHostSaveFile, PathPlace::kWhole, PathUse::kWrite},
    {kEntryShowHAWindow, PathPlace::kBeforeFirstBar, PathUse::kRead},
    {kEntryGetPicSize, PathPlace::kWhole, PathUse::kRead},
    {kEntryPicToArr, PathPlace::kWhole, PathUse::kRead},
    {kEntryArrToPic, PathPlace::kWhole, PathUse::kWrite},
};

// The entry's row; every entry that a host serves with a file has one.
constexpr const PathArgument& PathArgumentOf(Entry entry) {
  for (const PathArgument& argument : kPathArguments)
    if (argument.entry == entry) return argument;
  throw "the entry takes no path";  // at compile time only: every caller names a listed entry
}

// The text around its path: before + path + after is the text. `names` is false for a text in
// which the entry's form has no path (HostGetPage's plain page request).
struct PathParts {
  std::string_view before, path, after;
  bool names = true;
};

inline PathParts PartPath(PathPlace place, std::string_view text) {
  switch (place) {
    case PathPlace::kWhole:
      return {{}, text, {}};
    case PathPlace::kAfterLastBar: {
      const std::size_t bar = text.rfind('|');
      if (bar == std::string_view::npos) return {text, {}, {}, false};
      return {text.substr(0, bar + 1), text.substr(bar + 1), {}};
    }
    case PathPlace::kBeforeFirstBar: {
      const std::size_t bar = text.find('|');
      if (bar == std::string_view::npos) return {{}, text, {}};
      return {{}, text.substr(0, bar), text.substr(bar)};
    }
  }
  return {text, {}, {}, false};
}

}  // namespace zelvo::hostkit
