#pragma once
class QWidget;

// The other three windows, created on first use. `opt` is created hidden at start-up
// because the settings live in it; `inet` and `rip` are views of their models.
namespace Windows {
QWidget *Options(bool create = true);
QWidget *Fetch(bool create = true);
QWidget *Rules(bool create = true);
void CloseAll();
} // namespace Windows
