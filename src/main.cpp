/*
 * Starts the program by calling the desktop run function, then returns zero.
 */
#include "desktop/run.hpp"

int main() {
    lyrnox::desktop::run();
    return 0;
}
