#pragma once
#include <QByteArray>
#include <QString>

// Code page 932 (Shift_JIS as Windows writes it) for every list and settings file.
namespace Codepage {
QString FromCp932(const QByteArray &bytes);
QByteArray ToCp932(const QString &text);
// Cuts text so that its code page 932 form has at most maxBytes bytes, without splitting a
// double-byte character: a character that does not fit whole becomes a blank. Returns the bytes.
QByteArray ToCp932Fixed(const QString &text, int maxBytes);
} // namespace Codepage
