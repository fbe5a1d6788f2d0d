// Built with an embedded product version (or none); prints what it reads from
// its own file and where it lives. The platform tests read its output, the
// start-up tests show its version in the captions.
#include "platform/executable.h"
#include "platform/product_version.h"

#include <cstdio>

int main()
{
    using namespace varnel::platform;
    std::printf("%s\n%s\n", GetProductVersion(executablePath()).c_str(),
                executableDirectory().c_str());
    return 0;
}
