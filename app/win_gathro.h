#pragma once
#include <QWidget>

// The main window: root URL, start button, window toggles, view of the link table.
class Gathro : public QWidget
{
    Q_OBJECT
public:
    explicit Gathro(QWidget *parent = nullptr);
};
