// quarnel-planner: the memory plan in a window, with the candidates'
// spectra and their tables written as quarnel-cli writes them.
#include "planner/start_up.hpp"

int main(int argc, char** argv) { return planner::Run_Planner(argc, argv); }
