// The fuzz targets drive the plug-in's code linked in.
#include "FuzzHost.h"

namespace zelvo::fuzz {

const hostkit::ExportTable& Plugin() {
  static const hostkit::ExportTable linked = {&::PlgInit,     &::PlgDestroy,    &::PlgInfo,
                                              &::PlgGetAbout, &::PlgGetOptions, &::PlgGetDirectLink,
                                              &::PlgOnError,  &::PlgOnSuccess};
  return linked;
}

}  // namespace zelvo::fuzz
