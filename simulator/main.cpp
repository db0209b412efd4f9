#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
    CLI::App app{"ks6sim: instrument simulator on a pseudo-terminal"};
    CLI11_PARSE(app, argc, argv);
    return 0;
}
