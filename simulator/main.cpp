#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <iostream>

#include "simulator/Simulator.h"

namespace {
std::atomic<bool> stopRequested{false};
void OnSignal(int) { stopRequested = true; }
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"ks6sim: instrument simulator on a pseudo-terminal"};
    std::string storePath;
    std::string linkPath;
    std::vector<std::string> faults;
    Sim::Options options;
    app.add_option("store", storePath, "JSON store of the instrument's tests (see simulator/README.md)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--link", linkPath, "also make this path a symbolic link to the device");
    app.add_option("--baud", options.baud, "pace the answers at this line rate; 0 sends at once")->default_val(115200);
    app.add_option("--fault", faults,
                   "inject a fault: silence, nak, checksum or cut, on every request or KIND@N on request N");
    app.add_option("--close-after", options.closeAfter, "answer N requests, then hang the line up on the next");
    CLI11_PARSE(app, argc, argv);

    try {
        for (const auto& text : faults) options.faults.push_back(Sim::ParseFault(text));
        Sim::Simulator simulator(Sim::LoadStore(storePath), options);
        if (!linkPath.empty()) simulator.LinkTo(linkPath);
        std::cout << simulator.DevicePath() << std::endl;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        simulator.Run(stopRequested);
        if (!linkPath.empty()) std::remove(linkPath.c_str());
    } catch (const std::exception& e) {
        std::cerr << "ks6sim: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
