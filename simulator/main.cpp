#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/posix/Interrupt.h"
#include "platform/posix/StandardDescriptors.h"
#include "simulator/Simulator.h"

namespace {
std::atomic<bool> stopRequested{false};
void OnSignal(int) { stopRequested = true; }
// A reader of the output that went away ends nothing: the write fails instead, and says why.
void OnPipe(int) {}
}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a standard descriptor it was started without takes no file's number,
    // so the device's path is never written into the line or the store.
    if (const int closed = Posix::OpenClosedStandardDescriptors(); closed >= 0) {
        std::cerr << "ks6sim: descriptor " << closed
                  << " was closed as ks6sim started, and /dev/null cannot be opened in its place: "
                  << std::strerror(errno) << std::endl;
        return 1;
    }
    CLI::App app{"ks6sim: instrument simulator on a pseudo-terminal"};
    std::string storePath;
    std::string linkPath;
    std::vector<std::string> faults;
    Sim::Options options;
    app.set_version_flag("--version", std::string("ks6sim ") + Sim::kVersion, "print the version and exit");
    // A store that cannot be read is the store's failure, told by LoadStore: not a usage error.
    app.add_option("store", storePath, "JSON store of the instrument's tests (see simulator/README.md)")->required();
    app.add_option("--link", linkPath, "also make this path a symbolic link to the device");
    app.add_option("--baud", options.baud, "pace the answers at this line rate; 0 sends at once")->default_val(115200);
    app.add_option("--fault", faults, "inject a fault on every request, or on those WHERE names (see below)")
        ->type_name("KIND[@WHERE]")
        ->each([&options](const std::string& text) {
            try {
                options.faults.push_back(Sim::ParseFault(text));
            } catch (const std::invalid_argument& e) {
                throw CLI::ValidationError(e.what());
            }
        });
    app.add_option("--close-after",
                   "answer the requests up to the first that WHERE names, then hang the line up "
                   "on the next")
        ->type_name("WHERE")
        ->each([&options](const std::string& text) {
            try {
                options.closeAfter = Sim::ParseAim(text);
            } catch (const std::invalid_argument& e) {
                throw CLI::ValidationError(e.what());
            }
        });
    app.footer(
        "Faults: KIND is silence, nak, checksum or cut. WHERE, of a fault or of --close-after, is one of\n"
        "  N               request N, counted from 1\n"
        "  REQUEST         every request of that kind\n"
        "  REQUEST:N       the N-th request of that kind\n"
        "  REQUEST:LETTER  the requests for marker LETTER (text, count and list)\n"
        "REQUEST is identification, markers, text, count, list, header or data, e.g.\n"
        "nak@count:1 (the first marker's count), silence@header:2, nak@text:B; --close-after data:2 hangs\n"
        "up on the request after the second data request.\n\n"
        "Exit status: 0 stopped, 1 the store, the line or standard output failed, 2 usage error.\n");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
        std::cerr << "ks6sim: " << error.what() << "\nRun with --help for the usage.\n";
        return 2;
    }

    // Ctrl-C, a closed terminal and a stop request end it alike, from before the link is made and the
    // device's line is printed: one that comes the moment a caller reads that line still ends it with
    // status 0 and its link taken away. A signal the simulator was started with ignored (SIGINT of a
    // background job of a script, SIGHUP under nohup) stays ignored.
    for (const int signal : Win32::kStopSignals)
        if (!Win32::SignalIgnored(signal)) std::signal(signal, OnSignal);
    if (!Win32::SignalIgnored(SIGPIPE)) std::signal(SIGPIPE, OnPipe);
    // The link goes however the simulator ends, once it made it, but where a signal kills it (SIGKILL,
    // SIGQUIT).
    bool linked = false;
    try {
        Sim::Simulator simulator(Sim::LoadStore(storePath), options);
        if (!linkPath.empty()) simulator.LinkTo(linkPath), linked = true;
        errno = 0;
        std::cout << simulator.DevicePath() << std::endl;
        // Nobody learns the device where its line cannot be written (its reader gone, a full disk).
        if (!std::cout)
            throw std::runtime_error("standard output: the device's path cannot be written" +
                                     (errno ? " (" + std::generic_category().message(errno) + ")" : std::string()) +
                                     ".");
        simulator.Run(stopRequested);
    } catch (const std::exception& e) {
        std::cerr << "ks6sim: " << e.what() << std::endl;
        if (linked) std::remove(linkPath.c_str());
        return 1;
    }
    if (linked) std::remove(linkPath.c_str());
    return 0;
}
