// The entry of every test program: GoogleTest's own, as gtest_main's, but
// without the "Running main() from ..." line that gtest_main prints first.
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
