#include "companion/command.h"

int main(int argc, char** argv) {
    return brenvik_solve::run_command(argc, argv);
}
