/*
 * Tests how locale environment variables map to language identifiers. It first calls a pure
 * function with three candidate values, then reads the real process environment. The table test
 * passes LC_ALL, LC_MESSAGES and LANG as arguments, so no global state is touched. The last test
 * changes the environment through ScopedEnvironment objects, whose destructors restore each
 * variable when the test ends. A separate test checks that the Chinese variants share one primary
 * language and differ in the sub-language part.
 */
#include "platform/system_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace varnel::platform {
namespace {

TEST(SystemLanguage, FromLocaleEnvironment)
{
    // In each row, nullptr means the variable is unset and "" means it is set but empty. The rows
    // show that case, "-" or "_" separators, encoding suffixes and "@" modifiers do not matter.
    // "zhx_CN" shows that the language code must be exactly "zh", not a prefix. Every non-Chinese
    // locale, including C and POSIX, falls back to US English.
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        LanguageId expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, kLanguageEnglishUnitedStates},
        {nullptr, nullptr, "zh_CN.UTF-8", kLanguageChinesePrc},
        {nullptr, nullptr, "zh_SG.GBK", kLanguageChineseSingapore},
        {nullptr, nullptr, "zh_TW.Big5", kLanguageChineseTaiwan},
        {nullptr, nullptr, "zh_HK.UTF-8", kLanguageChineseHongKong},
        {nullptr, nullptr, "zh_MO", kLanguageChineseMacao},
        {nullptr, nullptr, "zh", kLanguageChinesePrc},
        {nullptr, nullptr, "zh.UTF-8", kLanguageChinesePrc},
        {nullptr, nullptr, "zh_TW@radical", kLanguageChineseTaiwan},
        {nullptr, nullptr, "ZH_tw.utf8", kLanguageChineseTaiwan},
        {nullptr, nullptr, "zh-HK", kLanguageChineseHongKong},
        {nullptr, nullptr, "en_US.UTF-8", kLanguageEnglishUnitedStates},
        {nullptr, nullptr, "de_DE.UTF-8", kLanguageEnglishUnitedStates},
        {nullptr, nullptr, "C", kLanguageEnglishUnitedStates},
        {nullptr, nullptr, "POSIX", kLanguageEnglishUnitedStates},
        {nullptr, nullptr, "C.UTF-8", kLanguageEnglishUnitedStates},
        {nullptr, nullptr, "zhx_CN", kLanguageEnglishUnitedStates},
        {nullptr, nullptr, "", kLanguageEnglishUnitedStates},
        // The first that is set and not empty decides, as for setlocale().
        {"en_US.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8", kLanguageEnglishUnitedStates},
        {"zh_TW.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8", kLanguageChineseTaiwan},
        {"", "zh_TW.UTF-8", "en_US.UTF-8", kLanguageChineseTaiwan},
        {nullptr, "", "zh_SG.UTF-8", kLanguageChineseSingapore},
        {"", "", "", kLanguageEnglishUnitedStates},
        {nullptr, "C", "zh_CN.UTF-8", kLanguageEnglishUnitedStates},
    };
    for (const auto& c : cases) {
        // The trace labels any failure with the three inputs, printing "(unset)" for nullptr so
        // that unset and empty values are told apart in the output.
        SCOPED_TRACE(::testing::Message() << (c.lcAll ? c.lcAll : "(unset)") << " / "
                                          << (c.lcMessages ? c.lcMessages : "(unset)") << " / "
                                          << (c.lang ? c.lang : "(unset)"));
        // The pure form is used here, so the rows never read the process environment and cannot
        // affect one another.
        EXPECT_EQ(languageIdFromLocaleEnvironment(c.lcAll, c.lcMessages, c.lang), c.expected);
    }
}

TEST(SystemLanguage, IdentifierParts)
{
    EXPECT_EQ(primaryLanguage(kLanguageChinesePrc), kPrimaryLanguageChinese);
    // The exact sub-language values are pinned, so any change in how identifiers are composed
    // fails here.
    EXPECT_EQ(subLanguage(kLanguageChinesePrc), 0x02);
    EXPECT_EQ(subLanguage(kLanguageChineseSingapore), 0x04);
    EXPECT_EQ(primaryLanguage(kLanguageChineseMacao), kPrimaryLanguageChinese);
    EXPECT_EQ(primaryLanguage(kLanguageEnglishUnitedStates), kPrimaryLanguageEnglish);
}

// Sets or clears an environment variable for the scope and restores it.
class ScopedEnvironment {
public:
    // The old value is saved before anything is changed, so the destructor can put back exactly
    // what was there.
    ScopedEnvironment(const char* name, const char* value)
        : name_(name)
    {
        // getenv's pointer may be overwritten by the setenv below, so the value is copied into a
        // string first.
        if (const char* old = std::getenv(name))
            old_ = old;
        // A null value unsets the variable, matching the nullptr convention of the table test.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Copies are forbidden because each copy's destructor would restore the variable again.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    // The variable is reset to its saved value, or unset again if it was unset on entry.
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    // nullopt records that the variable was unset, which is different from being set to an empty
    // string.
    std::optional<std::string> old_;
};

TEST(SystemLanguage, ReadsTheProcessEnvironment)
{
    // LC_ALL is cleared so that LC_MESSAGES decides; LANG is set to English to show that it is
    // outranked.
    const ScopedEnvironment all("LC_ALL", nullptr);
    const ScopedEnvironment messages("LC_MESSAGES", "zh_HK.UTF-8");
    const ScopedEnvironment lang("LANG", "en_US.UTF-8");
    EXPECT_EQ(systemDefaultLanguageId(), kLanguageChineseHongKong);
    {
        // LC_ALL outranks LC_MESSAGES while this scope lasts. At the closing brace its destructor
        // unsets LC_ALL again. The check that follows then proves both the restoration and that
        // the environment is read anew on each call.
        const ScopedEnvironment override("LC_ALL", "zh_CN.UTF-8");
        EXPECT_EQ(systemDefaultLanguageId(), kLanguageChinesePrc);
    }
    EXPECT_EQ(systemDefaultLanguageId(), kLanguageChineseHongKong);
}

} // namespace
} // namespace varnel::platform
