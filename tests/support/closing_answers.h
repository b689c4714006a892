#pragma once
// For fixtures that close the program's windows at the end of a test as the user leaves them:
// while an object of this class lives, the questions asked before something is thrown away
// (SQL left in an SQL window, changes left in a connection's open block) are answered いいえ,
// so the windows close and drop it. Any other box while they close fails the test.
#include "core/kdsub_msg.h"

#include <QString>
#include <gtest/gtest.h>

class DropOnClose {
public:
    DropOnClose()
    {
        FPrevious = SetMessageBoxHook([](MessageBoxRequest &r) {
            if (r.text == QStringLiteral("SQL が変更されています。保存しますか？")
                || r.text.contains(QStringLiteral("トランザクションにコミットされていない変更があります。")))
                return IDNO;
            ADD_FAILURE() << "a box while the windows close: " << r.text.toStdString();
            return IDOK;
        });
    }
    ~DropOnClose() { SetMessageBoxHook(std::move(FPrevious)); }
    DropOnClose(const DropOnClose &) = delete;
    DropOnClose &operator=(const DropOnClose &) = delete;

private:
    MessageBoxHook FPrevious;
};
