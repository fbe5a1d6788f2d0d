// Test entry of the window tests: takes the locale from the environment as
// the program does on a desktop (the window system applies LANG and LC_* at
// start). VARNEL_TEST_COMMA_LOCALE=<name> runs as a user with LC_ALL=<name>
// whose locale has a comma as the decimal point, child processes included:
// when that locale is not installed, a numeric-only one is made; when none
// can be had, every test is skipped with the reason instead of passing under
// the C locale by mistake.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/comma_locale.h"

namespace {

bool decimalComma()
{
    return std::string(std::localeconv()->decimal_point) == ",";
}

} // namespace

int main(int argc, char** argv)
{
    const char* commaLocale = std::getenv("VARNEL_TEST_COMMA_LOCALE");
    if (commaLocale != nullptr)
        ::setenv("LC_ALL", commaLocale, 1);
    std::setlocale(LC_ALL, "");
    testing::InitGoogleTest(&argc, argv);
    // Kept to the end of the run: the fallback locale lives as long as it.
    std::unique_ptr<varnel::test::CommaDecimalLocale> fallback;
    if (commaLocale != nullptr && !decimalComma()) {
        fallback = std::make_unique<varnel::test::CommaDecimalLocale>();
        // The listing at build time has no such variable; CTest takes this
        // line as a skip.
        if (!fallback->available() && !GTEST_FLAG_GET(list_tests)) {
            std::printf("[  SKIPPED ] no locale with a decimal comma could be set up "
                        "(scripts/lib.sh installs de_DE.UTF-8)\n");
            return 0;
        }
    }
    return RUN_ALL_TESTS();
}
