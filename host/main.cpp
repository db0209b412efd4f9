// qmhost: loads the add-in, runs the handshake and "AAddIn.Init", and prints the add-in's menu.
#include <CLI/CLI.hpp>

#include <iostream>

#include "host/AddInSession.h"
#include "platform/DynamicLibrary.h"

int main(int argc, char** argv) {
    CLI::App app{"qmhost: host stand-in that loads the ks6addin add-in"};
    std::string addInPath = Platform::ProgramFolder() + "/ks6addin.so";
    app.add_option("--addin", addInPath, "the add-in library to load")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    QMHost::CAddInSession session;
    if (!session.Load(addInPath, std::cerr)) return 1;
    if (!session.Handshake(std::cout, std::cerr)) return 2;
    if (!session.Init(std::cout, std::cerr)) return 3;
    std::cout << session.Host().MenuText();
    return 0;
}
