#pragma once
#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

// What a call made in the test's own process wrote: standard output and standard error go
// to files while it runs (so that even a write straight to the descriptor is caught).
struct Captured
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

inline Captured CaptureOutput(const std::function<int()> &call)
{
    Captured c;
    QTemporaryFile outFile, errFile;
    if (!outFile.open() || !errFile.open())
        return c;
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1);
    const int savedErr = dup(2);
    dup2(outFile.handle(), 1);
    dup2(errFile.handle(), 2);
    c.code = call();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    outFile.seek(0);
    errFile.seek(0);
    c.out = outFile.readAll();
    c.err = errFile.readAll();
    return c;
}
