// The last word of every headless fixture on its user's script: every step ran, and none was a
// mistake (a step no user could do, or one that acted on a dialog other than its own).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/headless/ScriptedUser.h"

inline void ExpectScriptPlayedOut(const CScriptedUser& user) {
    EXPECT_EQ(user.LeftOver(), "") << "a check in a step that never ran would pass unseen";
    for (const std::string& error : user.Errors()) {
        ADD_FAILURE() << error;
    }
}
