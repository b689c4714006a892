// A test that needs a second process runs its own test program as that process: it starts
// QCoreApplication::applicationFilePath() with VANTOR_TEST_CHILD=<name> in the environment,
// and the test main then runs the function registered under that name (and no test case),
// returning its value as the exit code.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class QProcess;

namespace testchild {

using Body = int (*)();

// Registers body under name; meant for a namespace-scope initialiser:
//   static const bool registered = testchild::Register("writer", &Writer);
bool Register(const char *name, Body body);

// The variable that names the body to run.
inline constexpr const char *kVariable = "VANTOR_TEST_CHILD";

// Runs the body named; 127 with a message on standard error when none has that name.
int Run(const QString &name);

// Starts this test program as the child `name`, with `env` added to this program's
// environment; the child's standard error goes to this program's.
std::unique_ptr<QProcess> Start(const char *name, const QList<QPair<QString, QString>> &env);

} // namespace testchild
