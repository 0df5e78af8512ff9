#include "main_brenvik.h"

#include "cli/driver.h"

int main(int argc, char** argv) {
    return run_driver(argc, argv);
}
