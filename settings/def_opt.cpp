#include "settings/def_opt.h"
#include "links/def_link.h"
#include "util/codepage.h"
#include "util/lib_string.h"
#include "util/paths.h"
#include "util/vbnum.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <iterator>
#include <vector>

namespace Def_Opt {

namespace {

// A settings file is 35 short lines; anything far bigger is not ours and is not read.
constexpr qint64 MaxSettingsBytes = 1024 * 1024;
// No setting (a URL, a folder, a file name) is longer than a path may be; a longer line
// is not taken, so it cannot blow up every queue record written from it.
constexpr qsizetype MaxLineChars = 4096;
constexpr int MaxWarnings = 5;

enum class Kind { Text, NumberText, Choice, Check };

struct Field
{
    Kind kind;
    QString Options::*text = nullptr;
    bool Options::*choice = nullptr;
    int Options::*check = nullptr;
};

Field TextField(QString Options::*m) { return {Kind::Text, m, nullptr, nullptr}; }
Field NumberField(QString Options::*m) { return {Kind::NumberText, m, nullptr, nullptr}; }
Field ChoiceField(bool Options::*m) { return {Kind::Choice, nullptr, m, nullptr}; }
Field CheckField(int Options::*m) { return {Kind::Check, nullptr, nullptr, m}; }

// The line order of the settings file.
const std::vector<Field> &Layout()
{
    static const std::vector<Field> fields = {
        TextField(&Options::URLroot),   TextField(&Options::ck_dir),    TextField(&Options::ex_wrg),
        TextField(&Options::ex_mail),   TextField(&Options::c_splitL),  NumberField(&Options::ck_level),
        ChoiceField(&Options::ck_low3), ChoiceField(&Options::ck_low2), ChoiceField(&Options::ck_low1),
        CheckField(&Options::ck_rel),   CheckField(&Options::ck_abs),   CheckField(&Options::ck_Java),
        CheckField(&Options::ck_xlinkt), CheckField(&Options::ck_xlink), CheckField(&Options::ck_jp),
        CheckField(&Options::ck_jpg),   CheckField(&Options::ck_gif),   CheckField(&Options::ck_mp3),
        CheckField(&Options::ck_wav),   CheckField(&Options::ck_mid),   CheckField(&Options::ck_lzh),
        CheckField(&Options::ck_zip),   CheckField(&Options::ck_rar),   CheckField(&Options::ck_mpg),
        CheckField(&Options::ck_avi),   CheckField(&Options::ck_ram),   CheckField(&Options::ck_html),
        CheckField(&Options::ck_htm),   CheckField(&Options::ck_log),   CheckField(&Options::ck_rxx),
        TextField(&Options::ck_x1),     TextField(&Options::ck_x2),     TextField(&Options::ck_x3),
        TextField(&Options::ck_x4),     CheckField(&Options::ck_mail),
    };
    return fields;
}

// A number in the layout of print-to-file: a blank or the minus sign, the digits, one blank.
QString PrintNumber(int value)
{
    const QString digits = QString::number(qAbs(qint64(value)));
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits + QLatin1Char(' ');
}

// Splits at CR LF or a lone CR; a last line without a line end still counts.
QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (text.at(i) == QLatin1Char('\r')) {
            lines.append(text.mid(start, i - start));
            i += (i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

void SetChoice(Options &o, bool Options::*member, bool value)
{
    // The three choices are one group: selecting one clears the other two.
    if (value) {
        o.ck_low1 = false;
        o.ck_low2 = false;
        o.ck_low3 = false;
    }
    o.*member = value;
}

const char *const FieldNames[] = {
    "URLroot", "ck_dir", "ex_wrg", "ex_mail", "c_splitL", "ck_level", "ck_low3", "ck_low2", "ck_low1",
    "ck_rel", "ck_abs", "ck_Java", "ck_xlinkt", "ck_xlink", "ck_jp", "ck_jpg", "ck_gif", "ck_mp3",
    "ck_wav", "ck_mid", "ck_lzh", "ck_zip", "ck_rar", "ck_mpg", "ck_avi", "ck_ram", "ck_html",
    "ck_htm", "ck_log", "ck_rxx", "ck_x1", "ck_x2", "ck_x3", "ck_x4", "ck_mail",
};

static_assert(std::size(FieldNames) == 35, "one name per line of the settings file");

// Reads one line into its field; returns what was wrong with it, or nothing.
QString ReadLine(Options &o, const Field &field, const QString &rawLine)
{
    const QString line = Lib_string::TrimBlanks(rawLine);
    if (line.size() > MaxLineChars)
        return QStringLiteral("%1 characters, too long for a setting; not taken").arg(line.size());
    auto shown = [&line] {
        return line.size() > 40 ? line.left(40) + QStringLiteral("...") : line;
    };
    switch (field.kind) {
    case Kind::Text:
        o.*field.text = line;
        break;
    case Kind::NumberText:
        o.*field.text = VbNum::ShortestText(VbNum::Val(rawLine));
        break;
    case Kind::Choice: {
        if (line.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
            SetChoice(o, field.choice, true);
        } else if (line.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
            SetChoice(o, field.choice, false);
        } else if (const auto number = VbNum::ToNumber(line)) {
            SetChoice(o, field.choice, *number != 0);
        } else {
            // Anything else leaves the field as it is.
            return QStringLiteral("\"%1\" is neither True nor False; not taken").arg(shown());
        }
        break;
    }
    case Kind::Check: {
        const double v = VbNum::RoundHalfEven(VbNum::Val(rawLine));
        // A check state is a small integer; a value out of that range is not converted.
        if (!(v >= -32768 && v <= 32767))
            return QStringLiteral("\"%1\" is out of range for a check box; not taken").arg(shown());
        o.*field.check = int(v);
        if (!VbNum::ToNumber(line))
            return QStringLiteral("\"%1\" is not a number; read as %2").arg(shown()).arg(int(v));
        break;
    }
    }
    return QString();
}

// True when ck_dir names something this platform can create as one folder; a Windows
// path (backslashes, a drive letter) would otherwise become a strangely named folder here.
bool IsCreatableFolder(const QString &path)
{
    if (path.isEmpty() || path.contains(QLatin1Char('\\')))
        return false;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return !drive.match(path).hasMatch();
}

} // namespace

QString SettingsText(const Options &options)
{
    QString out;
    for (const Field &field : Layout()) {
        switch (field.kind) {
        case Kind::Text:
        case Kind::NumberText: {
            // A line break inside a field would shift every later line of the file.
            QString value = options.*field.text;
            value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += value;
            break;
        }
        case Kind::Choice:
            out += options.*field.choice ? QStringLiteral("True") : QStringLiteral("False");
            break;
        case Kind::Check:
            out += PrintNumber(options.*field.check);
            break;
        }
        out += Lib_string::CRLF;
    }
    return out;
}

bool LoadOptions(QString *error, QString *warningsOut)
{
    const QString path = Paths::SettingsFile();
    bool ok = true;
    QString message;
    QString warnings;
    const QFileInfo info(path);
    if (!info.exists()) {
        // A first run starts from the record as it stands (the defaults).
    } else if (!info.isFile()) {
        ok = false;
        message = QStringLiteral("%1: not a regular file; the settings were not loaded").arg(path);
    } else if (info.size() > MaxSettingsBytes) {
        ok = false;
        message = QStringLiteral("%1: the file is too large to be a settings file; the settings were not loaded").arg(path);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ok = false;
            message = QStringLiteral("%1: %2").arg(path, file.errorString());
        } else {
            // The cap holds even if the file grew after it was looked at; a buffer no
            // bigger than the file (not the cap) is allocated for each load.
            const QByteArray bytes = file.read(qMin(file.size(), MaxSettingsBytes) + 1);
            if (file.error() != QFileDevice::NoError) {
                ok = false;
                message = QStringLiteral("%1: %2").arg(path, file.errorString());
            } else if (bytes.size() > MaxSettingsBytes) {
                ok = false;
                message = QStringLiteral("%1: the file is too large to be a settings file; the settings were not loaded").arg(path);
            } else {
                const QStringList lines = SplitLines(Codepage::FromCp932(bytes));
                Options &o = Opt();
                const auto &fields = Layout();
                int problems = 0;
                for (qsizetype i = 0; i < qsizetype(fields.size()) && i < lines.size(); ++i) {
                    const QString problem = ReadLine(o, fields[size_t(i)], lines.at(i));
                    if (problem.isEmpty())
                        continue;
                    if (++problems <= MaxWarnings)
                        warnings += QStringLiteral("%1: line %2 (%3): %4\n")
                                        .arg(path).arg(i + 1).arg(QLatin1String(FieldNames[i]), problem);
                }
                if (problems > MaxWarnings)
                    warnings += QStringLiteral("%1: %2 more lines not read as they stood\n")
                                    .arg(path).arg(problems - MaxWarnings);
            }
        }
    }
    if (error)
        *error = message;
    if (warnings.endsWith(QLatin1Char('\n')))
        warnings.chop(1);
    if (warningsOut)
        *warningsOut = warnings;
    emit OptionsNotifier::instance()->reloaded();
    return ok;
}

bool SaveOptions(QString *error)
{
    const Options &o = Opt();
    const QString folder = Lib_string::TrimBlanks(o.ck_dir);
    // One folder level; an existing folder or a missing parent is no error.
    if (IsCreatableFolder(folder) && !QFileInfo(folder).isDir())
        QDir().mkdir(folder);

    const QString path = Paths::SettingsFile();
    // The save renames a new file over the old one, after following a link: a link to a
    // device or a FIFO would have that replaced (as root, even /dev/zero).
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile()) {
        if (error)
            *error = QStringLiteral("%1: not a regular file; the settings were not saved").arg(path);
        return false;
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = Codepage::ToCp932(SettingsText(o));
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (error)
        error->clear();
    return true;
}

bool SeedLinkTable(const QString &root, QString *error)
{
    const QString path = Paths::LinkTable();
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    file.close();
    return Def_Link::AddLinks(Lib_string::TrimBlanks(root) + Lib_string::CRLF, 0, error);
}

} // namespace Def_Opt
