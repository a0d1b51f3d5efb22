/*
 * Runs the built program as a child of the test and records its exit status, standard error,
 * elapsed time and peak resident memory, and builds and checks the link table and queue files a
 * job uses. The constructor wires the signals. start clears the last run and either wraps the
 * program in the time tool or polls /proc through sample. waitFinished spins a local event loop
 * until the finished handler sets m_done or the time runs out, and kill then ends the child.
 * JobFiles handles 160-byte table records and 13-line queue records; its fault checkers name the
 * first defect as text, and its builders give the expected bytes.
 */
#include "support/gathro_job.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTest>

#include "util/codepage.h"

#include <csignal>
#include <sys/types.h>

namespace {
// start uses this tool only when the file is executable.
const QString TimeProgram = QStringLiteral("/usr/bin/time");
} // namespace

GathroJob::GathroJob(const QString &workDir, Memory memory, QObject *parent) : QObject(parent), m_memory(memory)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen lets the child run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_proc.setProcessEnvironment(env);
    m_proc.setWorkingDirectory(workDir);
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &GathroJob::sample);
    // Standard error is appended on each read, so stderrText holds everything written so far.
    connect(&m_proc, &QProcess::readyReadStandardError, this, [this] { m_err += m_proc.readAllStandardError(); });
    // On finish, polling stops, the time is taken, the last standard error is drained and, with
    // the time tool, its peak is read.
    connect(&m_proc, &QProcess::finished, this, [this] {
        m_poll.stop();
        m_elapsed = m_clock.elapsed();
        m_err += m_proc.readAllStandardError();
        if (m_timeFile) {
            m_timeFile->seek(0);
            // The time tool's %M value is the file's last line. Example: a file holding "52340\n"
            // gives 52340 KiB.
            const QList<QByteArray> lines = m_timeFile->readAll().trimmed().split('\n');
            bool ok = false;
            const qint64 kib = lines.last().trimmed().toLongLong(&ok);
            // Text that is not a number leaves the peak at the 0 that start set.
            if (ok)
                m_peakKiB = kib;
        }
        // m_done is set last, so waitFinished sees the peak and error text complete.
        m_done = true;
    });
}

GathroJob::~GathroJob()
{
    // Keeps the child from outliving this object.
    if (running())
        kill();
}

void GathroJob::start(const QStringList &args)
{
    // Clears the previous run's state so one object can start the program again.
    m_done = false;
    m_err.clear();
    m_peakKiB = 0;
    m_timeFile.reset();
    // Exact measuring needs the tool and an opened temporary file; otherwise sampling is used, and
    // peakExact reports which one applies.
    if (m_memory == Memory::Exact && QFileInfo(TimeProgram).isExecutable()) {
        m_timeFile = std::make_unique<QTemporaryFile>();
        if (!m_timeFile->open())
            m_timeFile.reset();
    }
    m_clock.start();
    if (m_timeFile) {
        m_proc.start(TimeProgram, QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"),
                                              m_timeFile->fileName(), QStringLiteral(GATHRO_BINARY)}
                                      + args);
    } else {
        m_proc.start(QStringLiteral(GATHRO_BINARY), args);
    }
    if (!m_proc.waitForStarted(10000))
        return;
    // With the time tool, this pid belongs to the tool, not to the program.
    m_pid = m_proc.processId();
    if (!m_timeFile) {
        // Samples at once so a short run still gets a reading before the first 50 ms tick.
        sample();
        m_poll.start();
    }
}

void GathroJob::sample()
{
    if (m_pid <= 0)
        return;
    // Once the process has been reaped, the file cannot be opened and the earlier peak stays.
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (!status.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:")) {
            // A line reads like "VmHWM:   1234 kB": after the 6-character key, the first word is
            // the number in KiB.
            const qint64 kib = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            // qMax keeps the highest value seen over all samples.
            m_peakKiB = qMax(m_peakKiB, kib);
        }
    }
}

bool GathroJob::waitFinished(int ms)
{
    // Also true for a job that never started.
    if (m_done || m_proc.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop ends on the timer or on finish; the constructor's finished handler was connected
    // first, so it has set m_done by then.
    connect(&m_proc, &QProcess::finished, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
    if (m_done)
        return true;
    // On timeout, the child is killed and the wait reports failure.
    kill();
    return false;
}

QString GathroJob::runToEnd(const QStringList &args, int ms)
{
    start(args);
    if (!waitFinished(ms))
        return QStringLiteral("the job did not end in %1 ms").arg(ms);
    // A crash and a nonzero exit code both count as failure.
    if (exitStatus() != QProcess::NormalExit || exitCode() != 0)
        return QStringLiteral("the job ended with exit code %1: %2")
            .arg(exitCode())
            .arg(QString::fromLocal8Bit(m_err));
    return QString();
}

void GathroJob::kill()
{
    if (m_proc.state() == QProcess::NotRunning)
        return;
    // One last sample keeps the peak reached so far.
    sample();
    if (m_timeFile) {
        // The program runs as the only child of time: end both.
        const QByteArray children = JobFiles::Read(QStringLiteral("/proc/%1/task/%1/children").arg(m_pid));
        for (const QByteArray &child : children.simplified().split(' ')) {
            // Empty or non-numeric words give 0 and are skipped.
            if (child.toLongLong() > 0)
                ::kill(pid_t(child.toLongLong()), SIGKILL);
        }
    }
    ::kill(pid_t(m_pid), SIGKILL);
    // The child is gone at once; reaping it needs no server.
    m_proc.waitForFinished(10000);
}

namespace JobFiles {

// Builds the 35 lines in their fixed order, with root, level and x1 as Latin-1, each ended by CR
// LF.
QByteArray Settings(const QString &root, const QString &level, const QString &x1)
{
    const QList<QByteArray> lines = {
        root.toLatin1(), "c:\\My Downloads\\pic", "def.wrg", "mail.txt", "2000", level.toLatin1(),
        "True", "False", "False",
        " 1 ", " 1 ", " 0 ", " 0 ", " 0 ", " 0 ",
        " 1 ", // .jpg
        " 0 ", " 0 ", " 0 ", " 0 ", " 0 ",
        " 1 ", // .zip
        " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ", " 0 ",
        x1.toLatin1(), "", "", "", " 0 ",
    };
    Q_ASSERT(lines.size() == 35);
    return lines.join("\r\n") + "\r\n";
}

namespace {
// Record layout: status byte, 4-character level, 135-byte URL field, 18 blanks and CR LF.
constexpr int RecordSize = 160;

QString Where(qsizetype record, const char *what)
{
    // Counts records from 1 in messages.
    return QStringLiteral("record %1: %2").arg(record + 1).arg(QLatin1String(what));
}
} // namespace

QString LinkTableFault(const QByteArray &bytes, bool tornTailAllowed)
{
    // With a torn tail allowed, the count rounds down and the excess is ignored. Example: 330
    // bytes gives two records checked and 10 bytes skipped.
    if (!tornTailAllowed && bytes.size() % RecordSize != 0)
        return QStringLiteral("length %1 is not a multiple of 160").arg(bytes.size());
    const qsizetype count = bytes.size() / RecordSize;
    for (qsizetype n = 0; n < count; ++n) {
        const char *r = bytes.constData() + n * RecordSize;
        if (r[0] != '0' && r[0] != '5')
            return Where(n, "status is neither 0 nor 5");
        // Positions 1 to 4 hold digits and then blanks. Example: "12  " passes, " 12 " has no
        // digit, and "1 2 " is not padded.
        int i = 1;
        while (i < 5 && r[i] >= '0' && r[i] <= '9')
            ++i;
        if (i == 1)
            return Where(n, "level has no digit");
        for (; i < 5; ++i) {
            if (r[i] != ' ')
                return Where(n, "level is not digits padded with blanks");
        }
        for (i = 5; i < 140; ++i) {
            const auto c = static_cast<unsigned char>(r[i]);
            if (c < 0x20 || c == 0x7F)
                return Where(n, "URL field holds a control character");
            // A Shift_JIS lead byte needs its trail byte inside the field.
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
                // A lead byte at position 139 has its trail beyond the field, so t is 0 and the
                // check fails.
                const auto t = i + 1 < 140 ? static_cast<unsigned char>(r[i + 1]) : 0;
                if (t < 0x40 || t == 0x7F || t > 0xFC)
                    return Where(n, "URL field holds a double-byte character cut in half");
                // Skips the trail byte so it is not taken for a lead byte.
                ++i;
            }
        }
        for (i = 140; i < 158; ++i) {
            if (r[i] != ' ')
                return Where(n, "filler is not 18 blanks");
        }
        if (r[158] != '\r' || r[159] != '\n')
            return Where(n, "does not end with CR LF");
    }
    return QString();
}

QStringList TableUrls(const QByteArray &bytes)
{
    QStringList urls;
    // Only whole records are read; the field at offset 5 is 135 bytes long, and each byte becomes
    // one Latin-1 character.
    for (qsizetype at = 0; at + RecordSize <= bytes.size(); at += RecordSize)
        urls << QString::fromLatin1(bytes.mid(at + 5, 135)).trimmed();
    return urls;
}

QByteArray TableStatuses(const QByteArray &bytes)
{
    QByteArray statuses;
    for (qsizetype at = 0; at + RecordSize <= bytes.size(); at += RecordSize)
        statuses += bytes.at(at);
    return statuses;
}

QString QueueFileFault(const QByteArray &bytes, bool tornTailAllowed)
{
    static const QByteArray header = "; Created by ReGet Free (jp) version 1.6 (build 447)";
    // A key line that ends with "=" takes any value; the others are fixed.
    static const QList<QByteArray> keys = {
        ";", "Info=", "RefererStr=", "StoreIn=", "SaveAs=", "Advanced=0", "Login=0", "Password=",
        "UserName=", "_RemoteFileSize=-1", "_State=0", "_RealFileName=", "Url=",
    };
    // Runs parallel to keys: RefererStr=, StoreIn=, _RealFileName= and Url= take values, while the
    // other keys must match exactly.
    static const QList<bool> valued = {false, false, true, true, false, false, false, false,
                                       false, false, false, true, true};
    if (bytes.isEmpty())
        return tornTailAllowed ? QString() : QStringLiteral("the file is empty");
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        // A CR needs an LF after it; a CR as the last byte passes only with a torn tail.
        if (c == '\r') {
            if (i + 1 < bytes.size() ? bytes.at(i + 1) != '\n' : !tornTailAllowed)
                return QStringLiteral("byte %1: CR without LF").arg(i);
        } else if (c == '\n') {
            if (i == 0 || bytes.at(i - 1) != '\r')
                return QStringLiteral("byte %1: LF without CR").arg(i);
        } else if (c < 0x20 || c == 0x7F) {
            return QStringLiteral("byte %1: control character %2").arg(i).arg(int(c));
        }
    }
    // Every LF now follows a CR, so chop(1) removes exactly that CR.
    QList<QByteArray> lines = bytes.split('\n');
    // What follows the last LF: empty when the file ends with CR LF, else a torn line.
    QByteArray tail = lines.takeLast();
    for (QByteArray &line : lines)
        line.chop(1); // the CR
    if (!tail.isEmpty() && !tornTailAllowed)
        return QStringLiteral("the file does not end with CR LF");
    // A torn tail may end in the lone CR allowed above.
    if (tail.endsWith('\r'))
        tail.chop(1);

    auto lineFits = [&](qsizetype index, const QByteArray &line, bool whole) {
        const qsizetype k = (index - 1) % 13;
        if (index == 0)
            return whole ? line == header : header.startsWith(line);
        if (valued[k])
            return line.startsWith(keys[k]) || (!whole && keys[k].startsWith(line));
        return whole ? line == keys[k] : keys[k].startsWith(line);
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lineFits(i, lines.at(i), true))
            return QStringLiteral("line %1 \"%2\" is not what the record holds there")
                .arg(i + 1).arg(QString::fromLatin1(lines.at(i).left(60)));
    }
    // The tail sits at index lines.size(), just after the last whole line.
    if (!tail.isEmpty() && !lineFits(lines.size(), tail, false))
        return QStringLiteral("the torn last line \"%1\" is no start of its record's line")
            .arg(QString::fromLatin1(tail.left(60)));
    // Lines after the header must come in whole records. Example: 27 lines leaves 26, which is two
    // records.
    if (!tornTailAllowed && (lines.size() - 1) % 13 != 0)
        return QStringLiteral("%1 lines after the header are no whole number of 13-line records")
            .arg(lines.size() - 1);
    return QString();
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // The flush is part of success, so unwritten buffered bytes count as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray Record(char status, int level, const QByteArray &url)
{
    return QByteArray(1, status) + QByteArray::number(level).leftJustified(4, ' ') + url.leftJustified(135, ' ')
           + QByteArray(18, ' ') + "\r\n";
}

QByteArray VisitedTable(const Rows &rows)
{
    QByteArray table;
    for (const auto &[level, url] : rows)
        table += Record('5', level, Codepage::ToCp932(url));
    return table;
}

QByteArray QueueRecord(const QString &target, const QString &referer)
{
    QString path = target;
    path.remove(QStringLiteral("https://")).remove(QStringLiteral("http://"));
    path.replace(u'/', u'\\').replace(u':', u'x').replace(u'?', u'x');
    const QString folder = QStringLiteral("c:\\My Downloads\\pic\\");
    // With no backslash, lastIndexOf gives -1 and left(0) is empty, so StoreIn is only the folder.
    // The 13 lines follow the key order that QueueFileFault checks.
    const QStringList lines = {
        QStringLiteral(";"), QStringLiteral("Info="), QStringLiteral("RefererStr=") + referer,
        QStringLiteral("StoreIn=") + folder + path.left(path.lastIndexOf(u'\\') + 1), QStringLiteral("SaveAs="),
        QStringLiteral("Advanced=0"), QStringLiteral("Login=0"), QStringLiteral("Password="),
        QStringLiteral("UserName="), QStringLiteral("_RemoteFileSize=-1"), QStringLiteral("_State=0"),
        QStringLiteral("_RealFileName=") + folder + path, QStringLiteral("Url=") + target,
    };
    return Codepage::ToCp932(lines.join(QStringLiteral("\r\n"))) + "\r\n";
}

QByteArray Queue(const Entries &entries)
{
    QByteArray queue = QueueHeader;
    for (const auto &[target, referer] : entries)
        queue += QueueRecord(target, referer);
    return queue;
}

void ExpectFile(const QString &path, const QByteArray &want)
{
    // Skips the check after an earlier failure so that failure's message stays the last one.
    if (QTest::currentTestFailed())
        return;
    const QByteArray got = Read(path);
    if (got != want)
        qWarning().noquote() << path << ":\n" << Codepage::FromCp932(got).replace(QStringLiteral("\r\n"), QStringLiteral("|\n"));
    QCOMPARE(got, want);
}

} // namespace JobFiles
