#pragma once
// The server's statement statistics (pg_stat_statements) are one view for the whole sandbox,
// and its reset empties it for every database. A test that counts statements there holds
// this lock shared from before its statements until it has counted them; the reset's test
// holds it exclusive, so a reset never falls between another test's statements and its
// count of them (which would then find them gone, or find none where some ran).
#include "support/testdb.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

namespace testdb {

class StatementStatsLock {
public:
    StatementStatsLock()
    {
        // One file for every test program of the sandbox (each test has a temporary folder of
        // its own, so the folder is named here).
        FFile = ::open(("/tmp/vantor-pgss-" + params().port + ".lock").toLocal8Bit().constData(), O_CREAT | O_RDWR,
                       0666);
        EXPECT_GE(FFile, 0) << "the statement statistics' lock file cannot be opened";
        if (FFile >= 0)
            ::flock(FFile, LOCK_SH);
    }
    ~StatementStatsLock()
    {
        if (FFile >= 0)
            ::close(FFile);
    }
    StatementStatsLock(const StatementStatsLock &) = delete;
    StatementStatsLock &operator=(const StatementStatsLock &) = delete;
    // For the reset's test: the lock becomes exclusive once every other reader has finished.
    void MakeExclusive()
    {
        if (FFile < 0)
            return;
        ::flock(FFile, LOCK_UN);
        ::flock(FFile, LOCK_EX);
    }

private:
    int FFile = -1;
};

} // namespace testdb
