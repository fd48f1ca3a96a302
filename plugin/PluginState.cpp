/*
 * Defines the process-wide plug-in values with their starting values from library load.
 */
#include "PluginState.h"

namespace zelvo {

bool DebugMode = false;
std::string PluginDir;
std::string LastReply;
std::string CurrentFileName;

}  // namespace zelvo
