#pragma once
class QWidget;

// The other windows, created on first use. `opt` is created hidden at start-up because
// the settings live in it; `inet` and `rip` are views of their models; `why` reads the
// job log.
namespace Windows {
QWidget *Options(bool create = true);
QWidget *Fetch(bool create = true);
QWidget *Rules(bool create = true);
QWidget *Why(bool create = true);
void CloseAll();
} // namespace Windows
