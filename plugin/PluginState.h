// Every value the plug-in keeps between calls, process-wide. Loading the library gives each its
// starting value; PlgInit sets the first two, PlgDestroy keeps them all.
#pragma once

#include <string>

namespace zelvo {

extern bool DebugMode;         // mode 1 of PlgInit: debug lines, page copies, the error hook
extern std::string PluginDir;  // the plug-in's folder as a prefix: file names are appended to it
extern std::string LastReply;  // the last text delivered to ReplyCallback
// The file name that the last resolved page showed; PlgOnSuccess proposes it later, and a page
// without a name answers with the one before.
extern std::string CurrentFileName;

}  // namespace zelvo
