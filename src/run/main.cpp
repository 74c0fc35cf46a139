// pointside: reads two probe points ("polygon.sol") and a directed segment
// ("original.sol") from the current directory and writes on which side of the
// segment each point lies ("mertol.sol").  A command line that is exactly one
// request (--help, --version, --explain ADDRESS) is answered instead, before
// any start-up and without touching a file; --audit sets the case's exact
// side values beside the run's, and --svg draws the case, touching no file
// either; --batch (with
// --jobs N, --audit) runs the program in each directory named on standard
// input; any other is ignored.
#include <optional>

#include "run/batch.h"
#include "run/commandline.h"
#include "run/program.h"

int main(int argc, char** argv) {
  if (std::optional<int> status = pointside::AnswerRequest(argc, argv)) return *status;
  if (const pointside::AuditShows shows = pointside::AuditRequest(argc, argv); shows != pointside::AuditShows::kNothing)
    pointside::RunAudit(pointside::SystemPlatformSettings(), shows);
  const pointside::BatchRequest batch = pointside::ParseBatchRequest(argc, argv);
  if (batch.status != 0) return batch.status;
  if (batch.batch) pointside::RunBatch(pointside::SystemPlatformSettings(), batch.jobs, batch.progress, batch.audit);
  pointside::RunProgram(pointside::SystemPlatformSettings());
}
