// Every temporary file alive in zelvo-host, so that whatever ends the run removes it: the end of
// main or exit (an atexit handler), or SIGINT, SIGTERM or SIGHUP, after which the signal is raised
// again so that the exit status stays true; a native plug-in's crash (SIGSEGV and its kind) too,
// unless a sanitizer or debugger handles it. A signal that was ignored when zelvo-host started
// (nohup, a background job) stays ignored.
#pragma once

#include <string>

namespace zelvo::host::tempfiles {

// mkstemp on the pattern (ending in "XXXXXX"), which becomes the file's path. The file is in the
// registry before any of those signals can arrive. The descriptor, or -1 with errno set.
int Create(std::string& pattern);

// The file holds a finished download: whatever ends the run, it is not removed but takes the
// name (a path), unless that is taken; then it stays under its own.
void KeepAs(const std::string& path, const std::string& name);

// The file has moved or gone: it is no longer removed at the end.
void Forget(const std::string& path);

}  // namespace zelvo::host::tempfiles
