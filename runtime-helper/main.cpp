#include "runtime-helper/TidewellRuntime.h"

int main(int argc, char** argv) {
    return tidewell::TidewellRuntime::main(argc, argv);
}
