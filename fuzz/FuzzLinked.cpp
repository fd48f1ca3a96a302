// The fuzz targets drive the plug-in's code linked in.
#include "FuzzHost.h"

namespace zelvo::fuzz {

const hostkit::ExportTable& Plugin() { return hostkit::LinkedExports(); }

}  // namespace zelvo::fuzz
