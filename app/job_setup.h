#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Getting the folder's files ready for a job, for the main window and the command line
// alike. Each step returns what the user must be told, in order; ok false means the job
// cannot go on.
namespace JobSetup {

struct Step
{
    bool ok = true;
    QStringList messages;
};

// The lists of lst/ (created when missing), the rule window's sample page and the state
// of the link table. With loadSettings, also lst/opt.lst into Opt(), with its warnings.
Step LoadWorkspace(bool loadSettings);

// How the caller loads the workspace and the settings; returns what to tell the user.
using Reload = std::function<QStringList()>;

// A new job: saves the live settings, reloads the workspace, empties the queue file and
// seeds the link table with the root URL.
Step PrepareStart(const Reload &reload);

// Going on with the job lst/ holds, with the settings of lst/opt.lst: nothing is emptied
// or seeded; the queue file is made ready to take more entries.
Step PrepareResume(const Reload &reload);

} // namespace JobSetup
