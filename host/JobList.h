// resolve's jobs, one after another through one loaded plug-in, as the download manager runs its
// list: each job's lines, the report, the file of links done, the retries and the summary.
#pragma once

#include <string>

#include "Commands.h"

namespace zelvo::host {

// Runs every link of the settings as a job; the exit status of the list (CommandLine.cpp's help
// gives the rule). With one link, a failure the job throws ends the run as before.
int RunList(const Job& job);

}  // namespace zelvo::host
