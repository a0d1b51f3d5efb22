/*
 * Runs the gathro command. It turns the arguments into one Command, enters a work folder when one
 * was asked for, and then runs the chosen mode. Parse rewrites "--option=value" pairs and reads
 * the options from left to right. It refuses options that do not belong together and returns an
 * exit code only when it stops. Modes that need Qt get a QCoreApplication that lives for the whole
 * call, while help and version need none. With no mode, RunWindowProgram replaces this process
 * with the separate window program.
 */
#include "app/job_cli.h"
#include "app/leak_check.h"
#include "app/export_aria2.h"
#include "app/stop_signals.h"
#include "rules/rule_cli.h"
#include "rules/rip_model.h"
#include "settings/options.h"
#include "util/lib_string.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <optional>

namespace {

// Printed as it stands to standard output for --help, and only there; a usage error prints a
// pointer to it instead.
const char Usage[] =
    "Usage: gathro [OPTION]\n"
    "Harvests links from Japanese web pages, level by level from one root URL, and writes\n"
    "the download targets into a queue file in lst/ under the current directory.\n"
    "\n"
    "  (no option)            open the main window\n"
    "  --start [ROOT_URL]     run a whole job without asking, then exit; ROOT_URL first\n"
    "                         replaces the saved root URL. Works without a display.\n"
    "  --resume               go on with the job that lst/ holds, stopped half-way: walk\n"
    "                         the link table's unvisited records and append to the queue\n"
    "                         file; lst/opt.lst supplies the root URL and every option\n"
    "                         (no ROOT_URL)\n"
    "  --rule RULE [--url PAGE_URL] [--out FILE]\n"
    "                         run one extraction rule on the page bytes read from standard\n"
    "                         input; print the output box on standard output and the three\n"
    "                         status panels on standard error\n"
    "  --export-aria2 [QUEUE_FILE] [--dir BASE]\n"
    "                         write the queue file as an aria2 input file on standard output\n"
    "  --folder DIR           work in DIR (made when missing) instead of the current\n"
    "                         directory: the lists are DIR/lst/\n"
    "  --default-folder       work in gathro/ in your documents folder (made when missing),\n"
    "                         as the desktop menu starts gathro\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "A job (--start, --resume) reports its progress and, at its end, a summary on standard\n"
    "error; every page's outcome and every link's fate go into lst/log.lst. Exit codes:\n"
    "  0    the walk ended\n"
    "  1    no job to resume, or a file or setting stopped the walk\n"
    "  2    the command line or the rule is not usable\n"
    "  3    a new job whose root page could not be fetched (no answer, not a URL, or an\n"
    "       error status such as 404)\n"
    "  128+N  stopped by signal N (SIGTERM, SIGINT, SIGHUP close it as its window would be\n"
    "       closed, leaving the page in progress unvisited; --resume finishes it)\n"
    "Settings beyond lst/opt.lst are read from lst/gathro.ini, section [job]: fetch_ahead,\n"
    "per_host, robots, delay_ms, proxy, harvest (rules or html), keep_window_open.\n";

// Holds what the command line asked for, as Parse fills it. The optional members tell an option
// never given apart from one given with a value: an absent rootUrl leaves the saved root URL
// alone, while --start with a URL replaces it.
struct Command
{
    // Window when no mode option appears. Each mode option overwrites it, so the last one decides:
    // "--help --start" runs a job.
    enum Kind { Window, Start, Resume, Rule, ExportAria2, Help, Version } kind = Window;
    std::optional<QString> rootUrl;
    QString rule;
    std::optional<QString> pageUrl;
    std::optional<QString> outFile;
    std::optional<QString> queueFile;
    std::optional<QString> baseDir;
    std::optional<QString> folder;   // where to work instead of the current directory
};

// Prints the message with a hint to --help on standard error and gives exit code 2, which Parse
// passes on unchanged.
int UsageError(const QString &message)
{
    std::fprintf(stderr, "gathro: %s\nTry 'gathro --help' for more information.\n", message.toLocal8Bit().constData());
    return 2;
}

// Returns the exit code when the arguments are unusable, or -1.
int Parse(const QStringList &input, Command &cmd)
{
    // "--option=value" is the same as "--option value".
    QStringList args;
    // Only an argument that starts with "--" and has at least one name character before its "=" is
    // split. "--dir=/srv/x" becomes "--dir" and "/srv/x", while "--=x", "-h=1" or a bare URL
    // holding "=" stay whole. The program name at index 0 is copied too and skipped by the loop
    // below.
    for (const QString &a : input) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (a.startsWith(QLatin1String("--")) && eq > 2) {
            args << a.left(eq) << a.mid(eq + 1);
        } else {
            args << a;
        }
    }
    // The value is the next argument unless there is none or it starts with "--". In that case the
    // usage error is printed here and the caller returns 2; on success the caller steps i past the
    // value.
    auto needValue = [&](qsizetype i, const QString &option, QString &value) {
        if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--"))) {
            UsageError(QStringLiteral("option %1 needs a value").arg(option));
            return false;
        }
        value = args.at(i + 1);
        return true;
    };
    // Kept apart from kind, which remembers only the last mode, so that both given in either order
    // are refused after the loop.
    bool startAsked = false;
    bool resumeAsked = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        QString value;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cmd.kind = Command::Help;
        } else if (a == QLatin1String("--version")) {
            cmd.kind = Command::Version;
        } else if (a == QLatin1String("--start")) {
            cmd.kind = Command::Start;
            startAsked = true;
            // The root URL is taken only when the next argument is no option, so "--start --folder
            // d" runs with the saved root URL.
            if (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--")))
                cmd.rootUrl = args.at(++i);
        } else if (a == QLatin1String("--resume")) {
            cmd.kind = Command::Resume;
            resumeAsked = true;
            // A following non-option is refused here rather than left to the unexpected-argument
            // branch, so that the message says why.
            if (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--"))) {
                return UsageError(QStringLiteral("--resume takes no ROOT_URL: the job goes on with the root URL "
                                                 "and options of lst/opt.lst (use --start ROOT_URL for a new job)"));
            }
        } else if (a == QLatin1String("--rule")) {
            if (!needValue(i, a, value))
                return 2;
            cmd.kind = Command::Rule;
            cmd.rule = value;
            ++i;
        } else if (a == QLatin1String("--url")) {
            if (!needValue(i, a, value))
                return 2;
            cmd.pageUrl = value;
            ++i;
        } else if (a == QLatin1String("--out")) {
            if (!needValue(i, a, value))
                return 2;
            cmd.outFile = value;
            ++i;
        } else if (a == QLatin1String("--export-aria2")) {
            cmd.kind = Command::ExportAria2;
            // Also optional: without a file name, queueFile stays empty and RunExportAria2 gets no
            // file.
            if (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--")))
                cmd.queueFile = args.at(++i);
        } else if (a == QLatin1String("--dir")) {
            if (!needValue(i, a, value))
                return 2;
            cmd.baseDir = value;
            ++i;
        } else if (a == QLatin1String("--folder")) {
            if (!needValue(i, a, value))
                return 2;
            // Both --folder and --default-folder fill this one member, so any second one, of
            // either kind, is refused.
            if (cmd.folder)
                return UsageError(QStringLiteral("one folder at a time: --folder or --default-folder, once"));
            cmd.folder = value;
            ++i;
        } else if (a == QLatin1String("--default-folder")) {
            if (cmd.folder)
                return UsageError(QStringLiteral("one folder at a time: --folder or --default-folder, once"));
            cmd.folder = Paths::DefaultWorkFolder();
        } else if (a.startsWith(QLatin1Char('-'))) {
            return UsageError(QStringLiteral("unknown option %1").arg(a));
        } else {
            return UsageError(QStringLiteral("unexpected argument %1").arg(a));
        }
    }
    if (startAsked && resumeAsked)
        return UsageError(QStringLiteral("--start and --resume do not go together: a new job, or the stopped one"));
    // Checked after the loop, because these options may come before or after their mode; "--url U
    // --rule R" is accepted.
    const bool ruleOptions = cmd.pageUrl || cmd.outFile;
    if (ruleOptions && cmd.kind != Command::Rule)
        return UsageError(QStringLiteral("--url and --out belong with --rule"));
    if (cmd.baseDir && cmd.kind != Command::ExportAria2)
        return UsageError(QStringLiteral("--dir belongs with --export-aria2"));
    return -1;
}

// The window program: beside this one in a build folder, in libexec when installed.
int RunWindowProgram(char *argv[])
{
    // Finds the directory of the running binary from the /proc/self/exe link (Linux) rather than
    // argv[0]. It therefore holds when gathro was found on PATH or started through a symlink.
    const QFileInfo self(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    const QString dir = self.absolutePath();
    // Tried in order: first the neighbour in a build folder, then the installed place given at
    // build time. The first executable one is run.
    for (const QString &candidate : {dir + QStringLiteral("/gathro-window"),
                                     QDir::cleanPath(dir + QStringLiteral("/" GATHRO_WINDOW_FROM_BIN))}) {
        if (!QFileInfo(candidate).isExecutable())
            continue;
        const QByteArray path = QFile::encodeName(candidate);
        // The window program sees its own path as argv[0], and the rest of argv is handed on
        // unchanged. path lives until execv in this scope.
        argv[0] = const_cast<char *>(path.constData());
        ::execv(path.constData(), argv);
        // execv returns only on failure, so reaching this line means the candidate could not be
        // run; the next candidate is not tried.
        std::fprintf(stderr, "gathro: %s: %s\n", path.constData(), std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "gathro: the window program gathro-window is not installed beside %s\n",
                 QFile::encodeName(dir).constData());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    LeaveLeakChecksToTheTests();
    QStringList args;
    // Decoded with the locale's encoding, as the shell passed the bytes.
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    Command cmd;
    // -1 means go on. A value of 0 or more is the exit code, with the error already printed.
    if (const int rc = Parse(args, cmd); rc >= 0)
        return rc;

    // Help and version run wherever gathro was called, so they never create or enter a folder.
    if (cmd.folder && cmd.kind != Command::Help && cmd.kind != Command::Version) {
        // Files named on the command line stay where they were named.
        for (std::optional<QString> *file : {&cmd.outFile, &cmd.queueFile}) {
            // Made absolute against the current directory as it still is, since the work folder is
            // entered only below. An empty value stays empty rather than becoming the directory's
            // own path.
            if (*file && !file->value().isEmpty())
                **file = QFileInfo(file->value()).absoluteFilePath();
        }
        QString error;
        if (!Paths::EnterWorkFolder(*cmd.folder, &error)) {
            std::fprintf(stderr, "gathro: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }

    switch (cmd.kind) {
    case Command::Help:
        std::fputs(Usage, stdout);
        return 0;
    case Command::Version:
        std::printf("gathro %s\n", GATHRO_VERSION);
        return 0;
    case Command::Rule: {
        // Each mode builds its QCoreApplication inside its own case, so the application lives
        // through the whole run, and the window case builds none before execv.
        QCoreApplication app(argc, argv);
        QFile in;
        QFile out;
        QFile err;
        // The rule command writes through QFile wrappers of the standard streams. If any one of
        // them cannot be opened, the exit code is 2.
        if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly)
            || !err.open(stderr, QIODevice::WriteOnly))
            return 2;
        return RuleCli::RunRuleCommand(cmd.rule, cmd.pageUrl, cmd.outFile, in, out, err);
    }
    case Command::ExportAria2: {
        QCoreApplication app(argc, argv);
        return RunExportAria2(cmd.queueFile, cmd.baseDir);
    }
    case Command::Start:
    case Command::Resume: {
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("gathro"));
        return JobCli::Run(cmd.kind == Command::Start ? JobCli::Mode::Start : JobCli::Mode::Resume, cmd.rootUrl);
    }
    case Command::Window:
        break;
    }
    // The windows are a program of their own, so that the command-line modes start
    // without loading the widget libraries.
    return RunWindowProgram(argv);
}
