#pragma once
#include <QByteArray>

// The rule window's built-in sample page, shipped as data/rip.txBefore.html too.
namespace RipSample {
// Code page 932 bytes with CR LF line ends.
QByteArray Bytes();
} // namespace RipSample
