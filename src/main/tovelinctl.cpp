// `tovelinctl`: drives the running Tovelin over its control socket (see ControlTool.h).
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/control/ControlTool.h"
#include "platform/foundation/ProcessContext.h"

int main(int argc, char** argv) {
    using namespace tovelin::platform;
    const std::vector<std::string> arguments(argv, argv + argc);
    ProcessContext::install(
        std::make_shared<const ProcessContext>(ProcessContext::fromRealProcess(arguments)));
    return control::runControlTool({arguments.begin() + 1, arguments.end()}, std::cout, std::cerr);
}
