/*
 * Runs one rule of the engine from the command line, with no window. Main reads --rule, --url and
 * --out, each given as "--name value" or "--name=value", and opens the standard streams so that
 * closing them leaves the process's handles open. RunRuleCommand then reads the --out file and the
 * page bytes from input and passes them, with the rule and URL, to Lib_ripHTML::RunRule. It writes
 * the result, then RipModel's three status panels. Exit code 2 marks bad arguments, an unreadable
 * --out file or an unknown rule.
 */
#include "rules/rule_cli.h"
#include "rules/lib_riphtml.h"
#include "rules/rip_model.h"

#include "fetch/lib_sjis.h"

#include <QFile>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace RuleCli {

namespace {

void Write(QIODevice &device, const QString &text)
{
    device.write(text.toUtf8());
}

const QString kUsage = u"usage: gathro --rule \"RULE\" [--url PAGE_URL] [--out FILE] < page.html\n"_s;

// Lists are CR LF lines; a file written on this platform ends its lines with LF alone.
QString CrLfLines(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // An LF gets a CR only when none comes before it, so "a\nb" becomes "a\r\nb" and "a\r\nb"
        // stays as it is.
        if (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))
            out += u'\r';
        out += c;
    }
    return out;
}

} // namespace

bool IsRuleCommand(int argc, char **argv)
{
    // The rule flag may stand anywhere after the program name, in either its separate or its "="
    // form.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rule") == 0 || std::strncmp(argv[i], "--rule=", 7) == 0)
            return true;
    }
    return false;
}

int RunRuleCommand(const QString &rule, std::optional<QString> pageUrl, std::optional<QString> outFile,
                   QIODevice &in, QIODevice &out, QIODevice &err)
{
    std::optional<QString> output;
    if (outFile) {
        QFile file(*outFile);
        if (!file.open(QIODevice::ReadOnly)) {
            Write(err, u"gathro: %1: %2\n"_s.arg(*outFile, file.errorString()));
            return 2;
        }
        // The file is read as UTF-8 and given CR LF lines before the engine takes it as the
        // existing output.
        output = CrLfLines(QString::fromUtf8(file.readAll()));
    }
    const QByteArray page = in.readAll();
    const QString result = Lib_ripHTML::RunRule(rule, pageUrl, Lib_sjis::ToSjis(page), output);
    Write(out, result);
    RipModel *model = RipModel::instance();
    // The panels go to err after the output, one line each, whether or not the rule was known.
    for (int panel = 1; panel <= 3; ++panel)
        Write(err, u"panel %1: %2\n"_s.arg(panel).arg(model->panel(panel)));
    if (!model->lastRuleKnown()) {
        // A script must not take the empty output of a misspelt rule for a page without matches.
        Write(err, u"gathro: no rule named %1\n"_s.arg(rule));
        return 2;
    }
    return 0;
}

int Main(const QStringList &arguments)
{
    std::optional<QString> rule;
    std::optional<QString> pageUrl;
    std::optional<QString> outFile;
    QFile err;
    // DontCloseHandle lets the QFile go out of scope without closing the process's stderr.
    err.open(stderr, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        std::optional<QString> *target = nullptr;
        // The name is the text before the first '='. "--url=a=b" gives the name "--url", and
        // section(u'=', 1) later gives the value "a=b".
        QString name = arg.section(u'=', 0, 0);
        if (name == u"--rule")
            target = &rule;
        else if (name == u"--url")
            target = &pageUrl;
        else if (name == u"--out")
            target = &outFile;
        // Anything else, including a bare value with no flag before it, stops the run with the
        // usage text.
        if (!target) {
            Write(err, u"gathro: unknown argument %1\n"_s.arg(arg) + kUsage);
            return 2;
        }
        // A repeated flag overwrites the earlier value, so the last one wins. In the separate form
        // the next argument is always taken, so "--rule --url" makes "--url" the rule.
        if (arg.contains(u'=')) {
            *target = arg.section(u'=', 1);
        } else if (i + 1 < arguments.size()) {
            *target = arguments.at(++i);
        } else {
            Write(err, u"gathro: %1 needs a value\n"_s.arg(arg) + kUsage);
            return 2;
        }
    }
    // Only the rule is required; the URL and the output file are optional.
    if (!rule) {
        Write(err, kUsage);
        return 2;
    }
    QFile in;
    in.open(stdin, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    QFile out;
    out.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    const int code = RunRuleCommand(*rule, pageUrl, outFile, in, out, err);
    // Flushing before returning makes sure buffered text reaches stdout and stderr before the
    // process exits.
    out.flush();
    err.flush();
    return code;
}

} // namespace RuleCli
