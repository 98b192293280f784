/*
 * Parses the command line and passes the options to the chosen command, whose return value becomes
 * the exit status. Arguments that do not parse print the reason and the usage on standard error
 * and exit with 2, while requested help goes to standard output and exits with 0.
 */
#include "Commands.h"
#include "HostOptions.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const host::HostOptionsResult parsed = host::parseHostOptions(arguments);
    if (!parsed.ok()) {
        std::cerr << "vorn-host: " << parsed.error << '\n' << host::usageText();
        return 2;
    }
    switch (parsed.options.command) {
    case host::HostCommand::render:
        return host::runRender(parsed.options, std::cout, std::cerr);
    case host::HostCommand::play:
        return host::runPlay(parsed.options, std::cout, std::cerr);
    case host::HostCommand::list:
        return host::runList(parsed.options, std::cout, std::cerr);
    case host::HostCommand::help:
        std::cout << host::usageText(parsed.options.helpFor);
        return 0;
    }
    return 2;
}
