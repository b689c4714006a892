#pragma once
// A child program's standard output and standard error, read through pipes of our own.
//
// QProcess watches its pipes all the time and reads at every write of the child. A client
// program that writes many short messages (pg_dump -v writes each of its 5,000 and more
// messages in several writes) then wakes this process at every write, and each wake-up takes
// the processor from the child: it runs measurably longer than with its output discarded.
// These pipes are read in slices instead: after a read, a pipe rests for a few milliseconds
// before it is watched again, so that the child's writes in between land in the pipe's buffer
// without waking anyone. A pipe found filling is watched again at once, so a child that writes
// fast is never held back by the rest.
#include <QByteArray>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

namespace childoutput {

class Reader {
public:
    using Sink = std::function<void(QProcess::ProcessChannel Channel, const QByteArray &Bytes)>;

    // Output receives the bytes of each read, per channel in the order the child wrote them.
    // RestMs: how long a pipe rests after a read that found it far from full.
    explicit Reader(Sink Output, int RestMs = 20);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Creates the pipes and makes Process give its child's standard output and standard
    // error to them (instead of its own channels). Call before Process.start(). False, with
    // the reason in Error, when the pipes cannot be made.
    bool Attach(QProcess &Process, QString *Error);
    // After Process.start() returned, whether the child started or not: closes this
    // process's copies of the child's ends and starts watching the pipes.
    void ChildStarted();
    // Reads what the pipes hold now. Once the child has ended this is the end of its output;
    // a pipe that a program left running by the child still holds open is read as far as it
    // holds data, never waited on.
    void Drain();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace childoutput
