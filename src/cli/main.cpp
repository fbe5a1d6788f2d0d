// varnel-cli: the command line of cli/cli.h on the process's own streams.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    varnel::cli::Environment environment;
    environment.out = &std::cout;
    environment.err = &std::cerr;
    environment.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    const int status = varnel::cli::run(args, environment);
    std::cout.flush();
    return status;
}
