#pragma once
// A random source that answers from a script, so that every generated value is exact: each
// draw with a range above 0 takes the next scripted number (which must lie in the range);
// every draw's range is recorded.
#include "transfer/datagen_values.h"

#include <QList>
#include <gtest/gtest.h>

class TScriptedRandom : public TRandomSource {
public:
    TScriptedRandom() = default;
    TScriptedRandom(std::initializer_list<qint64> Values) : Script(Values) {}
    qint64 Random(qint64 n) override
    {
        Ranges << n;
        if (n <= 0)
            return 0;
        if (Script.isEmpty()) {
            ADD_FAILURE() << "the script ran out at a draw of range " << n;
            return 0;
        }
        const qint64 v = Script.takeFirst();
        EXPECT_TRUE(v >= 0 && v < n) << "scripted " << v << " outside the range " << n;
        return v;
    }
    QList<qint64> Script;
    QList<qint64> Ranges;
};
