#pragma once
// Shared set-up of the fuzz targets: one application object for the whole process and a
// scratch working folder with lst/, so nothing the targets write lands in the source tree.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

inline void Fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void Check(bool ok, const char *what)
{
    if (!ok)
        Fail(what);
}

// Creates the application object and changes into a fresh folder holding lst/.
inline void Start(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/gathro-fuzz-XXXXXX"));
    Check(dir.isValid(), "scratch folder");
    Check(QDir::setCurrent(dir.path()), "change into the scratch folder");
    Check(QDir().mkpath(QStringLiteral("lst")), "lst folder");
}

inline void WriteFile(const QString &path, QByteArrayView bytes)
{
    // A new file rather than a truncated one: the file system then has no reason to
    // flush it to disk on close, which would make every run wait for the disk.
    QFile::remove(path);
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::NewOnly), "open a scratch file");
    Check(file.write(bytes.data(), bytes.size()) == bytes.size(), "write a scratch file");
}

inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Bytes as text in one of three ways, so that both readable seeds and arbitrary UTF-16
// (lone surrogates included) reach the code: 0 UTF-8, 1 raw UTF-16, 2 Latin-1.
inline QString Text(QByteArrayView bytes, int mode)
{
    switch (mode % 3) {
    case 1:
        return QString(reinterpret_cast<const QChar *>(bytes.data()), bytes.size() / 2);
    case 2:
        return QString::fromLatin1(bytes);
    default:
        return QString::fromUtf8(bytes);
    }
}

// Reads the input front to back: single bytes, then pieces cut at a separator byte.
class Reader
{
public:
    Reader(const uint8_t *data, size_t size)
        : m_bytes(reinterpret_cast<const char *>(data), qsizetype(size))
    {
    }
    uint8_t Byte()
    {
        if (m_bytes.isEmpty())
            return 0;
        const uint8_t b = uint8_t(m_bytes.front());
        m_bytes = m_bytes.sliced(1);
        return b;
    }
    // The bytes up to the next 0xFF (which is dropped), or all that is left.
    QByteArrayView Piece()
    {
        const qsizetype at = m_bytes.indexOf('\xFF');
        if (at < 0) {
            const QByteArrayView all = m_bytes;
            m_bytes = QByteArrayView();
            return all;
        }
        const QByteArrayView piece = m_bytes.first(at);
        m_bytes = m_bytes.sliced(at + 1);
        return piece;
    }
    QByteArrayView Take(size_t n)
    {
        const qsizetype k = qMin(qsizetype(n), m_bytes.size());
        const QByteArrayView piece = m_bytes.first(k);
        m_bytes = m_bytes.sliced(k);
        return piece;
    }
    QByteArrayView Rest()
    {
        const QByteArrayView all = m_bytes;
        m_bytes = QByteArrayView();
        return all;
    }

private:
    QByteArrayView m_bytes;
};

inline void NothingToPrepare() {}

} // namespace FuzzSupport

// The libFuzzer entry points of a target whose input is read through a Reader: the shared
// start, then prepare() once in the scratch folder; each input goes to input(in).
#define GATHRO_FUZZ_TARGET(prepare, input)                                     \
    extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)               \
    {                                                                          \
        FuzzSupport::Start(argc, argv);                                        \
        prepare();                                                             \
        return 0;                                                              \
    }                                                                          \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)    \
    {                                                                          \
        FuzzSupport::Reader in(data, size);                                    \
        input(in);                                                             \
        return 0;                                                              \
    }
