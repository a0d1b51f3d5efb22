#pragma once
#include <QString>
#include <optional>

// gathro --start and --resume: a whole job without a window, under QCoreApplication.
// Messages and progress go to standard error. Returns the exit code.
namespace JobCli {
enum class Mode { Start, Resume };
int Run(Mode mode, const std::optional<QString> &rootUrl);
} // namespace JobCli
