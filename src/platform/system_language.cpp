/*
 * Turns the locale environment into a numeric language identifier. The first non-empty value of
 * LC_ALL, LC_MESSAGES and LANG loses its codeset and modifier and is split into a lower-cased
 * language and territory. Only "zh" picks an identifier by territory; every other result,
 * including no value at all, is English (United States).
 */
#include "platform/system_language.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace varnel::platform {

namespace {

// Only A to Z are folded, so bytes outside ASCII pass through unchanged and the comparisons below
// do not depend on the C locale.
std::string lowerAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

const char* firstSet(const char* lcAll, const char* lcMessages, const char* lang)
{
    // The list order gives LC_ALL precedence, and an empty value counts as unset, so LC_ALL=""
    // falls through to LC_MESSAGES.
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value != nullptr && *value != '\0')
            return value;
    }
    return nullptr;
}

LanguageId chineseFor(std::string_view territory)
{
    if (territory == "tw")
        return kLanguageChineseTaiwan;
    if (territory == "hk")
        return kLanguageChineseHongKong;
    if (territory == "mo")
        return kLanguageChineseMacao;
    if (territory == "sg")
        return kLanguageChineseSingapore;
    // Any other territory, including an empty one, gives the PRC: "zh", "zh_CN" and "zh_xx" all
    // end here.
    return kLanguageChinesePrc;
}

} // namespace

LanguageId languageIdFromLocaleEnvironment(const char* lcAll, const char* lcMessages,
                                           const char* lang)
{
    const char* locale = firstSet(lcAll, lcMessages, lang);
    if (locale == nullptr)
        return kLanguageEnglishUnitedStates;

    std::string_view name(locale);
    // With neither '.' nor '@' present, find_first_of gives npos and substr keeps the whole name;
    // "zh_TW.UTF-8@x" becomes "zh_TW".
    name = name.substr(0, name.find_first_of(".@"));
    // Accept the "zh-TW" spelling as well as "zh_TW".
    const auto separator = name.find_first_of("_-");
    // Without a separator the whole name is the language, so "C" becomes "c" and yields English.
    const std::string language = lowerAscii(name.substr(0, separator));
    const std::string territory = separator == std::string_view::npos
                                      ? std::string()
                                      : lowerAscii(name.substr(separator + 1));

    if (language == "zh")
        return chineseFor(territory);
    return kLanguageEnglishUnitedStates;
}

LanguageId systemDefaultLanguageId()
{
    return languageIdFromLocaleEnvironment(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                           std::getenv("LANG"));
}

} // namespace varnel::platform
