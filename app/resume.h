#pragma once
#include <QString>

// Going on with a job that was stopped half-way: the walk continues over lst/URL.lst as it
// stands, and its targets go to the end of the queue file the job has written so far.
namespace Resume {

// Why the job in lst/ under the current directory cannot be resumed (no link table, a
// table without one whole record, no settings file), naming the file; empty when it can.
// Looks only: nothing is created.
QString Problem();

// Makes the queue file ready to take more entries. A missing or empty file is created
// with its header. An entry cut short by the stop (the last one, incomplete) is removed,
// and *note says so; the page it came from is walked again and writes it whole. A file
// that does not begin with the header is no queue file: false with a message, untouched.
bool PrepareQueueFile(QString *error, QString *note = nullptr);

} // namespace Resume
