#ifndef TARN57K_BENCHMAIN_H
#define TARN57K_BENCHMAIN_H

#include <QApplication>
#include <benchmark/benchmark.h>

// Runs the registered benchmarks inside a widget application, offscreen unless told otherwise.
inline int runBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#endif
