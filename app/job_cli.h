#pragma once
#include <QString>
#include <optional>

// gathro --start and --resume: a whole job without a window, under QCoreApplication.
// Messages and progress go to standard error. Returns the exit code.
#include "app/crawl.h"

namespace JobCli {
enum class Mode { Start, Resume };
// 0: the walk ended (finished, or stopped by the user); 1: a file or a setting stopped it;
// 3: a new job whose root page could not be fetched (no answer, or an error status).
int ExitCode(const Crawler::Result &result);
int Run(Mode mode, const std::optional<QString> &rootUrl);
} // namespace JobCli
