#pragma once
// "lumotune-cli exporter": the Prometheus metrics of several devices.

#include <QStringList>

// args after "exporter". Runs until SIGINT or SIGTERM; exit code as RunCli.
int RunExporter(const QStringList& args);
