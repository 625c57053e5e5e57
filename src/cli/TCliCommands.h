#pragma once
// The command line of lumotune-cli: the commands (parsing and help texts are
// in TCliArgs).
// Exit codes: 0 success, 1 device or protocol failure, 2 bad usage or file.

#include <QStringList>

enum TCliExit : int { exitOk = 0, exitDevice = 1, exitUsage = 2 };
// The drift checks (rds/setup diff): 1 means "differs", so a device that
// could not be read has its own code.
enum TCliDiffExit : int { exitDiffer = 1, exitNotRead = 3 };

struct TCliEnv;

// args without the program name. Data goes to stdout, messages to stderr, as
// env gives them (TCliEnv: the process's own, or a test's).
int RunCli(const QStringList& args, const TCliEnv& env);
