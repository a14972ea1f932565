// Program entry: everything happens in tarvik_main, which tests drive too.
#include "control/startup.h"

int main(int argc, char** argv) {
    return tarvik_main(argc, argv);
}
