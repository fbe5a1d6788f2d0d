/*
 * Maps the process locale to a language identifier and a language type, and converts GBK text to
 * Big5 or UTF-8. SystemLanguage builds one TAppLang on first use from the locale environment
 * variables, via LanguageIdFromLocale and LangTypeFromLanguageId. FromGBK and ToUtf8 then choose a
 * conversion from LangType and Big5Convert. Every conversion goes through ConvertByChar, which
 * runs iconv one character at a time and writes '?' for each character that fails.
 */
#include "serial/app_lang.h"

#include <iconv.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace HalvikComm32 {
namespace {

constexpr std::uint16_t kLangChinese = 0x04;
constexpr std::uint16_t kSubLangChineseTraditional = 0x01; // Taiwan
constexpr std::uint16_t kSubLangChineseSimplified = 0x02;  // PRC
constexpr std::uint16_t kSubLangChineseHongKong = 0x03;
constexpr std::uint16_t kSubLangChineseSingapore = 0x04;
constexpr std::uint16_t kSubLangChineseMacau = 0x05;
constexpr std::uint16_t kLangIdEnglishUs = 0x0409;

constexpr std::uint16_t MakeLangId(std::uint16_t primary, std::uint16_t sub)
{
    // The sublanguage goes in the high bits and the primary language in the low 10 bits. For
    // example, MakeLangId(0x04, 0x02) gives (2 << 10) | 4 = 0x0804.
    return static_cast<std::uint16_t>((sub << 10) | primary);
}

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// Length of the double-byte character starting at text[i] (GBK and Big5 share
// the lead-byte range), or 1 for a single byte.
std::size_t CharLength(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    // A lead byte in the last position counts as a single byte, so a truncated pair never reads
    // past the end of text.
    return (lead >= 0x81 && lead <= 0xFE && i + 1 < text.size()) ? 2 : 1;
}

// Character by character, so that one character without a counterpart costs
// only itself ('?') and not the rest of the text.
std::string ConvertByChar(std::string_view text, const char* from, const char* to)
{
    std::string out;
    IconvHandle cd(iconv_open(to, from));
    // When iconv_open fails, the handle is released so that the deleter never calls iconv_close on
    // the (iconv_t)-1 value. ASCII bytes are then kept and every other character becomes '?'.
    if (cd.get() == reinterpret_cast<iconv_t>(-1)) {
        cd.release();
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t len = CharLength(text, i);
            out += len == 1 && static_cast<unsigned char>(text[i]) < 0x80 ? text[i] : '?';
            i += len;
        }
        return out;
    }
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = CharLength(text, i);
        if (len == 1 && static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i];
            i += len;
            continue;
        }
        char in[2] = {text[i], len == 2 ? text[i + 1] : '\0'};
        char buf[8];
        char* inPtr = in;
        std::size_t inLeft = len;
        char* outPtr = buf;
        std::size_t outLeft = sizeof buf;
        // Resets the conversion state before each character, so a failed character leaves no
        // partial state that would affect the next one.
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        const std::size_t rc = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        // Failure, or input left unconsumed, means the character has no counterpart or is
        // incomplete. Either way it yields exactly one '?'.
        if (rc == static_cast<std::size_t>(-1) || inLeft != 0)
            out += '?';
        else
            out.append(buf, sizeof buf - outLeft);
        i += len;
    }
    return out;
}

std::string_view LocaleFromEnvironment()
{
    // LC_ALL takes precedence over LC_MESSAGES, which takes precedence over LANG. A set but empty
    // variable is skipped like an unset one, and with none set the result is "C", which maps to US
    // English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

} // namespace

TAppLang::TAppLang()
    : LangType(LangTypeFromLanguageId(SystemLanguageId()))
{}

TAppLang::TAppLang(int langType, bool big5Convert)
    : LangType(langType)
    , Big5Convert(big5Convert)
{}

std::string TAppLang::FromGBK(std::string_view gbk) const
{
    // Only Traditional Chinese with Big5Convert set converts; every other case returns the GBK
    // bytes unchanged, and ToUtf8 mirrors this choice when decoding.
    if (LangType == ltTraditionalChinese && Big5Convert)
        return GbkToBig5(gbk);
    return std::string(gbk);
}

std::string TAppLang::ToUtf8(std::string_view text) const
{
    if (LangType == ltTraditionalChinese && Big5Convert)
        return Big5ToUtf8(text);
    return GbkToUtf8(text);
}

const TAppLang& SystemLanguage()
{
    // A function-local static is initialised exactly once, even when threads race on the first
    // call.
    static const TAppLang system;
    return system;
}

std::uint16_t SystemLanguageId()
{
    return LanguageIdFromLocale(LocaleFromEnvironment());
}

std::uint16_t LanguageIdFromLocale(std::string_view localeName)
{
    // language[_territory][.codeset][@modifier]
    const std::size_t languageEnd = localeName.find_first_of("_.@");
    // For "zh_TW.Big5" the language is "zh" and the territory is "TW". The comparison ignores
    // case, so "ZH_cn" is also Chinese.
    const std::string_view language = localeName.substr(0, languageEnd);
    if (language.size() != 2 || std::tolower(static_cast<unsigned char>(language[0])) != 'z' ||
        std::tolower(static_cast<unsigned char>(language[1])) != 'h')
        return kLangIdEnglishUs;

    std::string territory;
    if (languageEnd != std::string_view::npos && localeName[languageEnd] == '_') {
        const std::string_view rest = localeName.substr(languageEnd + 1);
        for (char c : rest.substr(0, rest.find_first_of(".@")))
            territory += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Plain "zh" is taken as the PRC variant, as Linux message catalogs do.
    if (territory.empty() || territory == "CN" || territory == "HANS")
        return MakeLangId(kLangChinese, kSubLangChineseSimplified);
    if (territory == "SG")
        return MakeLangId(kLangChinese, kSubLangChineseSingapore);
    if (territory == "HK")
        return MakeLangId(kLangChinese, kSubLangChineseHongKong);
    if (territory == "MO")
        return MakeLangId(kLangChinese, kSubLangChineseMacau);
    // Any territory not matched above, such as "TW" or "HANT", falls to the Traditional (Taiwan)
    // variant.
    return MakeLangId(kLangChinese, kSubLangChineseTraditional);
}

int LangTypeFromLanguageId(std::uint16_t langId)
{
    // For 0x0804 this gives primary 4 and sub 2, so Simplified Chinese. For 0x0C04 the sub is 3
    // (Hong Kong), so Traditional Chinese.
    const auto primary = static_cast<std::uint16_t>(langId & 0x3FF);
    const auto sub = static_cast<std::uint16_t>(langId >> 10);
    if (primary != kLangChinese)
        return TAppLang::ltEnglish;
    if (sub == kSubLangChineseSimplified || sub == kSubLangChineseSingapore)
        return TAppLang::ltSimplifiedChinese;
    return TAppLang::ltTraditionalChinese;
}

std::string GbkToBig5(std::string_view gbk)
{
    return ConvertByChar(gbk, "GBK", "BIG5");
}
std::string GbkToUtf8(std::string_view gbk)
{
    return ConvertByChar(gbk, "GBK", "UTF-8");
}
std::string Big5ToUtf8(std::string_view big5)
{
    return ConvertByChar(big5, "BIG5", "UTF-8");
}

} // namespace HalvikComm32
