// The one rule for the paths that cross between zelvo-host and the plug-in. A path that the
// plug-in names is translated (a Windows path, for the DLL under Wine) and then held to its folders
// before anything there is opened or looked at; a path of this machine that the plug-in is given
// is translated the other way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "PathArguments.h"

namespace zelvo::host {

// The folders the plug-in's files may be in: it writes in its own, and reads there and in the
// download folder (empty when there is none). Both exist. `windowsPaths`: the plug-in is the DLL.
void ConfigurePluginPaths(const std::string& pluginFolder, const std::string& downloadFolder,
                          bool windowsPaths);

// A path that the plug-in named (Windows-1251), as this machine's real path (UTF-8), where the
// plug-in may use it that way; else nothing, after one line that says so. The line is the same whether or
// not a file is there: a refusal tells the plug-in nothing about the user's files.
std::optional<std::string> PluginPath(std::string_view ansi, hostkit::PathUse use);

// A path that the plug-in proposed for a file, translated only: nothing is opened there, since
// only its final name is used. Nothing, after one line, when it has no translation.
std::optional<std::string> ProposedPath(std::string_view ansi);

// A path of this machine (UTF-8) as the plug-in names it (Windows-1251); throws a Failure that
// names `what` when the plug-in would read it as another path.
std::string PathForPlugin(const std::string& path, const std::string& what);

// Why a folder of this machine cannot be given to the plug-in, or nothing: a Windows path cannot
// hold a backslash, and the DLL would name another folder. Asked before the job.
std::optional<std::string> FolderProblem(bool windowsPaths, const std::string& folder);

}  // namespace zelvo::host
