#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
    CLI::App app{"qmhost: host stand-in that loads the ks6addin add-in"};
    CLI11_PARSE(app, argc, argv);
    return 0;
}
