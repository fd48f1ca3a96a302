// The exports linked into the test program, for the tests that also reach the plug-in's state.
#include "PluginState.h"
#include "PluginUnderTest.h"

namespace zelvo::test::plugin {

const ExportTable& Exports() { return hostkit::LinkedExports(); }

void LoadFresh() { ResetPluginState(); }

}  // namespace zelvo::test::plugin
