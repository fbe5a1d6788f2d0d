// LC_NUMERIC with a comma as the decimal point, as on a German or French
// desktop, for the lifetime of the object; the locale before is put back at
// the end. An installed locale is taken when there is one, otherwise a
// numeric-only one is built with localedef in a scratch directory.
// available() is false when neither works; the case should then skip.
#pragma once

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace varnel::test {

class CommaDecimalLocale {
public:
    CommaDecimalLocale()
    {
        if (const char* current = std::setlocale(LC_NUMERIC, nullptr))
            previous_ = current;
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (take(name))
                return;
        }
        if (buildOwn())
            take("comma");
    }
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_NUMERIC, previous_.c_str());
        if (!built_.empty()) {
            if (previousLocPath_)
                ::setenv("LOCPATH", previousLocPath_->c_str(), 1);
            else
                ::unsetenv("LOCPATH");
            std::error_code ignored;
            std::filesystem::remove_all(built_, ignored);
        }
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool available() const noexcept { return available_; }

private:
    bool take(const char* name)
    {
        if (std::setlocale(LC_NUMERIC, name) == nullptr)
            return false;
        if (std::string(std::localeconv()->decimal_point) != ",") {
            std::setlocale(LC_NUMERIC, previous_.c_str());
            return false;
        }
        available_ = true;
        return true;
    }

    bool buildOwn()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnel-locale-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return false;
        built_ = pattern;
        const std::filesystem::path source = built_ / "comma.src";
        std::ofstream(source) << "LC_NUMERIC\n"
                                 "decimal_point \"<U002C>\"\n"
                                 "thousands_sep \"<U002E>\"\n"
                                 "grouping 3;3\n"
                                 "END LC_NUMERIC\n";
        // -c: the other categories are missing on purpose (localedef then
        // warns and ends with status 1, but writes LC_NUMERIC).
        const std::string command = "localedef -c -i '" + source.string() + "' '" +
                                    (built_ / "comma").string() + "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        if (!std::filesystem::exists(built_ / "comma" / "LC_NUMERIC"))
            return false;
        if (const char* old = std::getenv("LOCPATH"))
            previousLocPath_ = old;
        ::setenv("LOCPATH", built_.c_str(), 1);
        return true;
    }

    std::string previous_ = "C";
    std::optional<std::string> previousLocPath_;
    std::filesystem::path built_;
    bool available_ = false;
};

} // namespace varnel::test
