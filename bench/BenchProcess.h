#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

// CPU seconds (user and system) of this process (RUSAGE_SELF) or of its ended children (RUSAGE_CHILDREN).
inline double cpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs a program to its end; a failure ends the benchmark.
inline void runOrExit(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
}

// What the threads of a running process have done so far, summed over the threads it has now, from
// /proc (a thread that ends takes its share with it): CPU seconds to the nanosecond, and how often a
// thread went to sleep of its own accord, a count of its wakeups.
struct ProcessActivity {
    double cpuSeconds = 0;
    long long wakeups = 0;
};

inline ProcessActivity processActivity(qint64 pid) {
    ProcessActivity activity;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = tasks + QLatin1Char('/') + task;
        QFile schedstat(folder + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly)) activity.cpuSeconds += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        QFile status(folder + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:")) activity.wakeups += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return activity;
}
