#include "settings/def_opt.h"
#include "settings/queue_entry.h"
#include "rules/lib_riphtml.h"
#include "util/codepage.h"
#include "util/lib_string.h"
#include "util/paths.h"
#include "util/vbnum.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <cmath>

namespace Def_Opt {

namespace {

bool IsControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// What SafeFileName turns into "x".
bool IsFileNameReserved(char16_t c)
{
    switch (c) {
    case u':': case u',': case u';': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        return true;
    default:
        return false;
    }
}

// Turns a URL (or its directory) into a path below the target folder. Nothing in the
// result may lead the download manager outside that folder or carry control characters.
QString LocalPath(QString text)
{
    static const QString http = QStringLiteral("http://");
    static const QString https = QStringLiteral("https://");
    if (text.contains(http))
        text.remove(http, Qt::CaseSensitive);
    if (text.contains(https))
        text.remove(https, Qt::CaseSensitive);
    // One pass over the text: separators, the characters a file name cannot hold, control
    // characters; then each segment of dots (with blanks, which Windows drops at a
    // segment's end), which would climb out of the folder, has its dots made "x".
    char16_t *p = reinterpret_cast<char16_t *>(text.data());
    const qsizetype n = text.size();
    qsizetype segment = 0;
    bool dot = false, onlyDotsAndBlanks = true;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n) {
            char16_t &c = p[i];
            if (c == u'/')
                c = u'\\';
            else if (IsFileNameReserved(c) || IsControl(QChar(c)))
                c = u'x';
            if (c != u'\\') {
                dot = dot || c == u'.';
                onlyDotsAndBlanks = onlyDotsAndBlanks && (c == u'.' || c == u' ');
                continue;
            }
        }
        if (dot && onlyDotsAndBlanks) {
            for (qsizetype k = segment; k < i; ++k) {
                if (p[k] == u'.')
                    p[k] = u'x';
            }
        }
        segment = i + 1;
        dot = false;
        onlyDotsAndBlanks = true;
    }
    return text;
}

// A URL value on one line: tab, CR and LF are dropped (as browsers drop them from URLs),
// other control characters are percent-encoded.
QString UrlValue(const QString &url)
{
    bool clean = true;
    for (const QChar c : url) {
        if (IsControl(c)) {
            clean = false;
            break;
        }
    }
    if (clean)
        return url;
    QString out;
    out.reserve(url.size());
    for (QChar c : url) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        if (IsControl(c))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString FolderValue(QString folder)
{
    for (QChar &c : folder) {
        if (IsControl(c))
            c = QLatin1Char('x');
    }
    return folder;
}

void SetError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

bool CheckRegularOrMissing(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        SetError(error, QStringLiteral("%1: not a regular file").arg(path));
        return false;
    }
    return true;
}

// Reads lines of bytes; a line ends at CR LF or a lone CR, and a last line without a
// line end still counts. Copying bytes keeps every character exactly as it was written.
class LineReader
{
public:
    explicit LineReader(QFile &file) : m_file(file) {}

    bool Next(QByteArray *line)
    {
        for (;;) {
            const qsizetype cr = m_buffer.indexOf('\r', m_pos);
            if (cr >= 0 && (cr + 1 < m_buffer.size() || m_eof)) {
                *line = m_buffer.mid(m_pos, cr - m_pos);
                m_pos = cr + 1;
                if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == '\n')
                    ++m_pos;
                return true;
            }
            if (m_eof) {
                if (m_pos >= m_buffer.size())
                    return false;
                *line = m_buffer.mid(m_pos);
                m_pos = m_buffer.size();
                return true;
            }
            Fill();
        }
    }

    bool Failed() const { return m_failed; }

private:
    void Fill()
    {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        const QByteArray more = m_file.read(64 * 1024);
        if (more.isEmpty()) {
            m_eof = true;
            m_failed = m_file.error() != QFileDevice::NoError;
        }
        m_buffer += more;
    }

    QFile &m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_failed = false;
};

std::atomic<bool> &splitRunning()
{
    static std::atomic<bool> running = false;
    return running;
}

// A job appends on its own thread while a split may read the file on another.
QMutex &queueMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

} // namespace Def_Opt

namespace QueueEntry {

using namespace Def_Opt;

const QStringList &Keys()
{
    static const QStringList keys = {
        QStringLiteral(";"),
        QStringLiteral("Info="),
        QStringLiteral("RefererStr="),
        QStringLiteral("StoreIn="),
        QStringLiteral("SaveAs="),
        QStringLiteral("Advanced="),
        QStringLiteral("Login="),
        QStringLiteral("Password="),
        QStringLiteral("UserName="),
        QStringLiteral("_RemoteFileSize="),
        QStringLiteral("_State="),
        QStringLiteral("_RealFileName="),
        QStringLiteral("Url="),
    };
    return keys;
}

bool LineHasKey(QStringView line, int index)
{
    const QString &key = Keys().at(index);
    return index == Separator ? line == key : line.startsWith(key);
}

QString Value(const QString &line, int index)
{
    return line.mid(Keys().at(index).size());
}

qint64 WholeEntriesEnd(const QByteArray &bytes, qint64 headerEnd)
{
    qint64 end = headerEnd;   // end of the last whole entry
    qint64 pos = headerEnd;
    int line = 0;             // lines read of the current entry
    while (pos < bytes.size()) {
        const qint64 crlf = bytes.indexOf("\r\n", pos);
        if (crlf < 0)
            break;            // a last line without its line end: cut short
        // Keys are ASCII, so the bytes can be compared as Latin-1.
        const QString text = QString::fromLatin1(bytes.constData() + pos, crlf - pos);
        if ((line == Separator || line == Url) && !LineHasKey(text, line))
            return -1;
        pos = crlf + 2;
        if (++line == Lines) {
            line = 0;
            end = pos;
        }
    }
    return end;
}

QString Make(const QString &target, const QString &referer, const QString &ckDir)
{
    const QString folder = FolderValue(ckDir) + QLatin1Char('\\');
    // Built in one buffer: a job writes a record for every target it finds.
    const QString refererValue = UrlValue(referer);
    const QString storeIn = LocalPath(Lib_ripHTML::BaseURL(target));
    const QString realName = LocalPath(target);
    const QString url = UrlValue(target);
    QString record;
    record.reserve(200 + refererValue.size() + 2 * folder.size() + storeIn.size() + realName.size() + url.size());
    // Values by line; the keys come from the one list of them.
    const QString values[Lines] = {QString(), QString(), refererValue, folder + storeIn, QString(),
                                   QStringLiteral("0"), QStringLiteral("0"), QString(), QString(),
                                   QStringLiteral("-1"), QStringLiteral("0"), folder + realName, url};
    const QStringList &keys = Keys();
    for (int i = 0; i < Lines; ++i) {
        if (i > 0)
            record += Lib_string::CRLF;
        record += keys.at(i);
        record += values[i];
    }
    return record;
}

} // namespace QueueEntry

namespace Def_Opt {

QString SafeFileName(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (IsFileNameReserved(c.unicode()))
            c = QLatin1Char('x');
    }
    return out;
}

QString QueueFilePath(QString *error)
{
    return QueueFilePath(Opt(), error);
}

QString QueueFilePath(const Options &options, QString *error)
{
    const QString name = Lib_string::TrimBlanks(options.ex_wrg);
    bool plain = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
                 && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
                 && !QDir::isAbsolutePath(name);
    for (QChar c : name) {
        if (IsControl(c))
            plain = false;
    }
    if (!plain) {
        SetError(error, QStringLiteral("The queue file name \"%1\" is not a plain file name; "
                                       "it must name a file inside the lst folder.").arg(name));
        return QString();
    }
    return Paths::LstFile(name);
}

bool NewQueueFile(QString *error)
{
    return NewQueueFile(Opt(), error);
}

bool NewQueueFile(const Options &options, QString *error)
{
    const QString path = QueueFilePath(options, error);
    const QMutexLocker lock(&queueMutex());
    if (path.isEmpty() || !CheckRegularOrMissing(path, error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        SetError(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray bytes = Codepage::ToCp932(QueueHeader + Lib_string::CRLF);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        SetError(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    SetError(error, QString());
    return true;
}

bool AppendQueueEntries(const QString &targets, const QString &referer, QString *error)
{
    return AppendQueueEntries(Opt(), targets, referer, error);
}

bool AppendQueueEntries(const Options &options, const QString &targets, const QString &referer, QString *error)
{
    const QString path = QueueFilePath(options, error);
    if (path.isEmpty() || !CheckRegularOrMissing(path, error))
        return false;

    // All records of the call go out in one write, so a failure leaves no half record.
    QString text;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype end = Lib_string::FindCrLf(targets, pos);
        if (end < 0)
            break;
        text += QueueEntry::Make(targets.mid(pos, end - pos), referer, options.ck_dir);
        text += Lib_string::CRLF;
        pos = end + 2;
    }

    const QMutexLocker lock(&queueMutex());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        SetError(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    const qint64 before = file.size();
    const QByteArray bytes = Codepage::ToCp932(text);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString message = QStringLiteral("%1: %2").arg(path, file.errorString());
        // Through the name, after closing: the open file would first try again to write
        // what it still holds, fail, and cut nothing.
        file.close();
        QFile::resize(path, before);
        SetError(error, message);
        return false;
    }
    SetError(error, QString());
    return true;
}

bool SplitRunning()
{
    return splitRunning();
}

void SplitQueueFile(const std::function<void(const QString &)> &report)
{
    report(QStringLiteral("Go"));
    if (splitRunning()) {
        report(QStringLiteral("A split of the queue file is already running."));
        return;
    }
    QString error;
    const QString path = QueueFilePath(&error);
    if (path.isEmpty()) {
        report(error);
        return;
    }
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Only the file name is numbered: a ".wrg" in a folder name must not send parts elsewhere.
    if (!name.contains(QLatin1String(".wrg"))) {
        report(QStringLiteral("%1: the queue file name holds no \".wrg\", so its parts would overwrite it; "
                              "nothing was split.").arg(path));
        return;
    }
    if (!info.exists() || !info.isFile()) {
        report(QStringLiteral("%1: there is no queue file to split.").arg(path));
        return;
    }
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("%1: %2").arg(path, source.errorString()));
        return;
    }
    splitRunning() = true;
    struct Guard { ~Guard() { splitRunning() = false; } } guard;
    const QMutexLocker lock(&queueMutex());

    LineReader reader(source);
    QByteArray header;
    if (!reader.Next(&header)) {
        report(reader.Failed() ? QStringLiteral("%1: %2").arg(path, source.errorString())
                               : QStringLiteral("%1: the queue file is empty; nothing was split.").arg(path));
        return;
    }

    const QString folder = info.absolutePath();
    for (int k = 1; k <= 99; ++k) {
        QString partName = name;
        partName.replace(QLatin1String(".wrg"), QStringLiteral("%1.wrg").arg(k, 2, 10, QLatin1Char('0')));
        const QString partPath = folder + QLatin1Char('/') + partName;
        QFile part(partPath);
        if (!CheckRegularOrMissing(partPath, &error)) {
            report(error);
            return;
        }
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            report(QStringLiteral("%1: %2").arg(partPath, part.errorString()));
            return;
        }
        auto writeLine = [&](const QByteArray &line) {
            return part.write(line) == line.size() && part.write("\r\n", 2) == 2;
        };
        auto failWrite = [&] { report(QStringLiteral("%1: %2").arg(partPath, part.errorString())); };
        if (!writeLine(header)) {
            failWrite();
            return;
        }
        const std::optional<double> size = VbNum::ToNumber(Opt().c_splitL);
        if (!size) {
            if (!part.flush())
                failWrite();
            else
                report(QStringLiteral("Done"));
            return;
        }
        const double rounded = VbNum::RoundHalfEven(*size);
        const qint64 records = rounded > 1e15 ? qint64(1e15) : qint64(rounded);
        for (qint64 i = 0; i < records * QueueEntry::Lines; ++i) {
            QByteArray line;
            if (!reader.Next(&line)) {
                if (reader.Failed())
                    report(QStringLiteral("%1: %2").arg(path, source.errorString()));
                else if (!part.flush())
                    failWrite();
                else
                    report(QStringLiteral("Done"));
                return;
            }
            if (!writeLine(line)) {
                failWrite();
                return;
            }
        }
        if (!part.flush()) {
            failWrite();
            return;
        }
    }
}

} // namespace Def_Opt
