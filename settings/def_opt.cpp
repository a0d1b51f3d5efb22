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
#include <vector>

namespace Def_Opt {

namespace {

// A settings file is 35 short lines; anything far bigger is not ours and is not read.
constexpr qint64 MaxSettingsBytes = 1024 * 1024;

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

QString TrimBlanks(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && text.at(e - 1) == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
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

void ReadLine(Options &o, const Field &field, const QString &rawLine)
{
    const QString line = TrimBlanks(rawLine);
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
        }
        // Anything else leaves the field as it is.
        break;
    }
    case Kind::Check: {
        const double v = VbNum::RoundHalfEven(VbNum::Val(rawLine));
        // A check state is a small integer; a value out of that range is not converted.
        if (v >= -32768 && v <= 32767)
            o.*field.check = int(v);
        break;
    }
    }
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

bool LoadOptions(QString *error)
{
    const QString path = Paths::SettingsFile();
    bool ok = true;
    QString message;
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
                for (qsizetype i = 0; i < qsizetype(fields.size()) && i < lines.size(); ++i)
                    ReadLine(o, fields[size_t(i)], lines.at(i));
            }
        }
    }
    if (error)
        *error = message;
    emit OptionsNotifier::instance()->reloaded();
    return ok;
}

bool SaveOptions(QString *error)
{
    const Options &o = Opt();
    const QString folder = TrimBlanks(o.ck_dir);
    // One folder level; an existing folder or a missing parent is no error.
    if (IsCreatableFolder(folder) && !QFileInfo(folder).isDir())
        QDir().mkdir(folder);

    const QString path = Paths::SettingsFile();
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

bool SeedLinkTable(QString *error)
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
    Def_Link::AddLinks(TrimBlanks(Opt().URLroot) + Lib_string::CRLF, 0);
    const QString failure = Def_Link::LastError();
    if (error)
        *error = failure;
    return failure.isEmpty();
}

} // namespace Def_Opt
