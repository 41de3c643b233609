// Startvane: runs the installer commands it is given one after the other.
#include "tools/launcher/launcher.h"

int main(int argc, char** argv) { return launcher::StartvaneMain(argc, argv); }
