#pragma once
// EXPECT_OK(result) and ASSERT_OK(result): the result holds a value, else the failure shows the
// error's message. For every `Result` a test checks, from the view inspector's doors to the
// services' answers.
#include <gtest/gtest.h>

#define EXPECT_OK(expr)                                                               \
    do {                                                                              \
        auto result_ = (expr);                                                        \
        EXPECT_TRUE(result_.has_value()) << (result_ ? "" : result_.error().message); \
    } while (0)
#define ASSERT_OK(expr)                                                               \
    do {                                                                              \
        auto result_ = (expr);                                                        \
        ASSERT_TRUE(result_.has_value()) << (result_ ? "" : result_.error().message); \
    } while (0)
