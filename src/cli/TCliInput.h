#pragma once
// lumotune-cli input ADDRESS:PORT LINE...: sends lines to an exporter's
// automation input and prints each answer. Exit 0 only when every answer is
// OK or QUEUED, so a timer's failure shows in systemctl --failed and in
// cron's mail; 1 on ERR, SUPERSEDED, a refused connection or no answer in
// time; 2 for bad usage.

#include <QStringList>

extern const char* const kInputHelp;

// args after "input".
int RunInput(const QStringList& args);
