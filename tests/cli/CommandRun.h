#pragma once
// One command of the command-line program called in this process, with empty
// standard input and what it wrote on standard output and standard error.

#include "cli/CliIo.h"

#include <QBuffer>
#include <QStringList>

struct TRun {
    int Code = -1;
    QByteArray Out;
    QString Err;
};

inline TRun RunCommand(int (*aCommand)(const QStringList&, TCliIo&), const QStringList& aArgs)
{
    QBuffer in, out, err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    TCliIo io{in, out, err};
    TRun run;
    run.Code = aCommand(aArgs, io);
    run.Out = out.data();
    run.Err = QString::fromUtf8(err.data());
    return run;
}
