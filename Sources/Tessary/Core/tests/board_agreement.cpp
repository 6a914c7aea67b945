#include <gtest/gtest.h>
TEST(BoardAgreement, Placeholder) {}
