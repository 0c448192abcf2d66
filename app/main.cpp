// vond: the cloud-disk client's process entry.
#include "app/VondProgram.h"

int main(int argc, char** argv) { return vond::app::runVond(argc, argv); }
