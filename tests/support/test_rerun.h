#pragma once
// Tests whose body must run in another process (on another display, from a copy of the test
// program) run the current test again there: the child runs with --gtest_filter naming this
// test only, its output is passed on between two lines that name it, and the current test
// fails unless the child ran exactly this test and it passed.
#include <QProcessEnvironment>
#include <QString>

namespace testsupport {

// The current test's full name ("Suite.Test").
QString CurrentTestName();

// Runs the current test in `program` with the environment `env`; `where` says in the output
// what is special about the child ("xcb, openbox").
void RerunCurrentTest(const QString &program, const QProcessEnvironment &env, const QString &where);

} // namespace testsupport
