// The exports linked into the test program, for the tests that also reach the plug-in's state.
#include "BaseUtils/Bridge.h"
#include "PluginState.h"
#include "PluginUnderTest.h"

namespace zelvo::test::plugin {

const ExportTable& Exports() { return hostkit::LinkedExports(); }

// What loading the library gives: no host, and every value at its start.
void LoadFresh() {
  UnbindHost();
  DebugMode = false;
  PluginDir.clear();
  LastReply.clear();
  CurrentFileName.clear();
}

}  // namespace zelvo::test::plugin
